// Decoders of IVS analytics frames (MediaType 3, SubType 7).
#pragma once

#include <cstdint>

#include "framesift.h"

namespace fsx {

// The kinds of FSX_ParseIvsFrame.
struct IvsKind {
  static constexpr int32_t Objects = 0;    // the object list into FSX_IvsObjectInfo records
  static constexpr int32_t Table = 1;      // the IVS table into one FSX_IvsTableRef
  static constexpr int32_t ObjectsEx = 2;  // the object list into FSX_IvsObjectInfoEx records
};

class IvsParser {
 public:
  // FSX_ParseIvsFrame: see the public header.
  static int Parse(const FSX_FrameInfo* frame, void* out, int32_t outSize, int32_t kind);
};

}  // namespace fsx
