/*
 * Appends pack headers, PES packets and loose bytes to one buffer in call order. Pes works out the
 * PTS bytes and both length fields, then hands them to PesRaw, which writes what it is given
 * without comparing it with the bytes that follow.
 */
#include "support/PsWriter.h"

namespace fsxtest {

PsWriter& PsWriter::Pack(bool systemHeader) {
  // SCR 0, mux rate 25200, no stuffing.
  static const uint8_t pack[] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
  m_bytes.insert(m_bytes.end(), pack, pack + sizeof pack);
  if (systemHeader) {
    // The length field 00 09 counts the bytes behind it: 15 in all less the first 6.
    static const uint8_t sys[] = {0x00, 0x00, 0x01, 0xBB, 0x00, 0x09, 0x80, 0xC4,
                                  0xE1, 0x04, 0xE1, 0xFF, 0xE0, 0xE0, 0xE8};
    m_bytes.insert(m_bytes.end(), sys, sys + sizeof sys);
  }
  return *this;
}

PsWriter& PsWriter::Pes(uint8_t streamId, const Bytes& payload, std::optional<uint32_t> pts, uint8_t headerExtra) {
  Bytes rest;
  if (pts) {
    // The PTS is spread over five bytes as 3, 8, 7, 8 and 7 bits, with a marker bit 1 ending the
    // first, third and fifth. 90000 becomes 21 00 05 BF 21.
    const uint64_t v = *pts;
    rest.push_back(static_cast<uint8_t>(0x21 | ((v >> 29) & 0x0E)));
    rest.push_back(static_cast<uint8_t>(v >> 22));
    rest.push_back(static_cast<uint8_t>(((v >> 14) & 0xFE) | 1));
    rest.push_back(static_cast<uint8_t>(v >> 7));
    rest.push_back(static_cast<uint8_t>(((v << 1) & 0xFE) | 1));
  }
  for (uint8_t i = 0; i < headerExtra; ++i) rest.push_back(0xFF);
  // Taken before the payload goes in, as it counts only PTS and stuffing: a PTS and 2 extra bytes
  // give 7.
  const uint8_t hdl = static_cast<uint8_t>(rest.size());
  rest.insert(rest.end(), payload.begin(), payload.end());
  // The 3 covers the two flag bytes and the header length byte, so 100 payload bytes behind a PTS
  // give 108.
  return PesRaw(streamId, static_cast<uint16_t>(3 + rest.size()), pts ? 0x80 : 0x00, hdl, rest);
}

PsWriter& PsWriter::PesRaw(uint8_t streamId, uint16_t packetLength, uint8_t flags2, uint8_t headerDataLength,
                           const Bytes& rest) {
  const uint8_t head[] = {0x00,
                          0x00,
                          0x01,
                          streamId,
                          static_cast<uint8_t>(packetLength >> 8),
                          static_cast<uint8_t>(packetLength),
                          0x80,
                          flags2,
                          headerDataLength};
  m_bytes.insert(m_bytes.end(), head, head + sizeof head);
  m_bytes.insert(m_bytes.end(), rest.begin(), rest.end());
  return *this;
}

PsWriter& PsWriter::Raw(const Bytes& bytes) {
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  return *this;
}

PsWriter::Bytes PsWriter::Filler(size_t n, uint8_t seed) {
  Bytes out(n);
  // The same seed gives the same bytes on every run. Seed 0 starts from x = 1, and its first byte
  // is 0x51.
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    out[i] = static_cast<uint8_t>(0x10 + (x >> 24) % 0xE0);  // never 0 or 1
  }
  return out;
}

}  // namespace fsxtest
