// A read-only view of the bytes at hand whose reads cannot leave them: a
// value that does not lie wholly inside the view reads as 0, as a field of
// a header cut short, and the view remembers it: Ok() stays false from the
// first such read on. Header code therefore stays straight-line: it reads
// its fields and tests Ok() once where a field cut short changes what it
// does (or Has() before it reads). Offsets count from the view's first
// byte; integers are little-endian except the big-endian Be16 and Be32
// (sync marks, start codes and MPEG fields, first byte most significant).
// Bits inside the bytes: BitReader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layouts/ByteLoads.h"

namespace fsx {

class ByteReader {
 public:
  constexpr ByteReader() = default;
  constexpr ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(data ? size : 0) {}

  constexpr size_t Size() const { return m_size; }
  // Whether n bytes are present from offset at.
  constexpr bool Has(size_t at, size_t n) const { return at <= m_size && m_size - at >= n; }

  constexpr uint8_t U8(size_t at) const { return at < m_size ? m_data[at] : Overrun(); }
  constexpr uint16_t Le16(size_t at) const { return Has(at, 2) ? LoadLe16(m_data + at) : Overrun(); }
  constexpr uint32_t Le24(size_t at) const { return Has(at, 3) ? LoadLe24(m_data + at) : Overrun(); }
  constexpr uint32_t Le32(size_t at) const { return Has(at, 4) ? LoadLe32(m_data + at) : Overrun(); }
  constexpr uint16_t Be16(size_t at) const { return Has(at, 2) ? LoadBe16(m_data + at) : Overrun(); }
  constexpr uint32_t Be32(size_t at) const { return Has(at, 4) ? LoadBe32(m_data + at) : Overrun(); }

  // Whether every read so far lay wholly inside the view.
  constexpr bool Ok() const { return !m_overrun; }
  // The bytes from offset at on (none when at lies beyond the end).
  constexpr ByteReader From(size_t at) const { return ByteReader(At(at), at < m_size ? m_size - at : 0); }

  // The byte at offset at, or the end of the view when at lies beyond it:
  // for pointing a record at bytes the view vouched for with Has().
  constexpr const uint8_t* At(size_t at) const { return m_data + (at < m_size ? at : m_size); }

 private:
  constexpr uint8_t Overrun() const {
    m_overrun = true;
    return 0;
  }

  const uint8_t* m_data = nullptr;
  size_t m_size = 0;
  mutable bool m_overrun = false;
};

}  // namespace fsx
