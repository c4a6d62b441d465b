/*
 * Gives bytes held in memory a file name that a parser can open. The constructor prefers a Linux
 * memory file, reached through /proc/self/fd, and otherwise creates an empty file in the temporary
 * directory. Fill replaces the whole content and can be called again. An empty m_name marks
 * failure; m_fd is set only for the memory file and m_remove only for the one on disk.
 */
#include "hosts/core/Scratch.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace hosts {

namespace {

#ifdef _WIN32
int WriteOutput(int fd, const void* from, size_t n) {
  // _write takes an unsigned count and answers an int, so large buffers go out in pieces;
  // WriteFully loops over them.
  return _write(fd, from, static_cast<unsigned>(std::min<size_t>(n, 1u << 30)));
}
void CloseFile(int fd) { _close(fd); }
int ProcessId() { return _getpid(); }
int CreateScratch(const char* path) {
  return _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
int OpenForWriting(const char* path) { return _open(path, _O_WRONLY | _O_TRUNC | _O_BINARY | _O_NOINHERIT); }
#else
ssize_t WriteOutput(int fd, const void* from, size_t n) { return write(fd, from, n); }
void CloseFile(int fd) { close(fd); }
int ProcessId() { return static_cast<int>(getpid()); }
// O_EXCL makes an existing name fail with EEXIST instead of being reused, and 0600 keeps the file
// to its owner.
int CreateScratch(const char* path) { return open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); }
int OpenForWriting(const char* path) { return open(path, O_WRONLY | O_TRUNC | O_CLOEXEC); }
#endif

bool WriteFully(int fd, const uint8_t* from, size_t n) {
  while (n) {
    auto r = WriteOutput(fd, from, n);
    if (r < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure, or the loop could spin forever.
    if (r <= 0) return false;
    from += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

}  // namespace

Scratch::Scratch() {
#if defined(__linux__) && defined(MFD_CLOEXEC)
  m_fd = memfd_create("framesift-end", MFD_CLOEXEC);
  if (m_fd >= 0) {
    m_name = "/proc/self/fd/" + std::to_string(m_fd);
    // Where /proc is not mounted the name leads nowhere, so the memory file is given up for one on
    // disk.
    if (access(m_name.c_str(), R_OK) == 0) return;
    close(m_fd);
    m_fd = -1;
    m_name.clear();
  }
#endif
  // Shared by all objects of the process and atomic, so that threads get different names; the
  // process id separates processes.
  static std::atomic<unsigned> serial{0};
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) return;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name =
        (dir / ("framesift-end-" + std::to_string(ProcessId()) + "-" + std::to_string(serial++))).string();
    int fd = CreateScratch(name.c_str());
    if (fd < 0) {
      // Only a taken name is worth another try; other errors leave m_name empty.
      if (errno == EEXIST) continue;
      return;
    }
    CloseFile(fd);
    m_name = name;
    m_remove = true;
    return;
  }
}

Scratch::~Scratch() {
  if (m_remove) std::remove(m_name.c_str());
  if (m_fd >= 0) CloseFile(m_fd);
}

bool Scratch::Fill(const uint8_t* bytes, size_t n) {
  if (m_name.empty()) return false;
#if defined(__linux__) && defined(MFD_CLOEXEC)
  // The descriptor stays open between fills with its offset at the end of the last one; without
  // the rewind, new bytes would follow a gap of zeros.
  if (m_fd >= 0) return ftruncate(m_fd, 0) == 0 && lseek(m_fd, 0, SEEK_SET) == 0 && WriteFully(m_fd, bytes, n);
#endif
  int fd = OpenForWriting(m_name.c_str());
  if (fd < 0) return false;
  bool written = WriteFully(fd, bytes, n);
  CloseFile(fd);
  return written;
}

}  // namespace hosts
