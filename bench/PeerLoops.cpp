/*
 * Simple reference loops over a byte range, which read within its n bytes even when fewer than
 * four remain.
 */
#include "bench/PeerLoops.h"

#include <cstring>

namespace bench {

uint32_t PlainWordSum(const uint8_t* p, size_t n) {
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint32_t w;
    std::memcpy(&w, p + i, 4);
    sum += w;
  }
  uint32_t rest = 0;
  // The last 1 to 3 bytes form a little-endian word padded with zeros: 01 02 adds 0x0201.
  for (size_t k = 0; i + k < n; ++k) rest |= uint32_t{p[i + k]} << (8 * k);
  return sum + rest;
}

size_t MemchrFind(const uint8_t* p, size_t n, const uint8_t magic[4]) {
  size_t i = 0;
  while (i + 4 <= n) {
    const void* hit = std::memchr(p + i, magic[0], n - 3 - i);
    if (!hit) return n;
    i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - p);
    if (std::memcmp(p + i, magic, 4) == 0) return i;
    ++i;
  }
  return n;
}

size_t MemchrFindStartCode(const uint8_t* p, size_t n, const bool codes[256]) {
  size_t i = 0;
  while (i + 4 <= n) {
    // Searches for the third byte, so the code starts two before the hit; the length keeps its
    // fourth byte inside n.
    const void* hit = std::memchr(p + i + 2, 1, n - 3 - i);
    if (!hit) return n;
    i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - p) - 2;
    if (p[i] == 0 && p[i + 1] == 0 && codes[p[i + 3]]) return i;
    ++i;
  }
  return n;
}

}  // namespace bench
