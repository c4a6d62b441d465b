// A point in a recording as the user names it: a local date-time as the
// frames show it ("2024-03-09 14:30:10", optionally ".040"), or seconds from
// the start of the recording ("12.5").
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framesift.h"

namespace media {

class TimeSpec {
 public:
  TimeSpec() = default;
  // Throws a usage Failure naming the option.
  static TimeSpec Parse(const std::string& text, const char* option);

  bool Given() const { return m_kind != Kind::None; }
  bool IsDate() const { return m_kind == Kind::Date; }
  // Compares a picture with the point: negative before, 0 at, positive
  // after. us: the picture's time from the start; f: its record (for a
  // date-time, its date fields and Millisecond).
  int Compare(int64_t us, const FSX_FrameInfo& f) const;
  const std::string& Text() const { return m_text; }
  // Compares two points given in the same way (both seconds, or both
  // date-times); nullopt when either is not given or they are not alike.
  std::optional<int> CompareWith(const TimeSpec& o) const;
  // A date-time needs frames that carry one: throws a usage Failure when the
  // recording's first picture (f) carries none.
  void NeedDates(const FSX_FrameInfo& f, const std::string& recording) const;

 private:
  enum class Kind { None, Seconds, Date };
  Kind m_kind = Kind::None;
  int64_t m_value = 0;  // µs, or the date-time as a sortable number of ms
  std::string m_text;
};

// The sortable number of milliseconds TimeSpec compares date-times by.
int64_t DateKey(int year, int month, int day, int hour, int minute, int second, int millisecond);
// The frame's date-time key; 0 when it carries no date.
int64_t DateKey(const FSX_FrameInfo& f);

}  // namespace media
