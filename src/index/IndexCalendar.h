// The calendar convention of the index: how packed date-times (second,
// minute, hour, day, month, year - 2000 in 6, 6, 5, 5, 4 and 6 bits from the
// least significant bit) become calendar seconds and back.
//
// A packed value is read as local time with second, minute and hour each one
// less than stored, the day as stored and the month as stored (1 = January);
// daylight saving is left to the platform. Packing adds the one back. The
// same offset on both sides of a difference cancels, so SecondsBetween gives
// the plain difference of two stored date-times.
#pragma once

#include <cstdint>

namespace fsx {

class IndexCalendar {
 public:
  // Calendar seconds of a packed date-time; limitYear reads a stored year
  // above 37 as 37 (the year 2037). False when it cannot be converted.
  static bool ToSeconds(uint32_t packed, bool limitYear, int64_t* out);
  // The packed date-time of local calendar seconds (the reverse of
  // ToSeconds). False when they cannot be converted or the year lies outside
  // 2000 to 2063.
  static bool Pack(int64_t seconds, uint32_t* out);
  // Seconds of a minus those of b (years above 2037 read as 2037); 0 when
  // that is negative or either cannot be converted.
  static uint32_t SecondsBetween(uint32_t a, uint32_t b);
};

}  // namespace fsx
