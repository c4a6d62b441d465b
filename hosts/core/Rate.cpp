/*
 * Keeps picture rates as reduced fractions so that picture times come from whole numbers and long
 * recordings gather no rounding drift. Parse and FromInterval90k turn text or a measured interval
 * into two integers, and the constructor reduces and bounds them. An unknown rate is 0/1, so the
 * denominator is never 0. MicrosecondsAt and the comparison multiply without overflow checks and
 * lean on those bounds.
 */
#include "hosts/core/Rate.h"

#include <cstdio>

#include <cmath>
#include <cstdlib>
#include <numeric>

namespace hosts {

namespace {
// Bounds that keep MicrosecondsAt in 64 bits.
constexpr uint64_t kMaxNum = uint64_t{1} << 32, kMaxDen = uint64_t{1} << 20;
}  // namespace

Rate::Rate(uint64_t pictures, uint64_t seconds) {
  if (!pictures || !seconds) return;
  const uint64_t g = std::gcd(pictures, seconds);
  pictures /= g;
  seconds /= g;
  while (pictures >= kMaxNum || seconds >= kMaxDen) {  // a fraction no container writes: near enough
    // Both parts are halved together to keep the ratio close, and rounding up keeps a part of 1 at
    // 1.
    pictures = (pictures + 1) / 2;
    seconds = (seconds + 1) / 2;
  }
  if (!pictures || !seconds) return;
  // Halving can bring back a common factor: 2^32/3 becomes 2^31/2 and then 2^30/1. Equality
  // compares the parts, so they must be reduced again.
  const uint64_t h = std::gcd(pictures, seconds);
  m_num = pictures / h;
  m_den = seconds / h;
}

std::optional<Rate> Rate::Parse(const std::string& text) {
  const char* s = text.c_str();
  // strtoull would take leading spaces and a sign, so the first character must be a digit; the
  // same goes for the denominator.
  if (*s < '0' || *s > '9') return std::nullopt;
  char* end = nullptr;
  const unsigned long long whole = std::strtoull(s, &end, 10);
  if (*end == '/') {
    const char* d = end + 1;
    if (*d < '0' || *d > '9') return std::nullopt;
    const unsigned long long den = std::strtoull(d, &end, 10);
    if (*end || !whole || !den || whole >= kMaxNum || den >= kMaxDen) return std::nullopt;
    return Rate(whole, den);
  }
  uint64_t num = whole, den = 1;
  if (*end == '.') {
    int digits = 0;
    for (++end; *end >= '0' && *end <= '9'; ++end, ++digits) {
      // Six decimals keep den at 1000000, below kMaxDen. "12.5" gives 125/10, reduced to 25/2;
      // "29.97" gives 2997/100, not 30000/1001.
      if (digits == 6) return std::nullopt;
      num = num * 10 + static_cast<uint64_t>(*end - '0');
      den *= 10;
    }
    if (!digits) return std::nullopt;
  }
  // A number too long for strtoull comes back as its largest value and fails the bound here.
  if (*end || !num || whole >= kMaxNum) return std::nullopt;
  return Rate(num, den);
}

Rate Rate::FromInterval90k(double ticks) {
  // Written this way round so that NaN is refused too.
  if (!(ticks > 0)) return {};
  const double fps = 90000.0 / ticks;
  // The fractions standard rates are made of, simplest first.
  for (uint64_t den : {uint64_t{1}, uint64_t{1001}, uint64_t{2}, uint64_t{3}, uint64_t{4}, uint64_t{5}}) {
    const double scale = den == 1001 ? 1.001 : static_cast<double>(den);
    const uint64_t num = static_cast<uint64_t>(std::llround(fps * scale)) * (den == 1001 ? 1000 : 1);
    if (!num) continue;
    // 3003 ticks: 30/1 would last 3000, 3 ticks off, but 30000/1001 lasts exactly 3003 and is
    // taken.
    if (std::fabs(90000.0 * static_cast<double>(den) / static_cast<double>(num) - ticks) <= 0.5) return Rate(num, den);
  }
  const uint64_t whole = static_cast<uint64_t>(std::llround(ticks));
  return whole ? Rate(90000, whole) : Rate();
}

double Rate::Rounded() const { return std::round(Fps() * 1000) / 1000; }

std::string Rate::Fraction() const {
  return Known() ? std::to_string(m_num) + "/" + std::to_string(m_den) : std::string();
}

std::string Rate::Text() const {
  if (!Known()) return "-";
  if (m_den == 1) return std::to_string(m_num);
  char text[48];
  std::snprintf(text, sizeof text, "%.3f", Fps());
  std::string t = text;
  while (t.back() == '0') t.pop_back();
  // The loop stops at the point, so "30.000" becomes "30." and then "30", not "3".
  if (t.back() == '.') t.pop_back();
  return t;
}

int64_t Rate::MicrosecondsAt(int64_t k) const {
  if (!Known()) return 0;
  const bool negative = k < 0;
  const uint64_t pictures = static_cast<uint64_t>(negative ? -k : k);
  // k * den / num seconds: the whole seconds first, then the rest.
  const uint64_t total = pictures * m_den;
  const uint64_t seconds = total / m_num, rest = total % m_num;
  // The rest is below 2^32, so a million times it still fits. At 30000/1001, picture 1 leaves rest
  // 1001 and gives 33367.
  const int64_t us = static_cast<int64_t>(seconds * 1000000 + (rest * 1000000 + m_num / 2) / m_num);
  return negative ? -us : us;
}

bool Rate::operator<(const Rate& o) const {
  // a/b < c/d, both reduced and below 2^32 and 2^20.
  return m_num * o.m_den < o.m_num * m_den || (m_num * o.m_den == o.m_num * m_den && m_den < o.m_den);
}

}  // namespace hosts
