// The JXNK frame layout (StreamType 3). Offsets count from the sync code's
// first byte; integers are little-endian; no checksum, date or trailer.
//   "JXNK"       4-7 payload length, payload at 8 (MPEG-4 Part 2 video)
//   00 00 01 F0  4 codec, 5 rate code, 6-7 payload length, payload at 8
#pragma once

#include <cstddef>
#include <cstdint>

#include "layouts/ByteReader.h"

namespace fsx::jxnk {

inline constexpr uint32_t kVideoSync = 0x4A584E4Bu;  // "JXNK", first byte most significant
inline constexpr uint32_t kAudioSync = 0x000001F0u;
inline constexpr size_t kHeader = 8;  // the sync code and its header
inline constexpr size_t kVideoLength = 4;
inline constexpr size_t kAudioCodec = 4, kAudioRate = 5, kAudioLength = 6;

// The whole length of the frame that begins with h (header included), or 0
// when h begins with neither sync code (or its header is cut short).
inline uint64_t FrameLength(const ByteReader& h) {
  if (!h.Has(0, kHeader)) return 0;
  const uint32_t code = h.Be32(0);
  if (code == kVideoSync) return uint64_t{h.Le32(kVideoLength)} + kHeader;
  if (code == kAudioSync) return uint64_t{h.Le16(kAudioLength)} + kHeader;
  return 0;
}

}  // namespace fsx::jxnk
