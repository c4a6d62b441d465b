/*
 * Opens, classifies and reads inputs through raw descriptors, and puts into words why a path
 * cannot be read. The helpers at the top share their names on Windows and POSIX, so the class
 * methods need a platform branch only for standard input. An InputFile closes its descriptor
 * unless it wraps standard input, and a move hands that duty over. ReadProblem works apart from
 * the class: it opens the path, checks its type and closes it again, and NeedFile turns its answer
 * into a Failure.
 */
#include "hosts/core/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hosts/core/Failure.h"
#include "hosts/core/FileNames.h"

namespace hosts {

namespace {

#ifdef _WIN32
// Windows: the C runtime's descriptors, in binary mode.
using FileStatus = struct _stat64;
int OpenInput(const char* path) { return _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT); }
int StatusOf(int fd, FileStatus* st) { return _fstat64(fd, st); }
int ReadInput(int fd, void* to, size_t n) {
  // _read takes an unsigned count and returns an int, so one request is capped at 1 GiB; the loop
  // in ReadFully fetches the rest.
  return _read(fd, to, static_cast<unsigned>(std::min<size_t>(n, 1u << 30)));
}
void CloseInput(int fd) { _close(fd); }
bool IsDirectory(const FileStatus& st) { return (st.st_mode & _S_IFMT) == _S_IFDIR; }
bool IsRegular(const FileStatus& st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }
bool IsPipe(const FileStatus& st) { return (st.st_mode & _S_IFMT) == _S_IFIFO; }
#else
using FileStatus = struct stat;
// A FIFO is opened without waiting for a writer, so that it is refused at
// once; a file's reads then block as usual.
int OpenInput(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd >= 0) {
    // Only O_NONBLOCK is cleared. Left set, a read with no data ready could fail with EAGAIN,
    // which ReadFully reports as an error.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}
int StatusOf(int fd, FileStatus* st) { return fstat(fd, st); }
ssize_t ReadInput(int fd, void* to, size_t n) { return read(fd, to, n); }
void CloseInput(int fd) { close(fd); }
bool IsDirectory(const FileStatus& st) { return S_ISDIR(st.st_mode); }
bool IsRegular(const FileStatus& st) { return S_ISREG(st.st_mode); }
bool IsPipe(const FileStatus& st) { return S_ISFIFO(st.st_mode); }
#endif

}  // namespace

InputFile InputFile::Open(const std::string& path) { return InputFile(OpenInput(path.c_str()), true); }

// Both branches pass own as false, so destroying the object leaves the process's standard input
// open.
InputFile InputFile::StandardInput() {
#ifdef _WIN32
  const int fd = _fileno(stdin);
  _setmode(fd, _O_BINARY);  // no line-end translation, no stop at ^Z
  return InputFile(fd, false);
#else
  return InputFile(STDIN_FILENO, false);
#endif
}

InputFile& InputFile::operator=(InputFile&& o) noexcept {
  // Without this test an object assigned to itself would close the descriptor it keeps.
  if (this != &o) {
    if (m_fd >= 0 && m_own) CloseInput(m_fd);
    m_fd = o.m_fd;
    m_own = o.m_own;
    // Emptied so that the two destructors do not both close one descriptor.
    o.m_fd = -1;
  }
  return *this;
}

InputFile::~InputFile() {
  if (m_fd >= 0 && m_own) CloseInput(m_fd);
}

bool InputFile::Status(Kind* kind) const {
  FileStatus st{};
  if (StatusOf(m_fd, &st) != 0) return false;
  kind->regular = IsRegular(st);
  kind->directory = IsDirectory(st);
  kind->fifo = IsPipe(st);
  kind->size = static_cast<uint64_t>(st.st_size);
  return true;
}

// Repeats short reads: for n = 10, a pipe that gives 4 bytes is asked for 6 more. An error after
// some bytes still returns -1, so the count already read is lost; 0 means the input had ended (or
// n was 0).
int64_t InputFile::ReadFully(uint8_t* to, size_t n) const {
  size_t have = 0;
  while (have < n) {
    auto r = ReadInput(m_fd, to + have, n - have);
    if (r == 0) break;
    if (r < 0) {
      // A signal interrupted the read before it moved any bytes, so it is simply tried again.
      if (errno == EINTR) continue;
      return -1;
    }
    have += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(have);
}

std::string NotRegular(bool directory, bool fifo, bool pipeHint) {
  if (directory) return "cannot read: is a directory";
  if (fifo)
    return std::string("cannot read: is a FIFO, not a regular file") +
           (pipeHint ? " (a pipe goes to standard input: -)" : "");
  return "cannot read: is a device or socket, not a regular file";
}

std::string ReadProblem(const std::string& path, bool pipeHint) {
  // Opened without waiting for a FIFO's writer, and not kept.
#ifdef _WIN32
  const int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
  if (fd < 0) return std::string("cannot open: ") + std::strerror(errno);
  struct _stat64 st {};
  const int got = _fstat64(fd, &st);
  _close(fd);
  if (got != 0) return std::string("cannot read: ") + std::strerror(errno);
  const bool directory = (st.st_mode & _S_IFMT) == _S_IFDIR, regular = (st.st_mode & _S_IFMT) == _S_IFREG;
  const bool fifo = (st.st_mode & _S_IFMT) == _S_IFIFO;
#else
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // A folder may be listed yet not opened: it is refused as a folder.
    struct stat st {};
    // stat needs no read permission on the folder itself, so it can still tell the type after open
    // was denied.
    if (errno == EACCES && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      return NotRegular(true, false, pipeHint);
    return std::string("cannot open: ") + std::strerror(errno);
  }
  struct stat st {};
  const int got = fstat(fd, &st);
  // Saved first, because close may overwrite errno.
  const int error = errno;
  close(fd);
  if (got != 0) return std::string("cannot read: ") + std::strerror(error);
  const bool directory = S_ISDIR(st.st_mode), regular = S_ISREG(st.st_mode), fifo = S_ISFIFO(st.st_mode);
#endif
  return regular ? std::string() : NotRegular(directory, fifo, pipeHint);
}

void NeedFile(const std::string& path, const char* command) {
  if (path == "-") throw Failure(kExitUsage, std::string(command) + " needs a file name, not standard input");
  // The library reads regular files only (it never waits on a FIFO).
  const std::string why = ReadProblem(path);
  if (!why.empty()) throw Failure(kExitInput, ShownName(path) + ": " + why);
}

}  // namespace hosts
