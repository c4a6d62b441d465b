// The index of one file handle's file: built on a worker thread by the
// builder that the file's first bytes choose.
#pragma once

#include <cstdint>

#include "base/Lock.h"
#include "base/RefObject.h"
#include "base/Thread.h"

namespace fsx {

struct IndexEntry {
  uint32_t offset;
  uint32_t length;
  uint32_t frameNumber;
  int32_t IFrameRate;
  uint32_t dateTime;
};

class FileIndex : public RefObject, public Thread {
 public:
  FileIndex();
  ~FileIndex() override;

  // 1 when the build is under way (or already was for this file), 0 when
  // the index cannot be opened or its worker cannot start.
  int Open(const char* fileName, int32_t indexMode);
  int Run() override;
  // Waits for the build (timeoutMs < 0: no wait, INT64_MAX: no limit):
  // 0, -15 at the time-out, -12 when no build could run.
  int WaitTimed(int64_t timeoutMs);
  int Wait();
  uint32_t EntryCount() const;
  bool IsReady() const;
  int GetEntry(uint32_t position, IndexEntry* out);
};

}  // namespace fsx
