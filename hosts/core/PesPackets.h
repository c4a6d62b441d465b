// The PES packets of program-stream bytes, with their time stamps.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace hosts {

// No time stamp (the value libavformat uses for one, AV_NOPTS_VALUE).
inline constexpr int64_t kNoStamp = INT64_MIN;

// The 33-bit stamp of the 5 bytes at p (marker bits passed over).
inline int64_t ReadPesStamp(const uint8_t* p) {
  return int64_t{(p[0] >> 1) & 7} << 30 | int64_t{p[1]} << 22 | int64_t{p[2] >> 1} << 15 | int64_t{p[3]} << 7 |
         (p[4] >> 1);
}

// Calls packet(stream id, payload, payload bytes, PTS, DTS) for each audio
// or video PES packet (stream ids C0 to EF) in n bytes of a program stream:
// the stamps are kNoStamp when the header has none, and the DTS is the PTS
// when only that is given. Pack headers, system headers and other packets
// are passed over by their lengths, anything else byte by byte; a packet
// whose length runs past the bytes is cut at their end. MPEG-2 and MPEG-1
// packet headers.
template <typename F>
void ForEachPes(const uint8_t* p, size_t n, F&& packet) {
  size_t i = 0;
  while (i + 4 <= n) {
    if (p[i] || p[i + 1] || p[i + 2] != 1) {
      ++i;
      continue;
    }
    const uint8_t id = p[i + 3];
    if (id == 0xBA) {  // pack header: MPEG-2 (14 bytes and stuffing) or MPEG-1 (12 bytes)
      if (i + 14 <= n && (p[i + 4] >> 6) == 1)
        i += 14 + (p[i + 13] & 7);
      else
        i += (i + 12 <= n && (p[i + 4] >> 4) == 2) ? 12 : 4;
      continue;
    }
    if (id < 0xBB) {  // no packet start code
      i += 4;
      continue;
    }
    if (i + 6 > n) break;
    const size_t length = size_t{p[i + 4]} << 8 | p[i + 5];
    const size_t end = length ? std::min(n, i + 6 + length) : n;
    if (id >= 0xC0 && id <= 0xEF) {
      int64_t pts = kNoStamp, dts = kNoStamp;
      size_t h = i + 6;
      if (h < end && (p[h] & 0xC0) == 0x80) {  // MPEG-2 header: flags, header data length, PTS
        if (h + 3 <= end) {
          const uint8_t flags = p[h + 1], data = p[h + 2];
          if ((flags & 0x80) && data >= 5 && h + 8 <= end) pts = ReadPesStamp(p + h + 3);
          if ((flags & 0xC0) == 0xC0 && data >= 10 && h + 13 <= end) dts = ReadPesStamp(p + h + 8);
          h += 3 + data;
        } else {
          h = end;
        }
      } else {  // MPEG-1 header: stuffing, buffer size, time stamps
        for (int k = 0; h < end && p[h] == 0xFF && k < 16; ++k) ++h;
        if (h < end && (p[h] & 0xC0) == 0x40) h += 2;
        if (h < end && (p[h] & 0xE0) == 0x20) {
          if (h + 5 <= end) pts = ReadPesStamp(p + h);
          if ((p[h] & 0x10) && h + 10 <= end) dts = ReadPesStamp(p + h + 5);
          h += (p[h] & 0x10) ? 10 : 5;
        } else if (h < end && p[h] == 0x0F) {
          ++h;
        }
      }
      if (h < end) packet(id, p + h, end - h, pts, dts == kNoStamp ? pts : dts);
    }
    i = end;
  }
}

}  // namespace hosts
