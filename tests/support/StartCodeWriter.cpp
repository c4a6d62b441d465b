/*
 * Writes frames into one buffer, each opened by Begin, which notes the start offset and puts down
 * the start code. The frame's own method then adds its header fields in byte order and the payload
 * last. Raw notes an offset too but adds no header, so At and LengthOf count its pieces along with
 * the frames.
 */
#include "support/StartCodeWriter.h"

namespace fsxtest {

// Fields are masked, not checked, so years outside 2000 to 2063 wrap. 2024-05-01 10:00:03 packs to
// 0x6142A003.
uint32_t PackDate(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<uint32_t>(second & 0x3F) | static_cast<uint32_t>(minute & 0x3F) << 6 |
         static_cast<uint32_t>(hour & 0x1F) << 12 | static_cast<uint32_t>(day & 0x1F) << 17 |
         static_cast<uint32_t>(month & 0x0F) << 22 | static_cast<uint32_t>((year - 2000) & 0x3F) << 26;
}

Bytes PayloadBytes(size_t n, uint32_t seed) {
  Bytes out(n);
  uint32_t x = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < n; ++i) {
    // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same bytes everywhere. The byte
    // is taken from bits 16 to 23, as the low bits repeat after short periods.
    x = x * 1103515245u + 12345u;
    uint8_t b = static_cast<uint8_t>(x >> 16);
    out[i] = b == 0x01 ? 0x00 : b;  // zeros are fine, a 0x01 never follows them
  }
  return out;
}

// Must come before any other byte of the frame, or the noted offset would point behind the frame's
// start.
void StartCodeWriter::Begin(uint8_t code) {
  m_starts.push_back(m_bytes.size());
  m_bytes.insert(m_bytes.end(), {0x00, 0x00, 0x01, code});
}

void StartCodeWriter::Le(uint64_t v, int n) {
  for (int i = 0; i < n; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

StartCodeWriter& StartCodeWriter::Key(uint8_t code, const KeyHeader& h, const Bytes& payload, int64_t declared) {
  Begin(code);
  m_bytes.push_back(h.variant & 0x0F);                                       // 4: codec variant
  // Rate 25 with scan 2 gives 0x19 | 0x40 = 0x59.
  m_bytes.push_back(static_cast<uint8_t>((h.rate & 0x1F) | (h.scan << 5)));  // 5: rate, scan code
  // One byte in units of 8: 704 gives 88. Remainders are lost and the largest size that fits is
  // 2040.
  m_bytes.push_back(static_cast<uint8_t>(h.width / 8));                      // 6: width / 8
  m_bytes.push_back(static_cast<uint8_t>(h.height / 8));                     // 7: height / 8
  Le(h.date, 4);                                                             // 8-11: date-time
  Le(declared < 0 ? payload.size() : static_cast<uint64_t>(declared), 3);    // 12-14: payload length
  m_bytes.push_back(h.byte15);                                               // 15
  Append(payload);
  return *this;
}

StartCodeWriter& StartCodeWriter::Predicted(uint8_t code, const Bytes& payload, int64_t declared, uint8_t byte7) {
  Begin(code);
  Le(declared < 0 ? payload.size() : static_cast<uint64_t>(declared), 3);  // 4-6: payload length
  m_bytes.push_back(byte7);
  Append(payload);
  return *this;
}

StartCodeWriter& StartCodeWriter::Audio(uint8_t codec, uint8_t rateCode, const Bytes& payload, int64_t declared) {
  Begin(0xF0);
  m_bytes.push_back(codec);                                                // 4: audio codec
  m_bytes.push_back(rateCode);                                             // 5: rate code
  Le(declared < 0 ? payload.size() : static_cast<uint64_t>(declared), 2);  // 6-7: payload length
  Append(payload);
  return *this;
}

StartCodeWriter& StartCodeWriter::Aux(const Bytes& payload, uint8_t byte4, int64_t declared) {
  Begin(0xF1);
  m_bytes.push_back(byte4);                                                        // 4: 8
  // The filler runs from 0x25 to 0x2B, so it can't form a start code inside the header.
  for (int i = 5; i < 12; ++i) m_bytes.push_back(static_cast<uint8_t>(0x20 + i));  // 5-11: not read
  Le(declared < 0 ? payload.size() : static_cast<uint64_t>(declared), 4);          // 12-15: payload length
  Append(payload);
  return *this;
}

StartCodeWriter& StartCodeWriter::Raw(const Bytes& bytes) {
  m_starts.push_back(m_bytes.size());
  Append(bytes);
  return *this;
}

// A piece ends where the next begins, and the last one at the end of the buffer, so the length
// includes the header. An index past the last piece throws std::out_of_range from at().
size_t StartCodeWriter::LengthOf(size_t i) const {
  return (i + 1 < m_starts.size() ? m_starts[i + 1] : m_bytes.size()) - m_starts.at(i);
}

}  // namespace fsxtest
