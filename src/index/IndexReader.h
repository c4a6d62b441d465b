// Reads a file for an index walk through a window of bytes: the bytes at a
// position come from the window when it holds them, otherwise one seek and
// one read refill it from that position. Walks that step one byte at a time
// over junk therefore cost one read per window, not one per byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Platform.h"
#include "layouts/ByteReader.h"

namespace fsx {

class IndexReader {
 public:
  static constexpr size_t kWindow = 16384;

  explicit IndexReader(os::File& file) : m_file(file) {}
  IndexReader(const IndexReader&) = delete;
  IndexReader& operator=(const IndexReader&) = delete;

  // The bytes from pos on, at most n (n <= kWindow): fewer at the end of the
  // file, none past it. The view stays valid until the next call. False on a
  // failed seek or a read error.
  bool At(uint64_t pos, size_t n, ByteReader* out) {
    if (n > kWindow) n = kWindow;
    if (pos < m_base || pos - m_base > m_have || m_have - (pos - m_base) < n) {
      // The window does not hold all n bytes: refill it from pos (also when
      // the file ends earlier, so a short answer is the file's own end).
      if (!m_file.Seek(pos)) return false;
      m_base = pos;
      m_have = m_file.Read(m_buffer, kWindow);
      if (m_have == 0 && m_file.Error()) return false;
    }
    const size_t at = static_cast<size_t>(pos - m_base);
    const size_t left = m_have - at;
    *out = ByteReader(m_buffer + at, left < n ? left : n);
    return true;
  }

 private:
  os::File& m_file;
  uint64_t m_base = 0;
  size_t m_have = 0;
  uint8_t m_buffer[kWindow];
};

}  // namespace fsx
