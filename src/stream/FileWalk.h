// The file walk behind FSX_CallBack, FSX_CallBackEx and FSX_CallBackAndAES:
// reads a JXMF or start-code file frame by frame and calls the host's
// function once per frame on the caller's thread.
#pragma once

#include <cstdint>

#include "framesift.h"

namespace fsx {

class FileWalk {
 public:
  // 0 when the walk ran; 1 when the file cannot be opened; -1 for a null
  // name or callback or a negative offset; -2 for a block file.
  static int Walk(const char* fileName, FSX_FrameCallback callback, void* userData, int64_t offset,
                  const void* key);
};

}  // namespace fsx
