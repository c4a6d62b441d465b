// Synthetic framed streams for the scan and checksum rows: a sync mark and a
// small header before each payload; video payloads of 2-200 KB (spread
// evenly on a log scale) with a small audio frame after every second one,
// payload bytes random like compressed media.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

struct Span {
  size_t offset, length;
};

struct FramedStream {
  std::vector<uint8_t> bytes;
  std::vector<size_t> marks;   // offset of each sync mark
  std::vector<Span> payloads;  // each frame's payload
};

// About `total` bytes; each frame starts with the four bytes of mark, then
// headerBytes - 4 random bytes, then the payload. For audio frames the
// mark's last byte is audioLast (when non-zero).
FramedStream MakeFramedStream(size_t total, const uint8_t mark[4], uint8_t audioLast, size_t headerBytes,
                              uint32_t seed);

}  // namespace bench
