// Writes a big-endian bit string field by field (fixed-width fields and
// Exp-Golomb codes), for building H.264 and MPEG-4 Part 2 header fixtures in
// code, and escapes an H.264 RBSP into a NAL unit payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace fsxtest {

using Bytes = std::vector<uint8_t>;

class BitWriter {
 public:
  // n bits (0 to 64) of value, most significant first.
  BitWriter& u(unsigned n, uint64_t value) {
    for (unsigned i = n; i > 0; --i) Put((value >> (i - 1)) & 1);
    return *this;
  }
  BitWriter& flag(bool set) { return u(1, set ? 1 : 0); }
  // Unsigned Exp-Golomb: z zeros, then value + 1 in z + 1 bits.
  BitWriter& ue(uint64_t value) {
    const uint64_t v = value + 1;
    unsigned bits = 0;
    while ((v >> bits) > 1) ++bits;
    u(bits, 0);
    return u(bits + 1, v);
  }
  // Signed Exp-Golomb: 0, 1, -1, 2, -2 ... as code numbers 0, 1, 2, 3, 4 ...
  BitWriter& se(int64_t value) { return ue(value > 0 ? uint64_t(value) * 2 - 1 : uint64_t(-value) * 2); }
  // Whole bytes, from the current (byte-aligned or not) position.
  BitWriter& bytes(std::initializer_list<uint8_t> list) {
    for (uint8_t b : list) u(8, b);
    return *this;
  }
  BitWriter& bytes(const Bytes& list) {
    for (uint8_t b : list) u(8, b);
    return *this;
  }
  // H.264 rbsp_trailing_bits: a 1 bit, then zeros to the byte boundary.
  BitWriter& rbspTrailing() {
    Put(1);
    while (m_bits % 8) Put(0);
    return *this;
  }
  // MPEG-4 next_start_code stuffing: a 0 bit, then 1 bits to the boundary.
  BitWriter& mpeg4Stuffing() {
    Put(0);
    while (m_bits % 8) Put(1);
    return *this;
  }
  // Zero bits to the byte boundary.
  BitWriter& align() {
    while (m_bits % 8) Put(0);
    return *this;
  }

  size_t bits() const { return m_bits; }
  // The bytes written so far, the last one padded with zero bits.
  const Bytes& data() const { return m_data; }

 private:
  void Put(uint64_t bit) {
    if (m_bits % 8 == 0) m_data.push_back(0);
    if (bit) m_data.back() |= uint8_t(0x80u >> (m_bits % 8));
    ++m_bits;
  }

  Bytes m_data;
  size_t m_bits = 0;
};

// An RBSP as it travels in a NAL unit: a 03 inserted after every two 00
// bytes that are followed by a byte of 00 to 03, and after a final 00 00.
inline Bytes EscapeRbsp(const Bytes& rbsp) {
  Bytes out;
  unsigned zeros = 0;
  for (uint8_t b : rbsp) {
    if (zeros >= 2 && b <= 3) {
      out.push_back(0x03);
      zeros = 0;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  if (zeros >= 2) out.push_back(0x03);
  return out;
}

}  // namespace fsxtest
