/*
 * Appends blocks, audio frames and raw pieces to one growing byte buffer, noting the start of each
 * so a test can find it again. Video cuts a longer stream into pieces and passes each to Block,
 * which has Padded bring it to the fixed payload size.
 */
#include "support/BlockWriter.h"

#include <algorithm>

namespace fsxtest {

void BlockWriter::Le(uint64_t v, int n) {
  for (int i = 0; i < n; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Bytes BlockWriter::Padded(const Bytes& payload, uint8_t pad) {
  Bytes out(payload.begin(), payload.begin() + static_cast<long>(std::min(payload.size(), kPayload)));
  out.resize(kPayload, pad);
  return out;
}

BlockWriter& BlockWriter::Block(uint32_t number, const Bytes& payload, const BlockHeader& h, uint8_t pad) {
  m_starts.push_back(m_bytes.size());
  m_bytes.insert(m_bytes.end(), {0x00, 0x00, 0x01, 0xF2});
  m_bytes.push_back(h.byte4);                                                   // 4
  m_bytes.push_back(static_cast<uint8_t>((h.rate << 3) | (h.lowBits & 0x07)));  // 5: rate
  // Sizes are kept in units of 16 and masked to their field: 352x288 gives 22 << 3 | 18 << 9 =
  // 0x24B0, stored as B0 24.
  const uint32_t size =
      (uint32_t{h.width} / 16 & 0x3F) << 3 | (uint32_t{h.height} / 16 & 0x7F) << 9 | (h.lowBits & 0x07);
  Le(size, 2);    // 6-7: picture size
  Le(h.time, 4);  // 8-11: recording time
  Le(number, 4);  // 12-15: block number
  const Bytes p = Padded(payload, pad);
  m_bytes.insert(m_bytes.end(), p.begin(), p.end());
  return *this;
}

uint32_t BlockWriter::Video(const Bytes& stream, uint32_t first, const BlockHeader& h) {
  uint32_t number = first;
  // 2500 bytes from number 7 make blocks 7, 8 and 9 and answer 10; an empty stream writes nothing
  // and answers 'first'.
  for (size_t at = 0; at < stream.size(); at += kPayload) {
    const size_t n = std::min(kPayload, stream.size() - at);
    Block(number++, Bytes(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n)), h);
  }
  return number;
}

BlockWriter& BlockWriter::Audio(uint8_t codec, uint8_t rateCode, const Bytes& payload, int64_t declared) {
  m_starts.push_back(m_bytes.size());
  m_bytes.insert(m_bytes.end(), {0x00, 0x00, 0x01, 0xF0, codec, rateCode});
  // A declared length of 0 or more is written even when it differs from the payload, whose bytes
  // are appended in full either way.
  Le(declared < 0 ? payload.size() : static_cast<uint64_t>(declared), 2);
  m_bytes.insert(m_bytes.end(), {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
  m_bytes.insert(m_bytes.end(), payload.begin(), payload.end());
  return *this;
}

BlockWriter& BlockWriter::Raw(const Bytes& bytes) {
  m_starts.push_back(m_bytes.size());
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  return *this;
}

}  // namespace fsxtest
