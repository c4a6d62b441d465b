/*
 * Turns errors into one line on standard error and an exit status, and checks the offsets and file
 * names that commands are given. The checks throw Failure, which RunGuarded catches around the
 * whole command and converts to its status. ReadProblem instead returns its finding as text, empty
 * for a regular file, so NeedFile can put the name before it and throw.
 */
#include "Cli.h"

#include "OutputText.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cli {

int RunGuarded(int (*run)(void*), void* context) {
  // Failure is caught before std::exception, its base, or its own status would be lost to
  // kExitInput.
  try {
    return run(context);
  } catch (const Failure& e) {
    // Rows already printed go out before the message, which keeps their order when both streams
    // share a terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "framesift: %s\n", e.what());
    return e.Status();
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "framesift: %s\n", e.what());
    return kExitInput;
  } catch (...) {  // no exception ends the tool without its one line
    std::fflush(stdout);
    std::fprintf(stderr, "framesift: failed\n");
    return kExitInput;
  }
}

uint64_t ParseOffset(const std::string& text, const char* what) {
  const char* s = text.c_str();
  // strtoull would accept a minus sign and wrap -1 to the largest value, so a leading sign is
  // refused first.
  if (!*s || *s == '-' || *s == '+') throw Failure(kExitUsage, std::string(what) + ": not an offset: " + text);
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(s, &end, 0);
  if (errno || end == s) throw Failure(kExitUsage, std::string(what) + ": not an offset: " + text);
  unsigned shift = 0;
  if (*end == 'k' || *end == 'K') shift = 10;
  else if (*end == 'm' || *end == 'M') shift = 20;
  else if (*end == 'g' || *end == 'G') shift = 30;
  if (shift) ++end;
  // The limit is tested before shifting, as lost high bits would go unnoticed. 4K gives 4 << 10 =
  // 4096; text after the suffix, as in 4KB, is refused.
  if (*end || (shift && v > (UINT64_MAX >> shift)))
    throw Failure(kExitUsage, std::string(what) + ": not an offset: " + text);
  return static_cast<uint64_t>(v) << shift;
}

std::string NotRegular(bool directory, bool fifo, bool pipeHint) {
  if (directory) return "cannot read: is a directory";
  if (fifo) return std::string("cannot read: is a FIFO, not a regular file") + (pipeHint ? " (a pipe goes to standard input: -)" : "");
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
    // stat needs no read permission on the folder itself, so it can still tell the kind after open
    // was denied.
    if (errno == EACCES && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return NotRegular(true, false, pipeHint);
    return std::string("cannot open: ") + std::strerror(errno);
  }
  struct stat st {};
  const int got = fstat(fd, &st);
  // Saved before close, which may overwrite errno.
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

std::string UnpackedTime(uint32_t packed) {
  if (!packed) return {};
  char s[32];
  // 0x60D2E78A gives 24, 3, 9, 14, 30 and 10, thus 2024-03-09 14:30:10. Fields are not
  // range-checked: month 0 prints as 00.
  std::snprintf(s, sizeof s, "%04u-%02u-%02u %02u:%02u:%02u", 2000 + (packed >> 26), (packed >> 22) & 0xF,
                (packed >> 17) & 0x1F, (packed >> 12) & 0x1F, (packed >> 6) & 0x3F, packed & 0x3F);
  return s;
}

}  // namespace cli
