// FSX_ParseFile on the input written to a temporary file: every frame is
// taken and every byte its FrameStart and Payload point at is read, so a
// frame that points outside the mapping is caught; a second parse of the
// same handle must give the same number of frames.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "framesift.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

uint32_t Touch(const uint8_t* p, uint32_t n) {
  volatile uint32_t sum = 0;
  if (p)
    for (uint32_t i = 0; i < n; ++i) sum = sum + p[i];
  return sum;
}

int TakeAll(FSX_HANDLE h) {
  FSX_FrameInfo f;
  int n = 0;
  while (FSX_GetMediaFrame(h, &f) == 0) {
    Touch(f.FrameStart, f.FrameLength);
    Touch(f.Payload, f.PayloadLength);
    ++n;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char name[] = "/tmp/fsx-parse-file-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) return 0;
  size_t done = 0;
  while (done < size) {
    ssize_t w = write(fd, data + done, size - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  close(fd);
  FSX_HANDLE h = nullptr;
  if (FSX_CreateFile(name, &h) == 0) {
    int r = FSX_ParseFile(h);
    int first = r == 0 ? TakeAll(h) : 0;
    int r2 = FSX_ParseFile(h);
    Check(r2 == r || r == -20);
    int second = r2 == 0 ? TakeAll(h) : 0;
    if (r == 0 && r2 == 0) Check(first == second);
    FSX_Destroy(h);
  }
  unlink(name);
  return 0;
}
