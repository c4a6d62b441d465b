// Peers that are plain loops (built at -O3 for the baseline instruction set).
#pragma once

#include <cstddef>
#include <cstdint>

namespace bench {

// The word sum as the compiler vectorises it by itself.
uint32_t PlainWordSum(const uint8_t* p, size_t n);
// The next `magic` (4 bytes) at or after p, found by memchr on its first
// byte and memcmp of the rest; n when there is none.
size_t MemchrFind(const uint8_t* p, size_t n, const uint8_t magic[4]);
// The next 00 00 01 xx with xx in codes (a 256-entry table), found by memchr
// for the 01; n when there is none.
size_t MemchrFindStartCode(const uint8_t* p, size_t n, const bool codes[256]);

}  // namespace bench
