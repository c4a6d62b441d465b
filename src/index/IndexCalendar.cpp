/*
 * Converts packed date-times to calendar seconds and back through the platform's local-time calls.
 * ToSeconds takes one off second, minute and hour and Pack adds it back, so the two must change
 * together.
 */
#include "index/IndexCalendar.h"

#include "base/Platform.h"
#include "layouts/PackedDate.h"

namespace fsx {

bool IndexCalendar::ToSeconds(uint32_t packed, bool limitYear, int64_t* out) {
  const PackedDate d = PackedDate::Unpack(packed);
  os::DateFields f;
  f.second = d.second - 1;
  f.minute = d.minute - 1;
  f.hour = d.hour - 1;
  f.day = d.day;
  f.month = d.month;
  f.year = limitYear && d.year > 2037 ? 2037 : d.year;
  return os::MakeTime(f, -1, out);
}

bool IndexCalendar::Pack(int64_t seconds, uint32_t* out) {
  os::DateFields f;
  // The year is packed as its distance from 2000 in six bits, so 2063 (stored as 63) is the last
  // that fits.
  if (!os::LocalTime(seconds, &f) || f.year < 2000 || f.year > 2063) return false;
  PackedDate d;
  d.year = static_cast<uint16_t>(f.year);
  d.month = static_cast<uint16_t>(f.month);
  d.day = static_cast<uint16_t>(f.day);
  d.hour = static_cast<uint16_t>(f.hour + 1);
  d.minute = static_cast<uint16_t>(f.minute + 1);
  d.second = static_cast<uint16_t>(f.second + 1);
  *out = d.Pack();
  return true;
}

uint32_t IndexCalendar::SecondsBetween(uint32_t a, uint32_t b) {
  int64_t ta = 0, tb = 0;
  if (!ToSeconds(a, true, &ta) || !ToSeconds(b, true, &tb) || ta <= tb) return 0;
  int64_t d = ta - tb;
  return d > int64_t{UINT32_MAX} ? UINT32_MAX : static_cast<uint32_t>(d);
}

}  // namespace fsx
