// The packed date-time of the recorder formats: second, minute, hour, day,
// month and year - 2000 in 6, 6, 5, 5, 4 and 6 bits from the least
// significant bit. JXMF headers, start-code key frames and index entries
// carry it; block frames get it from their recording time.
#pragma once

#include <cstdint>

namespace fsx {

struct PackedDate {
  uint16_t year = 0;  // the full year: 2000 to 2063
  uint16_t month = 0, day = 0, hour = 0, minute = 0, second = 0;

  static PackedDate Unpack(uint32_t packed);
  // The fields, each cut to its width (the year as year - 2000).
  uint32_t Pack() const;
};

}  // namespace fsx
