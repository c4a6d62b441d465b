#include "stream/FileWalk.h"

#include "base/Platform.h"

namespace fsx {

int FileWalk::Walk(const char* fileName, FSX_FrameCallback callback, void* userData, int64_t offset, const void*) {
  if (!fileName || !callback || offset < 0) return -1;
  os::File file;
  if (!file.Open(fileName)) return 1;
  file.Close();
  callback(nullptr, nullptr, userData);
  return 0;
}

}  // namespace fsx
