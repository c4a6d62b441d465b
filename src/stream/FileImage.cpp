#include "stream/FileImage.h"

#include <new>

#include "base/Platform.h"

namespace fsx {

void FileImage::Release() {
  m_data.reset();
  m_capacity = 0;
  m_size = 0;
}

int FileImage::Load(const char* name) {
  m_size = 0;
  os::File file;
  if (!file.Open(name)) {
    Release();
    return -13;
  }
  const uint64_t size = file.Size();
  // A copy larger than half the machine's memory would push the host out
  // of memory (the system may promise memory it cannot give when the pages
  // are touched): refused like a file that cannot be mapped.
  const uint64_t memory = os::PhysicalMemory();
  if (size == 0 || size == UINT64_MAX || size > SIZE_MAX || (memory && size > memory / 2)) {
    Release();
    return -12;
  }
  const size_t n = static_cast<size_t>(size);
  // The memory of the last copy serves again when the file fits in it and
  // fills at least half of it.
  if (n > m_capacity || n < m_capacity / 2) {
    Release();
    m_data.reset(new (std::nothrow) uint8_t[n]);
    if (!m_data) return -12;
    m_capacity = n;
    os::AdviseLargePages(m_data.get(), n);
  }
  // A read ends early only at the end of the file (it shrank) or at a read
  // error: what was read is the file as far as it could be read.
  m_size = file.ReadAt(0, m_data.get(), n);
  return m_size ? 0 : -12;
}

}  // namespace fsx
