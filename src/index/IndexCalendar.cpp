/*
 * Converts date-times between a packed 32-bit form, with second, minute and hour stored plus one
 * and the year counted from 2000, and calendar seconds.
 */
#include "index/IndexCalendar.h"

#include "base/Platform.h"

namespace fsx {

bool IndexCalendar::ToSeconds(uint32_t packed, bool limitYear, int64_t* out) {
  uint32_t year = packed >> 26;
  // Callers keep the seconds in 32 bits; a year field of 40 is read as 2037.
  if (limitYear && year > 37) year = 37;
  os::DateFields f;
  f.second = static_cast<int>(packed & 63) - 1;
  f.minute = static_cast<int>((packed >> 6) & 63) - 1;
  f.hour = static_cast<int>((packed >> 12) & 31) - 1;
  f.day = static_cast<int>((packed >> 17) & 31);
  f.month = static_cast<int>((packed >> 22) & 15);
  f.year = 2000 + static_cast<int>(year);
  return os::MakeTime(f, -1, out);
}

bool IndexCalendar::Pack(int64_t seconds, uint32_t* out) {
  os::DateFields f;
  // The six year bits hold 0 to 63; on failure out stays untouched.
  if (!os::LocalTime(seconds, &f) || f.year < 2000 || f.year > 2063) return false;
  *out = (static_cast<uint32_t>(f.second + 1) & 63) | ((static_cast<uint32_t>(f.minute + 1) & 63) << 6) |
         ((static_cast<uint32_t>(f.hour + 1) & 31) << 12) | ((static_cast<uint32_t>(f.day) & 31) << 17) |
         ((static_cast<uint32_t>(f.month) & 15) << 22) | (static_cast<uint32_t>(f.year - 2000) << 26);
  return true;
}

uint32_t IndexCalendar::SecondsBetween(uint32_t a, uint32_t b) {
  int64_t ta = 0, tb = 0;
  // Both years are capped, so the same day and time in 2040 and 2041 are 0 apart.
  if (!ToSeconds(a, true, &ta) || !ToSeconds(b, true, &tb) || ta <= tb) return 0;
  int64_t d = ta - tb;
  return d > int64_t{UINT32_MAX} ? UINT32_MAX : static_cast<uint32_t>(d);
}

}  // namespace fsx
