/*
 * Turns the text of a time into one integer, µs for seconds or a packed key for a date-time, and
 * orders points by comparing those integers. Parse settles the kind, and the comparisons go by
 * that kind. For a date-time, NeedDates belongs before Compare, as a frame without a date has the
 * key 0 and sorts before any date parsed here.
 */
#include "tools/media/TimeSpec.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "hosts/core/Failure.h"

namespace media {

using namespace hosts;

int64_t DateKey(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  // Each factor exceeds the largest value of the field it makes room for (13 for month 12, 32 for
  // day 31), so keys sort as the dates do. They serve for order only: the difference of two keys
  // is not a duration.
  return ((((((int64_t{year} * 13 + month) * 32 + day) * 24 + hour) * 60 + minute) * 60 + second) * 1000) + millisecond;
}

int64_t DateKey(const FSX_FrameInfo& f) {
  if (!f.Year) return 0;
  return DateKey(f.Year, f.Month, f.Day, f.Hour, f.Minute, f.Second, f.Millisecond);
}

TimeSpec TimeSpec::Parse(const std::string& text, const char* option) {
  TimeSpec t;
  t.m_text = text;
  if (text.empty()) return t;  // not given
  const auto bad = [&] {
    return Failure(kExitUsage,
                   std::string(option) + ": not a time: " + text + " (give YYYY-MM-DD HH:MM:SS[.mmm] or seconds)");
  };
  int y, mo, d, h, mi, s, n = 0;
  // %n is stored only once all six numbers have matched, and marks where the fraction may begin;
  // it does not add to the count of 6.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%*1[ T]%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &n) == 6) {
    int ms = 0;
    const char* rest = text.c_str() + n;
    if (*rest == '.') {
      // Digits after the third are dropped and missing ones filled up: .04 and .0409 both give 40
      // ms.
      int digits = 0;
      for (++rest; *rest >= '0' && *rest <= '9'; ++rest, ++digits)
        if (digits < 3) ms = ms * 10 + (*rest - '0');
      if (!digits) throw bad();
      for (; digits < 3; ++digits) ms *= 10;
    }
    if (*rest || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) throw bad();
    t.m_kind = Kind::Date;
    t.m_value = DateKey(y, mo, d, h, mi, s, ms);
    return t;
  }
  char* end = nullptr;
  double seconds = std::strtod(text.c_str(), &end);
  // strtod also accepts inf and nan, hence isfinite; the upper limit keeps the value in µs at 1e15
  // or less, well within int64_t.
  if (*end || !std::isfinite(seconds) || seconds < 0 || seconds > 1e9) throw bad();
  t.m_kind = Kind::Seconds;
  t.m_value = std::llround(seconds * 1e6);
  return t;
}

void TimeSpec::NeedDates(const FSX_FrameInfo& f, const std::string& recording) const {
  if (m_kind == Kind::Date && !f.Year)
    throw Failure(kExitUsage,
                  recording + ": the frames carry no date-time; give " + m_text + " as seconds from the start");
}

std::optional<int> TimeSpec::CompareWith(const TimeSpec& o) const {
  if (!Given() || m_kind != o.m_kind) return std::nullopt;
  return m_value < o.m_value ? -1 : m_value > o.m_value ? 1 : 0;
}

int TimeSpec::Compare(int64_t us, const FSX_FrameInfo& f) const {
  const int64_t v = m_kind == Kind::Date ? DateKey(f) : us;
  return v < m_value ? -1 : v > m_value ? 1 : 0;
}

}  // namespace media
