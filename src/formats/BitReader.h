// A big-endian bit reader over a byte buffer that cannot leave the buffer:
// bits past the end read as zero and set a sticky overread flag, so header
// code stays straight-line and tests ok() once after a block of fields.
//
// In the RBSP mode (H.264 NAL unit payloads) the reader drops every
// emulation-prevention byte as it passes it: a 03 that follows two 00 bytes
// is not part of the bit string. Positions (BitsConsumed) count bits of the
// bit string the caller sees; BytePosition tells where the reader stands in
// the buffer itself, emulation-prevention bytes included.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace fsx {

class BitReader {
 public:
  enum class Mode : uint8_t { Plain, Rbsp };

  BitReader(const uint8_t* data, size_t size, Mode mode = Mode::Plain)
      : m_data(data), m_size(data ? size : 0), m_rbsp(mode == Mode::Rbsp) {
    SkipEmulationByte();
  }

  // Reads n bits (0 to 32) as an unsigned number, first bit most significant.
  uint32_t Bits(unsigned n) {
    uint32_t value = 0;
    while (n > 0) {
      if (m_byte >= m_size) {
        // Everything from here on reads as zero.
        m_overread = true;
        value = n >= 32 ? 0 : value << n;
        m_consumed += n;
        return value;
      }
      const unsigned avail = 8 - m_bit;
      const unsigned take = n < avail ? n : avail;
      const unsigned cur = m_data[m_byte];
      const uint32_t piece = (cur >> (avail - take)) & ((1u << take) - 1);
      value = (value << take) | piece;
      Advance(take);
      n -= take;
    }
    return value;
  }

  bool Bit() { return Bits(1) != 0; }

  // The next n bits (0 to 32) without moving.
  uint32_t Peek(unsigned n) const {
    BitReader copy = *this;
    return copy.Bits(n);
  }

  // Skips n bits for any n.
  void Skip(uint64_t n) {
    if (!m_rbsp && m_bit == 0 && n >= 8) {
      // Whole bytes at once: without emulation bytes there is nothing to
      // look at on the way.
      const uint64_t whole = std::min<uint64_t>(n / 8, m_size - m_byte);
      m_byte += static_cast<size_t>(whole);
      m_consumed += 8 * whole;
      n -= 8 * whole;
    }
    while (n > 0 && m_byte < m_size) {
      if (m_bit == 0 && n >= 8) {
        Advance(8);
        n -= 8;
      } else {
        const unsigned avail = 8 - m_bit;
        const unsigned take = n < avail ? static_cast<unsigned>(n) : avail;
        Advance(take);
        n -= take;
      }
    }
    if (n > 0) {
      m_overread = true;
      m_consumed += n;
    }
  }

  // Skips 0 to 7 bits to the next byte boundary.
  void Align() {
    if (m_bit != 0) Skip(8 - m_bit);
  }

  // Unsigned Exp-Golomb code. A code with 32 or more leading zero bits
  // cannot be represented: it reads as UINT32_MAX and marks the reader bad.
  uint32_t Ue() {
    const uint32_t top = Peek(32);
    if (top != 0) {
      const unsigned zeros = static_cast<unsigned>(std::countl_zero(top));
      if (zeros < 16) {
        // The whole code word (2 * zeros + 1 bits) lies in the peeked bits.
        const unsigned length = 2 * zeros + 1;
        Skip(length);
        return (top >> (32 - length)) - 1;
      }
      Skip(zeros + 1);
      const uint32_t rest = Bits(zeros);
      return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + rest);
    }
    // 32 zero bits: no value this reader can represent.
    Skip(32);
    m_invalid = true;
    return UINT32_MAX;
  }

  // Signed Exp-Golomb code: code numbers 0, 1, 2, 3, 4 ... map to
  // 0, 1, -1, 2, -2 ...
  int32_t Se() {
    const uint32_t k = Ue();
    if (k & 1) return static_cast<int32_t>((uint64_t{k} + 1) / 2);
    return -static_cast<int32_t>(k / 2);
  }

  // Bits of the bit string consumed so far (past the end included).
  uint64_t BitsConsumed() const { return m_consumed; }
  // Index in the buffer of the byte holding the next bit (may be at or past
  // the end).
  size_t BytePosition() const { return m_byte; }
  bool ByteAligned() const { return m_bit == 0; }
  // True once the reader stands at or past the end of the buffer.
  bool AtEnd() const { return m_byte >= m_size; }

  // True while no bit was read past the end and no code was out of range.
  bool ok() const { return !m_overread && !m_invalid; }
  bool Overread() const { return m_overread; }
  // For callers that find a field out of range: ok() is false from now on.
  void MarkInvalid() { m_invalid = true; }

 private:
  // Moves n bits forward inside the current byte (n <= 8 - m_bit).
  void Advance(unsigned n) {
    m_consumed += n;
    m_bit += n;
    if (m_bit < 8) return;
    m_bit = 0;
    m_zeros = m_data[m_byte] == 0 ? m_zeros + 1 : 0;
    ++m_byte;
    SkipEmulationByte();
  }

  // In RBSP mode, steps over a 03 that follows two 00 bytes.
  void SkipEmulationByte() {
    if (m_rbsp && m_zeros >= 2 && m_byte < m_size && m_data[m_byte] == 0x03) {
      ++m_byte;
      m_zeros = 0;
    }
  }

  const uint8_t* m_data;
  size_t m_size;
  size_t m_byte = 0;     // index of the byte holding the next bit
  unsigned m_bit = 0;    // bits of that byte already consumed (0 to 7)
  unsigned m_zeros = 0;  // 00 bytes passed in a row (RBSP mode)
  uint64_t m_consumed = 0;
  bool m_rbsp;
  bool m_overread = false;
  bool m_invalid = false;
};

}  // namespace fsx
