// CRC-32 (ISO 3309 / ITU-T V.42: reflected polynomial 0xEDB88320, initial
// value 0xFFFFFFFF, final complement) and the word sum of the frame checks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fsx {

// CRC-32 of data[0, n), continuing from crc (0 for a fresh CRC, like zlib).
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t n);
// The 32-bit little-endian words of data added modulo 2^32; 1 to 3 trailing
// bytes are added as one little-endian value, zero-extended.
uint32_t WordSum(const uint8_t* data, size_t n);

}  // namespace fsx
