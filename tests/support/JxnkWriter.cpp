/*
 * Appends framed pieces to one growing byte buffer and notes the offset where each begins, so a
 * test can look a piece up later by its order. The appending calls return the writer for chaining.
 * The mpeg4 functions keep no state: they return separate byte vectors, which Concat can join into
 * one payload for Video.
 */
#include "support/JxnkWriter.h"

#include <algorithm>

#include "support/StartCodeWriter.h"

namespace fsxtest {

// Low byte first. Bits above the n bytes are dropped, so 65537 with n = 2 gives 01 00.
void JxnkWriter::Le(uint64_t v, int n) {
  for (int i = 0; i < n; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A declared value of 0 or more goes into the length field alone. The whole payload is still
// written, so the two can disagree.
JxnkWriter& JxnkWriter::Video(const Bytes& payload, int64_t declared) {
  m_starts.push_back(m_bytes.size());
  m_bytes.insert(m_bytes.end(), {'J', 'X', 'N', 'K'});
  Le(declared < 0 ? payload.size() : static_cast<uint64_t>(declared), 4);
  m_bytes.insert(m_bytes.end(), payload.begin(), payload.end());
  return *this;
}

JxnkWriter& JxnkWriter::Audio(uint8_t codec, uint8_t rateCode, const Bytes& payload, int64_t declared) {
  m_starts.push_back(m_bytes.size());
  m_bytes.insert(m_bytes.end(), {0x00, 0x00, 0x01, 0xF0, codec, rateCode});
  Le(declared < 0 ? payload.size() : static_cast<uint64_t>(declared), 2);
  m_bytes.insert(m_bytes.end(), payload.begin(), payload.end());
  return *this;
}

JxnkWriter& JxnkWriter::Raw(const Bytes& bytes) {
  m_starts.push_back(m_bytes.size());
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  return *this;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

namespace mpeg4 {

Bytes VisualObject() { return {0x00, 0x00, 0x01, 0x00, 0x08, 0x40}; }

Bytes ObjectLayer(uint8_t kind, uint8_t b5, uint8_t b6, uint8_t b7, uint8_t b8) {
  return {0x00, 0x00, 0x01, 0x20, 0x11, kind, 0x22, 0x33, 0x44, b5, b6, b7, b8, 0x55};
}

Bytes GroupOfVops(int hour, int minute, int second) {
  // time code: hours 5, minutes 6, marker 1, seconds 6; closed, broken link.
  const uint32_t code = static_cast<uint32_t>(hour & 0x1F) << 13 | static_cast<uint32_t>(minute & 0x3F) << 7 | 1u << 6 |
                        static_cast<uint32_t>(second & 0x3F);
  // 10:00:05 gives code 0x14045 and bits 0x501140, so the last three bytes are 50 11 40 with both
  // flags 0.
  const uint32_t bits = code << 6;  // 18 bits, then 2 flag bits and padding in 24
  return {0x00,
          0x00,
          0x01,
          0xB3,
          static_cast<uint8_t>(bits >> 16),
          static_cast<uint8_t>(bits >> 8),
          static_cast<uint8_t>(bits)};
}

Bytes UserData(uint8_t rate) { return {0x00, 0x00, 0x01, 0xB2, 'u', 's', 'e', 'r', 'd', 't', rate, 'x'}; }

Bytes Vop(size_t bodyBytes) { return Concat({{0x00, 0x00, 0x01, 0xB6}, PayloadBytes(bodyBytes, 77)}); }

Bytes Vop(size_t bodyBytes, uint8_t codingType) {
  // The coding type sits in v[4], the first body byte, so an empty body is raised to one byte to
  // make that index valid.
  Bytes v = Vop(std::max<size_t>(bodyBytes, 1));
  v[4] = static_cast<uint8_t>((codingType & 3) << 6 | (v[4] & 0x3F));
  return v;
}

Bytes HeaderGroup() {
  return {0x00, 0x00, 0x01, 0xB0, 0xF5, 0x00, 0x00, 0x01, 0xB5, 0x09, 0x00, 0x00, 0x01, 0x00,
          0x00, 0x00, 0x01, 0x20, 0x00, 0x86, 0xC4, 0x00, 0x67, 0x0C, 0x58, 0x10, 0x78, 0x51};
}

}  // namespace mpeg4

}  // namespace fsxtest
