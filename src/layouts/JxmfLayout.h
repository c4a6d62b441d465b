// The JXMF frame layout (StreamType 8). Offsets count from the first byte of
// the opening magic; integers are little-endian.
//   0-3   "JXMF"
//   4     frame type (Type below)
//   5     sub-type byte (auxiliary frames' kind; type 0x55's kind)
//   8-11  sequence number
//   12-15 frame length: every byte from the magic to the end of the trailer
//   16-19 packed date-time (layouts/PackedDate.h)
//   22    extension length: the bytes of the records after the header
//   23    header checksum: the low 8 bits of the sum of bytes 0..22
//   24... extension records, each opened by its tag (RecordLength), then
//         the payload, then the 8-byte trailer: "jxmf" and the frame length
//         again. A picture frame (type 0xF1, sub-type byte 6) holds, after an
//         optional 0x88 record, a 12-byte picture header (a 4-byte tag,
//         the CRC-32 of the picture data, its length) and the data up to
//         its trailer, which closes with a zero byte and "xmf".
#pragma once

#include <cstddef>
#include <cstdint>

#include "layouts/ByteReader.h"

namespace fsx::jxmf {

inline constexpr uint32_t kMagic = 0x4A584D46u;  // "JXMF", first byte most significant
inline constexpr size_t kType = 4, kSubType = 5, kSequence = 8, kLength = 12, kDateTime = 16, kExtLength = 22,
                        kChecksum = 23;
inline constexpr size_t kHeader = 24;          // the extension records follow
inline constexpr size_t kTrailer = 8;          // "jxmf" and the frame length
inline constexpr size_t kPictureHeader = 12;   // tag, CRC-32 of the data, data length
inline constexpr uint8_t kPictureSubType = 6;  // the sub-type byte of a picture frame

// Frame types (byte 4).
struct Type {
  static constexpr uint8_t Audio = 0xF0;
  static constexpr uint8_t Aux = 0xF1;
  static constexpr uint8_t CadenceKey = 0xFB;  // key pictures by the cadence rule
  static constexpr uint8_t Predicted = 0xFC;
  static constexpr uint8_t Key = 0xFD;
  static constexpr uint8_t BiPredicted = 0xFE;
  static constexpr uint8_t Kind55 = 0x55;  // auxiliary data of a kind of its sub-type byte
};

// Extension record tags.
struct Tag {
  static constexpr uint8_t Checked = 0x72;   // 4 + byte 3 bytes whose sum is 0 modulo 256
  static constexpr uint8_t Size = 0x80;      // scan byte, width / 8, height / 8
  static constexpr uint8_t Codec = 0x81;     // video codec byte (2), frame rate (3)
  static constexpr uint8_t Size16 = 0x82;    // scan byte, 16-bit width (4) and height (6)
  static constexpr uint8_t Audio = 0x83;     // channels, codec, rate code
  static constexpr uint8_t IvsTable = 0x84;  // the IVS table: version, 16-bit count, 4-byte entries
  static constexpr uint8_t Check = 0x88;     // the payload check: value (1-4), kind (7: 2 CRC-32, 0 word sum)
  static constexpr uint8_t Record91 = 0x91;
  static constexpr uint8_t Motion = 0x92;  // 16-bit values at 2 and 4
  static constexpr uint8_t Video = 0xFF;   // 16 bytes: width, height, frame rate and more
};

// The length of a record of fixed length, or 0 for a tag without one.
constexpr size_t RecordLength(uint8_t tag) {
  switch (tag) {
    case Tag::Size:
    case Tag::Codec:
    case Tag::Audio: return 4;
    case Tag::Size16:
    case Tag::Check:
    case Tag::Record91:
    case Tag::Motion: return 8;
    case Tag::Video: return 16;
    default: return 0;
  }
}

// The low 8 bits of the sum of header bytes 0..22 (bytes past the end of a
// shorter h count as 0). Inline: every frame header is summed.
inline uint8_t HeaderSum(const ByteReader& h) {
  uint32_t sum = 0;
  if (h.Has(0, kChecksum)) {
    const uint8_t* p = h.At(0);
    for (size_t i = 0; i < kChecksum; ++i) sum += p[i];
  } else {
    for (size_t i = 0; i < kChecksum; ++i) sum += h.U8(i);
  }
  return static_cast<uint8_t>(sum);
}
// Whether h holds a whole header whose checksum (byte 23) holds.
inline bool HeaderSumHolds(const ByteReader& h) { return h.Has(0, kHeader) && HeaderSum(h) == h.U8(kChecksum); }

// The least frame length that holds the header, records of length ext and
// the trailer.
constexpr uint32_t LeastLength(uint32_t ext) { return static_cast<uint32_t>(kHeader + kTrailer) + ext; }

inline constexpr uint32_t kClose = 0x6A786D66u;  // "jxmf", the trailer's first 4 bytes
// Whether the 4 bytes of b at 'at' close a frame ("jxmf"), or a picture
// frame (a zero byte and "xmf").
inline bool ClosesFrame(const ByteReader& b, size_t at) { return b.Has(at, 4) && b.Be32(at) == kClose; }
inline bool ClosesPicture(const ByteReader& b, size_t at) { return b.Has(at, 4) && b.Be32(at) == (kClose & 0xFFFFFFu); }

// SubType of an auxiliary frame (type 0xF1) of sub-type byte b.
uint32_t AuxSubType(uint8_t b);
// SubType of a type 0x55 frame of sub-type byte b.
uint32_t Kind55SubType(uint8_t b);
// SubType of a picture frame from the 4-byte tag of its picture header
// (first byte most significant).
uint32_t PictureSubType(uint32_t tag);

}  // namespace fsx::jxmf
