// The parts of os::File that the C library gives every platform alike; the
// 64-bit seek, tell and size are in the platform units.
#include <cstdio>

#include "base/Platform.h"

namespace fsx::os {

bool File::Open(const char* name, bool unbuffered) {
  Close();
  if (!name) return false;
  FILE* f = std::fopen(name, "rb");
  if (!f) return false;
  if (unbuffered) std::setvbuf(f, nullptr, _IONBF, 0);
  m_f = f;
  return true;
}

void File::Close() {
  if (m_f) std::fclose(static_cast<FILE*>(m_f));
  m_f = nullptr;
}

size_t File::Read(void* dst, size_t n) {
  if (!m_f || n == 0) return 0;
  return std::fread(dst, 1, n, static_cast<FILE*>(m_f));
}

size_t File::ReadAt(uint64_t offset, void* dst, size_t n) {
  if (!Seek(offset)) return 0;
  return Read(dst, n);
}

bool File::Error() const { return m_f && std::ferror(static_cast<FILE*>(m_f)); }

}  // namespace fsx::os
