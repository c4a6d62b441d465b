// A read-only view of bytes read from a file. Every read is checked against
// the bytes actually present: reads past the end answer 0, so header fields
// of a window cut short by the end of the file can never overrun it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fsx {

class ByteWindow {
 public:
  ByteWindow(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  size_t Size() const { return m_size; }
  // Whether n bytes are present from offset at.
  bool Has(size_t at, size_t n) const { return at <= m_size && m_size - at >= n; }
  uint8_t U8(size_t at) const { return at < m_size ? m_data[at] : 0; }
  uint16_t Le16(size_t at) const {
    if (!Has(at, 2)) return 0;
    return static_cast<uint16_t>(m_data[at] | (m_data[at + 1] << 8));
  }
  uint32_t Le32(size_t at) const {
    if (!Has(at, 4)) return 0;
    return uint32_t{m_data[at]} | (uint32_t{m_data[at + 1]} << 8) | (uint32_t{m_data[at + 2]} << 16) |
           (uint32_t{m_data[at + 3]} << 24);
  }
  // The 4 bytes at offset at, first byte most significant (as sync marks are
  // written); 0 when fewer than 4 bytes are present.
  uint32_t Be32(size_t at) const {
    if (!Has(at, 4)) return 0;
    return (uint32_t{m_data[at]} << 24) | (uint32_t{m_data[at + 1]} << 16) | (uint32_t{m_data[at + 2]} << 8) |
           uint32_t{m_data[at + 3]};
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
};

}  // namespace fsx
