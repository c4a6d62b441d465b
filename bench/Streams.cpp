/*
 * Fills a buffer with seeded random bytes, then lays frames over it by writing only their marks
 * and recording where each mark and payload lies.
 */
#include "bench/Streams.h"

#include <cmath>
#include <cstring>
#include <random>

#include "bench/Harness.h"

namespace bench {

FramedStream MakeFramedStream(size_t total, const uint8_t mark[4], uint8_t audioLast, size_t headerBytes,
                              uint32_t seed) {
  FramedStream s;
  // The spare 256 KiB leaves room for a frame that begins just below total: the largest payload is
  // about 200 KiB.
  s.bytes = RandomBytes(total + (256 << 10), seed);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> logSize(std::log(2048.0), std::log(200.0 * 1024));
  size_t at = 0;
  for (unsigned frame = 0; at < total; ++frame) {
    const bool audio = frame % 3 == 2;
    const size_t payload = audio ? 320 + rng() % 1300 : static_cast<size_t>(std::exp(logSize(rng)));
    if (at + headerBytes + payload > s.bytes.size()) break;
    std::memcpy(&s.bytes[at], mark, 4);
    if (audio && audioLast) s.bytes[at + 3] = audioLast;
    s.marks.push_back(at);
    s.payloads.push_back({at + headerBytes, payload});
    at += headerBytes + payload;
  }
  s.bytes.resize(at);
  return s;
}

}  // namespace bench
