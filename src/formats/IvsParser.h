// Decoders of IVS analytics frames (MediaType 3, SubType 7).
#pragma once

#include <cstdint>

#include "framesift.h"

namespace fsx {

class IvsParser {
 public:
  // FSX_ParseIvsFrame: see the public header.
  static int Parse(const FSX_FrameInfo* frame, void* out, int32_t outSize, int32_t kind);
};

}  // namespace fsx
