/*
 * Turns failures into exit statuses and checks or formats values for the commands. ParseOffset and
 * NeedFile refuse bad input by throwing a Failure that carries a status; RunGuarded catches it,
 * prints the message and returns that status.
 */
#include "Cli.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cli {

// Failure is caught first because it is itself a std::exception, and the general handler would
// lose its status. Standard output is flushed so that earlier results come out before the message.
int RunGuarded(int (*run)(void*), void* context) {
  try {
    return run(context);
  } catch (const Failure& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "framesift: %s\n", e.what());
    return e.Status();
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "framesift: %s\n", e.what());
    return kExitInput;
  }
}

uint64_t ParseOffset(const std::string& text, const char* what) {
  const char* s = text.c_str();
  if (!*s || *s == '-' || *s == '+') throw Failure(kExitUsage, std::string(what) + ": not an offset: " + text);
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so an old value would look
  // like an error.
  errno = 0;
  unsigned long long v = std::strtoull(s, &end, 0);
  if (errno || end == s) throw Failure(kExitUsage, std::string(what) + ": not an offset: " + text);
  unsigned shift = 0;
  if (*end == 'k' || *end == 'K') shift = 10;
  else if (*end == 'm' || *end == 'M') shift = 20;
  else if (*end == 'g' || *end == 'G') shift = 30;
  if (shift) ++end;
  // "4k" gives 4 << 10 = 4096, while "4kB" is refused for the leftover B. With G, values above
  // 2^34 - 1 are refused, as the shift would drop their top bits.
  if (*end || (shift && v > (UINT64_MAX >> shift)))
    throw Failure(kExitUsage, std::string(what) + ": not an offset: " + text);
  return static_cast<uint64_t>(v) << shift;
}

void NeedFile(const std::string& path, const char* command) {
  if (path == "-") throw Failure(kExitUsage, std::string(command) + " needs a file name, not standard input");
#ifdef _WIN32
  struct _stat64 st {};
  if (_stat64(path.c_str(), &st) != 0) throw Failure(kExitInput, path + ": cannot open: " + std::strerror(errno));
  const bool directory = (st.st_mode & _S_IFMT) == _S_IFDIR, regular = (st.st_mode & _S_IFMT) == _S_IFREG;
  const char* what = "a device";
#else
  // The path is examined with stat and not opened, since opening a FIFO could block.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) throw Failure(kExitInput, path + ": cannot open: " + std::strerror(errno));
  const bool directory = S_ISDIR(st.st_mode), regular = S_ISREG(st.st_mode);
  const char* what = S_ISFIFO(st.st_mode) ? "a FIFO" : S_ISSOCK(st.st_mode) ? "a socket" : "a device";
#endif
  if (directory) throw Failure(kExitInput, path + ": cannot read: is a directory");
  // The library reads regular files only (it never waits on a FIFO).
  if (!regular) throw Failure(kExitInput, path + ": cannot read: is " + what + ", not a regular file");
}

// 0x60D2E78A gives 2024-03-09 14:30:10: the top six bits hold 24, the next four 3. Fields are
// printed without a range check, so a month of 0 or 15 appears as it is.
std::string UnpackedTime(uint32_t packed) {
  if (!packed) return {};
  char s[32];
  std::snprintf(s, sizeof s, "%04u-%02u-%02u %02u:%02u:%02u", 2000 + (packed >> 26), (packed >> 22) & 0xF,
                (packed >> 17) & 0x1F, (packed >> 12) & 0x1F, (packed >> 6) & 0x3F, packed & 0x3F);
  return s;
}

}  // namespace cli
