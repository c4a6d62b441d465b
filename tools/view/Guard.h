// Who may ask the view for anything, decided for each request before it is
// routed. The server listens on 127.0.0.1 (or the --host given) and any
// program on the machine, or any page a browser shows, can reach it, so:
// - the token printed with the address (256 random bits) opens the page
//   once; it is compared in constant time and then kept in a cookie of the
//   port (SameSite=Strict, HttpOnly), so that the page's own picture and
//   video requests carry it and no other site's requests do;
// - Host must name this server (127.0.0.1:PORT, localhost:PORT or the
//   --host name), which defeats DNS rebinding;
// - a request that says where it comes from (Origin, Sec-Fetch-Site) must
//   come from this server's own pages; a POST must say so.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace view {

struct RequestHeads {
  std::string method, path;
  std::string host, origin, fetchSite, cookie;
  std::string token;  // the t= parameter, if any
  bool hasToken = false;
};

class Guard {
 public:
  // port: the one listened on; host: the --host name (empty: none).
  Guard(std::string token, int port, const std::string& host);

  struct Verdict {
    int status = 0;  // 0: the request may go on
    std::string why;
    bool setCookie = false;  // the token came in the address: keep it in the cookie
  };
  Verdict Check(const RequestHeads& r) const;

  const std::string& Token() const { return m_token; }
  // The Set-Cookie header's value, and the cookie's name.
  std::string SetCookie() const;
  std::string CookieName() const;

  // 256 bits from the system's random source, in hex.
  static std::string NewToken();
  // a == b in a time that depends on their lengths only.
  static bool SameSecret(std::string_view a, std::string_view b);

 private:
  bool HostAllowed(const std::string& host) const;
  bool OriginAllowed(const std::string& origin) const;
  bool CookieHolds(const std::string& cookies) const;

  std::string m_token;
  int m_port;
  std::vector<std::string> m_hosts;  // "127.0.0.1:8423", "localhost:8423", ...
};

}  // namespace view
