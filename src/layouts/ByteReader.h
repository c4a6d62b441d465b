// A read-only view of the bytes at hand whose reads cannot leave them: a
// value that does not lie wholly inside the view reads as 0, as a field of
// a header cut short. Header code therefore stays straight-line: it tests
// Has() where a missing field changes what it does, and otherwise reads.
// Offsets count from the view's first byte; integers are little-endian
// except the big-endian Be32 (sync marks and start codes, first byte most
// significant). Bits inside the bytes: BitReader.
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

  constexpr uint8_t U8(size_t at) const { return at < m_size ? m_data[at] : 0; }
  constexpr uint16_t Le16(size_t at) const { return Has(at, 2) ? LoadLe16(m_data + at) : 0; }
  constexpr uint32_t Le24(size_t at) const { return Has(at, 3) ? LoadLe24(m_data + at) : 0; }
  constexpr uint32_t Le32(size_t at) const { return Has(at, 4) ? LoadLe32(m_data + at) : 0; }
  constexpr uint32_t Be32(size_t at) const { return Has(at, 4) ? LoadBe32(m_data + at) : 0; }

  // The byte at offset at, or the end of the view when at lies beyond it:
  // for pointing a record at bytes the view vouched for with Has().
  constexpr const uint8_t* At(size_t at) const { return m_data + (at < m_size ? at : m_size); }

 private:
  const uint8_t* m_data = nullptr;
  size_t m_size = 0;
};

}  // namespace fsx
