#include "formats/Checksums.h"

namespace fsx {

// Byte-at-a-time reference forms; the fast paths replace them.
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t n) {
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

uint32_t WordSum(const uint8_t* data, size_t n) {
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 4 <= n; i += 4)
    sum += uint32_t{data[i]} | uint32_t{data[i + 1]} << 8 | uint32_t{data[i + 2]} << 16 | uint32_t{data[i + 3]} << 24;
  uint32_t rest = 0;
  for (size_t k = 0; i + k < n; ++k) rest |= uint32_t{data[i + k]} << (8 * k);
  return sum + rest;
}

}  // namespace fsx
