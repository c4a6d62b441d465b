// What a file walk (FSX_CallBack) handed the host: the frames with copies of
// their bytes, the position records, and the end-of-walk calls.
#pragma once

#include <string>
#include <vector>

#include "framesift.h"
#include "support/Chunking.h"

namespace fsxtest {

struct WalkCalls {
  int result = -100;
  std::vector<Frame> frames;  // one per call with a frame or a record (empty for a null frame)
  std::vector<FSX_IndexRecord> positions;
  int ends = 0;  // calls with two null pointers
};

// The walk's callback: userData is a WalkCalls.
inline int FSX_CALL RecordWalkCall(const FSX_FrameInfo* f, const FSX_IndexRecord* r, void* user) {
  auto* w = static_cast<WalkCalls*>(user);
  if (!f && !r) {
    ++w->ends;
    return 0;
  }
  w->frames.push_back(f ? CopyFrame(*f) : Frame{});
  w->positions.push_back(r ? *r : FSX_IndexRecord{});
  return 0;
}

}  // namespace fsxtest
