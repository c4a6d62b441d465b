// Builds JXMF frames byte by byte for tests, so that a test reads like the
// case it tests:
//
//   Bytes key = jxmf::Frame(jxmf::kKey).Sequence(7).Size80(0, 704, 576)
//                   .Codec81(8, 25).Check88(jxmf::Check::Crc32).Payload(1000).Build();
//   Bytes bad = jxmf::Frame(jxmf::kPredicted).BadHeaderSum().Build();
//   Bytes jpg = jxmf::Frame(jxmf::kAux, 6).Check88(jxmf::Check::Crc32)
//                   .Picture("JPEG", Pattern(300, 1)).Build();
//
// Layout written (little-endian): "JXMF", type, sub-type byte, 2 zero bytes,
// sequence number, frame length, packed date-time, 2 zero bytes, extension
// length, header checksum (low 8 bits of the sum of bytes 0..22); then the
// extension records in the order they were added, the payload, "jxmf" and the
// frame length again. Every length and checksum is computed by Build() unless
// a fault setter overrides it. The checksums are computed here with their own
// bitwise loops, independent of the library's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/Chunking.h"

namespace fsxtest::jxmf {

using Bytes = std::vector<uint8_t>;

// Frame types (byte 4).
inline constexpr uint8_t kKey = 0xFD;          // key frame
inline constexpr uint8_t kCadenceKey = 0xFB;   // key or predicted by the cadence rule
inline constexpr uint8_t kPredicted = 0xFC;    // SubType 1
inline constexpr uint8_t kBiPredicted = 0xFE;  // SubType 2
inline constexpr uint8_t kAudio = 0xF0;
inline constexpr uint8_t kAux = 0xF1;  // sub-type byte: 5 IVS, 6 picture, ...
inline constexpr uint8_t kAux55 = 0x55;

// Check kinds of a 0x88 record (its byte 7).
enum class Check : uint8_t { WordSum = 0, Crc32 = 2, None = 1 };

// Reference checksums: CRC-32 (reflected 0xEDB88320, bit by bit) and the sum
// of little-endian 32-bit words (1..3 trailing bytes as one zero-extended value).
uint32_t RefCrc32(const uint8_t* data, size_t n);
uint32_t RefWordSum(const uint8_t* data, size_t n);
inline uint32_t RefCrc32(const Bytes& b) { return RefCrc32(b.data(), b.size()); }
inline uint32_t RefWordSum(const Bytes& b) { return RefWordSum(b.data(), b.size()); }

// The packed date-time: second, minute, hour, day, month, year - 2000 in
// 6, 6, 5, 5, 4 and 6 bits from the least significant bit.
uint32_t PackTime(int year, int month, int day, int hour, int minute, int second);

// n bytes of a recognisable pattern that never contains "JXMF" (bytes < 0x40).
Bytes Pattern(size_t n, uint8_t seed);
// The bytes of several pieces one after the other.
Bytes Join(const std::vector<Bytes>& parts);

class Frame {
 public:
  explicit Frame(uint8_t type, uint8_t subTypeByte = 0);

  // ---- header fields ---------------------------------------------------
  Frame& Sequence(uint32_t n);
  Frame& Time(uint32_t packed);  // default PackTime(2013, 5, 17, 10, 20, 30)
  Frame& Payload(const Bytes& payload);
  Frame& Payload(size_t n, uint8_t seed = 1) { return Payload(Pattern(n, seed)); }

  // ---- extension records, written in call order -------------------------
  Frame& Size80(uint8_t scan, uint16_t width, uint16_t height);  // width/8, height/8 stored
  Frame& Codec81(uint8_t codec, uint8_t rate);
  Frame& Size82(uint8_t scan, uint16_t width, uint16_t height);
  Frame& Audio83(uint8_t channels, uint8_t codec, uint8_t rateCode);
  Frame& Ivs84(const std::vector<uint32_t>& entries, uint8_t version = 1);
  // A check record over the payload (for a picture frame: over the picture
  // header and data). right false: the stored value is off by one.
  Frame& Check88(Check kind, bool right = true);
  Frame& Check88Value(uint8_t kindByte, uint32_t value);  // a fixed value
  Frame& Rec91();
  Frame& Rec92(uint16_t ext1, uint16_t ext2);
  Frame& RecFF(uint8_t ext1, uint16_t width, uint16_t height, uint8_t rate, uint8_t ext2);
  // n data bytes, the last of which makes the record's byte sum 0 (n >= 1
  // for a right sum); right false: the sum is off by one.
  Frame& Rec72(uint8_t ext1, uint8_t ext2, uint8_t n, bool right = true);
  Frame& Raw(const Bytes& record);  // any bytes into the extension area

  // ---- picture frames (type kAux, sub-type byte 6) ----------------------
  // The payload becomes: [0x88 record when leading88], tag, CRC-32 of data,
  // data length, data.
  Frame& Picture(const std::string& tag4, const Bytes& data);
  Frame& PictureCrcWrong();              // the header's CRC is off by one
  Frame& PictureLengthDelta(int32_t d);  // the stated data length is off by d
  // An 8-byte 0x88 record (check of kind) at the start of the payload, before
  // the picture header.
  Frame& PictureLeading88(Check kind);

  // ---- faults ------------------------------------------------------------
  Frame& BadHeaderSum();              // byte 23 off by one
  Frame& DeclaredLength(uint32_t n);  // frame length at 12 (and in the trailer)
  Frame& ExtensionLength(uint8_t n);  // byte 22, whatever the records hold
  Frame& ClosingMagic(const std::string& four);

  Bytes Build() const;
  // Offsets in the built frame.
  size_t ExtensionSize() const { return m_ext.size(); }
  size_t PayloadOffset() const { return 24 + m_ext.size(); }
  size_t PayloadSize() const;  // the payload bytes (for pictures: with the picture header)

 private:
  Bytes PayloadBytes() const;

  uint8_t m_type, m_subType;
  uint32_t m_sequence = 0;
  uint32_t m_time;
  Bytes m_payload;
  Bytes m_ext;
  struct PendingCheck {
    size_t at;  // offset of the record in m_ext
    Check kind;
    bool right;
  };
  std::vector<PendingCheck> m_checks;
  bool m_picture = false;
  std::string m_tag;
  bool m_pictureCrcRight = true;
  int32_t m_pictureLengthDelta = 0;
  bool m_leading88 = false;
  Check m_leadingKind = Check::None;
  bool m_badSum = false;
  bool m_lengthSet = false;
  uint32_t m_length = 0;
  int m_extLength = -1;
  std::string m_closing = "jxmf";
};

// A small recording: for each of `groups` groups a key frame (704x576, H.264,
// 25 fps, CRC check) followed by `predicted` predicted frames (word-sum check)
// and one audio frame (G.711-style codec 14, rate code 2); sequence numbers
// count up from 1 over the video frames, seconds advance per group.
Bytes Recording(int groups, int predicted = 3, size_t payload = 600);

// Feeds the bytes straight to a JXMF demuxer (no format detection, so even
// pieces of 1 byte work from the start) at a chunk plan and takes every frame
// in arrival order after each piece, with its bytes copied. wholeFile: the
// bytes go in one ParseAll, as FSX_ParseFile gives them.
std::vector<fsxtest::Frame> FeedDemuxer(const Bytes& bytes, const ChunkPlan& plan, uint32_t capacity = 0x180000,
                                        bool wholeFile = false);

}  // namespace fsxtest::jxmf
