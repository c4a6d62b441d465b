// A picture rate as an exact fraction of pictures a second (12.5 = 25/2,
// 29.97 = 30000/1001), the way containers give it (AVI: the video stream
// header's dwRate / dwScale); the library's records carry whole numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace hosts {

class Rate {
 public:
  Rate() = default;  // unknown
  // Reduced; unknown when either part is 0.
  Rate(uint64_t pictures, uint64_t seconds);

  // "25", "12.5", "29.97" or "30000/1001"; nullopt when the text is none or
  // the rate is not above 0.
  static std::optional<Rate> Parse(const std::string& text);
  // The rate whose picture interval is nearest 'ticks' of a 90 kHz clock: a
  // whole number, n * 1000 / 1001 or a half, third, quarter or fifth when one
  // lies within half a tick of it, else 90000 / the ticks rounded.
  static Rate FromInterval90k(double ticks);

  bool Known() const { return m_num != 0; }
  uint64_t Num() const { return m_num; }
  uint64_t Den() const { return m_den; }
  double Fps() const { return Known() ? static_cast<double>(m_num) / static_cast<double>(m_den) : 0; }
  // Pictures a second to 3 decimals, as JSON shows it (29.97).
  double Rounded() const;
  // "30000/1001", "25/1".
  std::string Fraction() const;
  // For people: "25", "12.5", "29.97".
  std::string Text() const;
  // µs from the first picture to picture k (rounded; exact for k of any size
  // below 2^40 at rates of up to a million pictures a second).
  int64_t MicrosecondsAt(int64_t k) const;
  // µs a picture lasts (rounded).
  int64_t IntervalUs() const { return MicrosecondsAt(1); }

  bool operator==(const Rate& o) const { return m_num == o.m_num && m_den == o.m_den; }
  bool operator<(const Rate& o) const;

 private:
  uint64_t m_num = 0, m_den = 1;
};

}  // namespace hosts
