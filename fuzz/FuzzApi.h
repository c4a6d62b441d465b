// Shared by the fuzz targets that drive the library through its exports:
// a check that names the failed condition, reads of every byte a record
// points at, and the input written to a temporary file.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framesift.h"

namespace fuzzapi {

[[noreturn]] inline void Fail(const char* what, int line) {
  std::fprintf(stderr, "check failed at line %d: %s\n", line, what);
  std::abort();
}

// Reads every byte of p[0, n): an address outside valid memory is caught.
inline uint32_t Touch(const uint8_t* p, uint32_t n) {
  volatile uint32_t sum = 0;
  if (!p && n) Fail("p != nullptr || n == 0", __LINE__);
  for (uint32_t i = 0; i < n; ++i) sum = sum + p[i];
  return sum;
}

// A frame flagged "no payload" (ErrorFlags all ones) may carry a null
// Payload with the length its payload would have had.
inline void TouchFrame(const FSX_FrameInfo& f) {
  Touch(f.FrameStart, f.FrameLength);
  if (f.Payload || f.ErrorFlags != FSX_ERR_NO_PAYLOAD) Touch(f.Payload, f.PayloadLength);
}

// Writes data[0, size) to a new temporary file named after tag; its name, or
// an empty string when it could not be written whole.
inline std::string WriteTempFile(const char* tag, const uint8_t* data, size_t size) {
  std::string name = std::string("/tmp/fsx-") + tag + "-XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) return {};
  size_t done = 0;
  while (done < size) {
    const ssize_t w = write(fd, data + done, size - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  close(fd);
  if (done < size) {
    unlink(name.c_str());
    return {};
  }
  return name;
}

}  // namespace fuzzapi

#define Check(c) ((c) ? (void)0 : ::fuzzapi::Fail(#c, __LINE__))
