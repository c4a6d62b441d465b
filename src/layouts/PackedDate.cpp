#include "layouts/PackedDate.h"

namespace fsx {

PackedDate PackedDate::Unpack(uint32_t t) {
  PackedDate d;
  d.second = static_cast<uint16_t>(t & 63);
  d.minute = static_cast<uint16_t>((t >> 6) & 63);
  d.hour = static_cast<uint16_t>((t >> 12) & 31);
  d.day = static_cast<uint16_t>((t >> 17) & 31);
  d.month = static_cast<uint16_t>((t >> 22) & 15);
  d.year = static_cast<uint16_t>((t >> 26) + 2000);
  return d;
}

uint32_t PackedDate::Pack() const {
  return (uint32_t{second} & 0x3F) | (uint32_t{minute} & 0x3F) << 6 | (uint32_t{hour} & 0x1F) << 12 |
         (uint32_t{day} & 0x1F) << 17 | (uint32_t{month} & 0x0F) << 22 |
         (static_cast<uint32_t>(year - 2000) & 0x3F) << 26;
}

}  // namespace fsx
