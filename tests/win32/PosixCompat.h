// The few POSIX calls the tests use, on top of the Windows C runtime. The
// Windows test build force-includes this header into every test unit
// (tests/CMakeLists.txt), so test files stay free of #ifdefs for these.
//
// Tests that need more of POSIX than this (dlopen, nm, install trees, /proc)
// are kept out of the Windows build at their source: a whole file inside
// `#ifndef _WIN32`, or one test starting with FSX_SKIP_ON_WINDOWS("why")
// from win32/WindowsSkip.h. See tests/win32/README.md.
#pragma once
#ifdef _WIN32

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <random>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name)) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

inline void tzset() { _tzset(); }

// Writes at an offset (64-bit), moving the descriptor's position as it goes.
// The descriptor is put in binary mode first (open() without O_BINARY gives
// text mode, which would turn each 0x0A into 0x0D 0x0A).
inline long pwrite(int fd, const void* buf, size_t n, int64_t offset) {
  _setmode(fd, _O_BINARY);
  if (_lseeki64(fd, offset, SEEK_SET) < 0) return -1;
  return _write(fd, buf, static_cast<unsigned>(n));
}

// Replaces the trailing XXXXXX with random characters and creates the
// directory.
inline char* mkdtemp(char* pattern) {
  const size_t len = strlen(pattern);
  if (len < 6 || strcmp(pattern + len - 6, "XXXXXX") != 0) return nullptr;
  static std::mt19937 rng{std::random_device{}()};
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (size_t i = len - 6; i < len; ++i) pattern[i] = kChars[rng() % (sizeof kChars - 1)];
    if (_mkdir(pattern) == 0) return pattern;
  }
  return nullptr;
}

inline FILE* popen(const char* command, const char* mode) { return _popen(command, mode); }
inline int pclose(FILE* f) { return _pclose(f); }

#endif  // _WIN32
