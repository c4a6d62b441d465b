// FSX_ParseFile on the input written to a temporary file: every frame is
// taken and every byte its FrameStart and Payload point at is read, so a
// frame that points outside the mapping is caught; a second parse of the
// same handle must give the same number of frames.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "framesift.h"
#include "fuzz/FuzzApi.h"

namespace {

int TakeAll(FSX_HANDLE h) {
  FSX_FrameInfo f;
  int n = 0;
  while (FSX_GetMediaFrame(h, &f) == 0) {
    fuzzapi::TouchFrame(f);
    ++n;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = fuzzapi::WriteTempFile("parse-file", data, size);
  if (file.empty()) return 0;
  const char* name = file.c_str();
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
