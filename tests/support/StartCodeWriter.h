// Writes start-code frame streams (00 00 01 F0, F1, FA to FE) field by
// field, for tests.
#pragma once

#include <cstdint>
#include <vector>

#include "support/Chunking.h"

namespace fsxtest {

// The packed date-time of start-code and JXMF headers: second, minute, hour,
// day, month, year - 2000 in 6, 6, 5, 5, 4, 6 bits from bit 0.
uint32_t PackDate(int year, int month, int day, int hour, int minute, int second);

// n bytes that hold no 00 00 01 (so no start code of any format), varied by seed.
Bytes PayloadBytes(size_t n, uint32_t seed = 1);

// The 16-bit header fields of a key frame (start codes FB, FD, FE).
struct KeyHeader {
  uint8_t variant = 0;  // byte 4, low 4 bits
  uint8_t rate = 25;    // byte 5, bits 0-4
  uint8_t scan = 0;     // byte 5, bits 5-7
  uint16_t width = 704;
  uint16_t height = 576;
  uint32_t date = 0;   // packed date-time
  uint8_t byte15 = 0;  // not read by the demuxer
};

// No override: the header states the payload's real length.
constexpr int64_t kRealLength = -1;

class StartCodeWriter {
 public:
  // Each call appends one frame (or raw bytes) and records where it starts.
  StartCodeWriter& Key(uint8_t code, const KeyHeader& h, const Bytes& payload, int64_t declared = kRealLength);
  StartCodeWriter& Key(uint8_t code, const Bytes& payload) { return Key(code, KeyHeader{}, payload); }
  // FA or FC: bytes 4-6 the payload length, byte 7 as given.
  StartCodeWriter& Predicted(uint8_t code, const Bytes& payload, int64_t declared = kRealLength, uint8_t byte7 = 0);
  StartCodeWriter& Audio(uint8_t codec, uint8_t rateCode, const Bytes& payload, int64_t declared = kRealLength);
  // F1 with byte 4 as given (8 in a well-formed frame), bytes 12-15 the length.
  StartCodeWriter& Aux(const Bytes& payload, uint8_t byte4 = 8, int64_t declared = kRealLength);
  StartCodeWriter& Raw(const Bytes& bytes);

  const Bytes& bytes() const { return m_bytes; }
  size_t size() const { return m_bytes.size(); }
  // Offset of the i-th appended piece.
  size_t At(size_t i) const { return m_starts.at(i); }
  // Length of the i-th appended piece.
  size_t LengthOf(size_t i) const;

 private:
  void Begin(uint8_t code);
  void Le(uint64_t v, int n);
  void Append(const Bytes& b) { m_bytes.insert(m_bytes.end(), b.begin(), b.end()); }

  Bytes m_bytes;
  std::vector<size_t> m_starts;
};

}  // namespace fsxtest
