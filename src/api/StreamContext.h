// The per-handle bookkeeping beside a StreamObject: last error, handle
// kind, the file's name and open file, and the handle's FileIndex.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "base/Platform.h"
#include "base/RefObject.h"

namespace fsx {

class FileIndex;

class StreamContext : public RefObject {
 public:
  StreamContext() = default;
  ~StreamContext() override;

  std::atomic<int32_t> lastError{0};
  int32_t mode = 0;      // 0 stream handle, 1 file handle
  std::string fileName;  // the whole name given to FSX_CreateFile
  os::File file;         // the handle's file, open for reading (file handles)
  FileIndex* index = nullptr;
};

}  // namespace fsx
