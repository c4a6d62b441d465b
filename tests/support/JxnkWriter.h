// Writes JXNK streams ("JXNK" video frames and 00 00 01 F0 audio frames)
// field by field, and the MPEG-4 headers a video payload may open with, for
// tests.
#pragma once

#include <cstdint>
#include <vector>

#include "support/Chunking.h"

namespace fsxtest {

class JxnkWriter {
 public:
  static constexpr int64_t kRealLength = -1;
  // "JXNK", 4-7 the payload length (declared, or the real one).
  JxnkWriter& Video(const Bytes& payload, int64_t declared = kRealLength);
  // 00 00 01 F0, 4 codec, 5 rate code, 6-7 the payload length.
  JxnkWriter& Audio(uint8_t codec, uint8_t rateCode, const Bytes& payload, int64_t declared = kRealLength);
  JxnkWriter& Raw(const Bytes& bytes);

  const Bytes& bytes() const { return m_bytes; }
  size_t size() const { return m_bytes.size(); }
  size_t At(size_t i) const { return m_starts.at(i); }

 private:
  void Le(uint64_t v, int n);
  Bytes m_bytes;
  std::vector<size_t> m_starts;
};

// MPEG-4 video headers for payloads, each a start code 00 00 01 xx and the
// bytes behind it.
namespace mpeg4 {
Bytes VisualObject();  // 00 00 01 00
// 00 00 01 20 with kind byte 1 = kind and bytes 5..8 as given.
Bytes ObjectLayer(uint8_t kind, uint8_t b5, uint8_t b6, uint8_t b7, uint8_t b8);
Bytes GroupOfVops(int hour, int minute, int second);  // 00 00 01 B3, time code
Bytes UserData(uint8_t rate);                         // 00 00 01 B2, the rate in its seventh byte
Bytes Vop(size_t bodyBytes = 8);                      // 00 00 01 B6 and a body without start codes (a sprite picture)
// The same with the coding type in the body's first two bits: 0 intra, 1
// predicted, 2 bidirectional, 3 sprite.
Bytes Vop(size_t bodyBytes, uint8_t codingType);
// A 28-byte header group: visual object sequence, visual object, video
// object and a video object layer of 352x288.
Bytes HeaderGroup();
}  // namespace mpeg4

Bytes Concat(std::initializer_list<Bytes> parts);

}  // namespace fsxtest
