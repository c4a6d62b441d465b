// The start-code frame layout (StreamType 4): a start code 00 00 01 xx, a
// short fixed header that holds the payload length, and the payload. Offsets
// count from the start code's first byte; integers are little-endian.
//   FB, FD, FE  key video, 16-byte header: 4 codec variant (low 4 bits),
//               5 frame rate (bits 0-4) and scan code (bits 5-7), 6 width / 8,
//               7 height / 8, 8-11 packed date-time, 12-14 payload length
//   FA, FC      predicted video, 8 bytes: 4-6 payload length
//   F0          audio, 8 bytes: 4 codec, 5 rate code, 6-7 payload length
//   F1          auxiliary, 16 bytes: 4 is 8, 12-15 payload length
// FB and FA carry MPEG-4 Part 2, FD and FC H.264, FE JPEG pictures.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layouts/ByteReader.h"

namespace fsx::startcode {

// The byte after 00 00 01.
struct Code {
  static constexpr uint8_t Audio = 0xF0;
  static constexpr uint8_t Aux = 0xF1;
  static constexpr uint8_t PredictedMpeg4 = 0xFA;
  static constexpr uint8_t KeyMpeg4 = 0xFB;
  static constexpr uint8_t PredictedH264 = 0xFC;
  static constexpr uint8_t KeyH264 = 0xFD;
  static constexpr uint8_t KeyJpeg = 0xFE;
};

// Header fields.
inline constexpr size_t kVariant = 4, kRateScan = 5, kWidth = 6, kHeight = 7, kDateTime = 8, kKeyLength = 12;
inline constexpr size_t kPredictedLength = 4;
inline constexpr size_t kAudioCodec = 4, kAudioRate = 5, kAudioLength = 6;
inline constexpr size_t kAuxMark = 4, kAuxLength = 12;
inline constexpr uint8_t kAuxMarkValue = 8;  // byte 4 of a well-formed auxiliary header
inline constexpr size_t kLongHeader = 16, kShortHeader = 8;

enum class Kind : uint8_t { None, Key, Predicted, Audio, Aux };

// Whether the byte after 00 00 01 makes one of the seven start codes.
constexpr bool IsCodeByte(uint8_t b) { return b == Code::Audio || b == Code::Aux || (b >= 0xFA && b <= 0xFE); }
// Whether a 4-byte word (first byte most significant) is one of them.
constexpr bool IsStartCode(uint32_t word) { return (word & 0xFFFFFF00u) == 0x100u && IsCodeByte(word & 0xFFu); }

constexpr Kind KindOf(uint8_t code) {
  switch (code) {
    case Code::KeyMpeg4:
    case Code::KeyH264:
    case Code::KeyJpeg: return Kind::Key;
    case Code::PredictedMpeg4:
    case Code::PredictedH264: return Kind::Predicted;
    case Code::Audio: return Kind::Audio;
    case Code::Aux: return Kind::Aux;
    default: return Kind::None;
  }
}

// The header length of a code's frames: 16, 8, or 0 for no frame code.
constexpr size_t HeaderLength(uint8_t code) {
  switch (KindOf(code)) {
    case Kind::Key:
    case Kind::Aux: return kLongHeader;
    case Kind::Predicted:
    case Kind::Audio: return kShortHeader;
    default: return 0;
  }
}

// The payload length of the frame whose header h holds (h from the start
// code, its code byte at 3); 0 where the header is shorter.
inline uint64_t PayloadLength(const ByteReader& h) {
  switch (KindOf(h.U8(3))) {
    case Kind::Key: return h.Le24(kKeyLength);
    case Kind::Predicted: return h.Le24(kPredictedLength);
    case Kind::Audio: return h.Le16(kAudioLength);
    case Kind::Aux: return h.Le32(kAuxLength);
    default: return 0;
  }
}

// The whole length of the frame that begins with h (header and payload), or
// 0 when h does not begin with one of the seven start codes.
inline uint64_t FrameLength(const ByteReader& h) {
  if (h.U8(0) != 0 || h.U8(1) != 0 || h.U8(2) != 1) return 0;
  const size_t header = HeaderLength(h.U8(3));
  return header ? header + PayloadLength(h) : 0;
}

// Whether an auxiliary header is well formed (its byte 4 is 8).
inline bool AuxWellFormed(const ByteReader& h) { return h.U8(kAuxMark) == kAuxMarkValue; }

// Whether a key header's rate byte (5), width byte (6) and height byte (7)
// describe a picture a recorder makes: one of its sizes, 1 to 100 frames a
// second.
bool PlausibleKey(uint8_t rateScan, uint8_t width, uint8_t height);

}  // namespace fsx::startcode
