// Writes the input (after one option byte) to a temporary file and builds
// both indexes of it through a file handle: every entry is read back and
// must lie inside the file, in file order, and the entry after the last
// must be refused. The option byte also starts builds that are abandoned
// (a negative time-out, then a destroy during the build) or waited for
// after a time-out, so the worker's end is reached from every side.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "framesift.h"
#include "fuzz/FuzzApi.h"

namespace {

void Entries(FSX_HANDLE h, int n, size_t size) {
  Check(n >= 0);
  uint32_t last = 0;
  FSX_IndexRecord rec;
  for (int i = 0; i < n; ++i) {
    std::memset(&rec, 0xAB, sizeof rec);
    Check(FSX_GetIndexByOffset(h, static_cast<uint32_t>(i), &rec) == 0);
    Check(rec.offset < size && rec.length <= size - rec.offset);
    Check(rec.offset >= last);
    last = rec.offset;
  }
  std::memset(&rec, 0xAB, sizeof rec);
  const int r = FSX_GetIndexByOffset(h, static_cast<uint32_t>(n), &rec);
  if (n == 0 && r == -16) return;  // a build that found nothing leaves no index
  Check(r == -13);
  Check(rec.offset == 0 && rec.length == 0 && rec.frameNumber == 0);
  Check(FSX_GetIndexByOffset(h, 0xFFFFFFFFu, &rec) == -13);
}

int Build(FSX_HANDLE h, int mode, bool early) {
  if (early) {
    const FSX_Timeout none = {-1, 0};
    const int r = FSX_CreateFileIndexEx(h, &none, mode);
    Check(r >= 0 || r == -15 || r == -12);
    if (r == -12) return r;
    return FSX_WaitForCreateIndexComplete(h);
  }
  return FSX_CreateFileIndexEx(h, nullptr, mode);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t options = data[0];
  ++data, --size;
  const std::string file = fuzzapi::WriteTempFile("index-build", data, size);
  if (file.empty()) return 0;
  const char* name = file.c_str();

  if (options & 4) {
    // A build abandoned at once: the destroy must wait for or stop the worker.
    FSX_HANDLE h = nullptr;
    Check(FSX_CreateFile(name, &h) == 0);
    const FSX_Timeout none = {-1, 0};
    FSX_CreateFileIndexEx(h, &none, options & 1);
    Check(FSX_Destroy(h) == 0);
  }

  FSX_HANDLE h = nullptr;
  Check(FSX_CreateFile(name, &h) == 0);
  FSX_IndexRecord rec;
  Check(FSX_GetIndexByOffset(h, 0, &rec) == -16);
  const int first = options & 1;
  for (int mode : {first, 1 - first}) {
    const int n = Build(h, mode, options & 2);
    if (n == -12) {
      Check(size == 0 || n == -12);
      continue;
    }
    Entries(h, n, size);
    // A second build of the same mode gives the same entries.
    if (options & 8) Check(Build(h, mode, false) == n);
  }
  Check(FSX_Destroy(h) == 0);
  unlink(name);
  return 0;
}
