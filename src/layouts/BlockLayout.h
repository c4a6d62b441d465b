// The block stream layout (StreamType 5): the video elementary stream cut
// into numbered blocks of 1024 bytes, each behind 00 00 01 F2 and a 12-byte
// header, and audio frames between them behind 00 00 01 F0. Offsets count
// from the start code's first byte; integers are little-endian.
//   F2  5 frame rate (bits 3-7), 6-7 width / 16 (bits 3-8) and height / 16
//       (bits 9-15), 8-11 recording time (seconds since 1970), 12-15 block
//       number, payload 16-1039
//   F0  4 codec, 5 rate code, 6-7 payload length, payload at 16
#pragma once

#include <cstddef>
#include <cstdint>

#include "layouts/ByteReader.h"

namespace fsx::block {

inline constexpr uint32_t kBlockCode = 0x000001F2u;
inline constexpr uint32_t kAudioCode = 0x000001F0u;
inline constexpr uint8_t kBlockByte = 0xF2, kAudioByte = 0xF0;  // the codes' last bytes
inline constexpr size_t kHeader = 16;
inline constexpr uint32_t kPayload = 1024;  // of a block
inline constexpr size_t kBlock = kHeader + kPayload;
// The longest unit: an audio frame of 65,535 payload bytes.
inline constexpr uint32_t kMaxUnit = kHeader + 0xFFFF;

// Header fields.
inline constexpr size_t kRate = 5, kSize = 6, kTime = 8, kNumber = 12;
inline constexpr size_t kAudioCodec = 4, kAudioRate = 5, kAudioLength = 6;

inline uint8_t FrameRate(const ByteReader& h) { return static_cast<uint8_t>(h.U8(kRate) >> 3); }
constexpr uint16_t WidthOf(uint16_t size) { return static_cast<uint16_t>(16 * ((size >> 3) & 0x3F)); }
constexpr uint16_t HeightOf(uint16_t size) { return static_cast<uint16_t>(16 * ((size >> 9) & 0x7F)); }
inline uint16_t Width(const ByteReader& h) { return WidthOf(h.Le16(kSize)); }
inline uint16_t Height(const ByteReader& h) { return HeightOf(h.Le16(kSize)); }

// The whole length of the unit whose header h holds (h.U8(3) its code byte):
// a block, or an audio frame of its payload length.
inline uint32_t UnitLength(const ByteReader& h) {
  return h.U8(3) == kBlockByte ? static_cast<uint32_t>(kBlock) : static_cast<uint32_t>(kHeader) + h.Le16(kAudioLength);
}

// Whether a block header's bytes 5 to 7 describe a picture a recorder
// makes: one of its sizes, 1 to 100 frames a second.
bool PlausibleHeader(uint8_t rate, uint8_t size0, uint8_t size1);

}  // namespace fsx::block
