/*
 * Decides whether a request may go on, from its headers and token alone. Check runs the tests in a
 * fixed order and returns the first refusal: host, origin, fetch site, method, then the token or
 * the cookie. The names it accepts are built once in the constructor, in lower case and with the
 * port, so the comparisons lower their input first. A token that matches asks the caller to set
 * the cookie, which later requests are then checked by.
 */
#include "tools/view/Guard.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace view {

namespace {

std::string Lower(std::string s) {
  // ASCII only, so the result does not depend on the locale.
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

Guard::Guard(std::string token, int port, const std::string& host) : m_token(std::move(token)), m_port(port) {
  const std::string p = ":" + std::to_string(port);
  m_hosts = {"127.0.0.1" + p, "localhost" + p};
  if (!host.empty()) {
    // An IPv6 address goes in brackets in a Host header.
    const std::string name = host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
    m_hosts.push_back(Lower(name) + p);
  }
}

std::string Guard::NewToken() {
  unsigned char bytes[32];
  size_t have = 0;
  while (have < sizeof bytes) {
    // getrandom may return fewer bytes than asked for or be interrupted, hence the loop.
    const ssize_t n = getrandom(bytes + have, sizeof bytes - have, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("no random bytes for the token");
    have += static_cast<size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string token;
  // Two hex digits a byte, high half first, make 64 characters.
  for (unsigned char b : bytes) token += {hex[b >> 4], hex[b & 15]};
  return token;
}

bool Guard::SameSecret(std::string_view a, std::string_view b) {
  // Every byte of the longer is looked at, whatever differs first.
  const size_t n = std::max(a.size(), b.size());
  // Unequal lengths are noted here, because a missing byte is read as 0 below and would equal a
  // real zero byte.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned char>(x ^ y);
  }
  // Two empty strings do not match, so an empty token opens nothing.
  return diff == 0 && n > 0;
}

// Browsers do not keep cookies apart by port, so the port in the name lets views on several ports
// coexist.
std::string Guard::CookieName() const { return "framesift-" + std::to_string(m_port); }

std::string Guard::SetCookie() const { return CookieName() + "=" + m_token + "; Path=/; SameSite=Strict; HttpOnly"; }

bool Guard::HostAllowed(const std::string& host) const {
  const std::string h = Lower(std::string(Trim(host)));
  for (const std::string& allowed : m_hosts)
    if (h == allowed) return true;
  return false;
}

bool Guard::OriginAllowed(const std::string& origin) const {
  const std::string o = Lower(std::string(Trim(origin)));
  for (const std::string& allowed : m_hosts)
    if (o == "http://" + allowed) return true;
  return false;
}

bool Guard::CookieHolds(const std::string& cookies) const {
  // name=value pairs split by ';'; every one of our name is compared.
  const std::string name = CookieName();
  bool found = false;
  std::string_view rest = cookies;
  while (!rest.empty()) {
    const size_t semi = rest.find(';');
    const std::string_view pair = Trim(rest.substr(0, semi));
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    const size_t eq = pair.find('=');
    if (eq == std::string_view::npos || Trim(pair.substr(0, eq)) != name) continue;
    // SameSecret stands before the ||, so that it still runs once a match is found.
    found = SameSecret(Trim(pair.substr(eq + 1)), m_token) || found;
  }
  return found;
}

Guard::Verdict Guard::Check(const RequestHeads& r) const {
  if (!HostAllowed(r.host)) return {421, "this server answers to " + m_hosts.front() + " only"};
  if (!r.origin.empty() && !OriginAllowed(r.origin)) return {403, "requests from other sites are refused"};
  const std::string site = Lower(r.fetchSite);
  if (!site.empty() && site != "same-origin" && site != "none") return {403, "requests from other sites are refused"};
  // An Origin that is present has already passed above, so only its absence is left to refuse.
  if (r.method == "POST" && r.origin.empty()) return {403, "a POST must come from the view's own page"};
  if (r.method != "GET" && r.method != "HEAD" && r.method != "POST") return {405, "method not allowed"};
  if (r.hasToken) {
    // A token in the request settles it: a wrong one is refused even if the cookie would match.
    if (!SameSecret(r.token, m_token)) return {403, "wrong token: open the address framesift view printed"};
    return {0, {}, true};
  }
  if (!CookieHolds(r.cookie)) return {403, "open the address framesift view printed (with its token)"};
  return {};
}

}  // namespace view
