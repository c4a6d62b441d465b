// The parts of os::File that every platform shares: reads made whole from
// the system's reads, and the test seam they pass; opening, the system's
// read and the size are in the platform units.
#include <atomic>
#include <climits>

#include "base/Platform.h"

namespace fsx::os {

namespace {

std::atomic<ReadHook> g_hook{nullptr};

// The largest count handed to one read of the system (a Windows read takes
// a 32-bit count).
constexpr size_t kLargestRead = size_t{1} << 30;

}  // namespace

void SetReadHook(ReadHook hook) { g_hook.store(hook, std::memory_order_release); }

size_t File::Read(void* dst, size_t n) {
  if (!IsOpen()) return 0;
  auto* out = static_cast<uint8_t*>(dst);
  size_t done = 0;
  while (done < n) {
    size_t ask = n - done < kLargestRead ? n - done : kLargestRead;
    if (const ReadHook hook = g_hook.load(std::memory_order_acquire)) {
      const size_t allowed = hook(m_pos, ask);
      if (allowed > 0 && allowed < ask) ask = allowed;
    }
    const int64_t got = ReadOnce(m_pos, out + done, ask);
    if (got < 0) {
      m_error = true;
      break;
    }
    if (got == 0) break;  // the end of the file
    done += static_cast<size_t>(got);
    m_pos += static_cast<uint64_t>(got);
  }
  return done;
}

size_t File::ReadAt(uint64_t offset, void* dst, size_t n) {
  if (!Seek(offset)) return 0;
  return Read(dst, n);
}

bool File::Seek(uint64_t offset) {
  if (!IsOpen() || offset > static_cast<uint64_t>(INT64_MAX)) return false;
  m_pos = offset;
  return true;
}

}  // namespace fsx::os
