// One indexed frame: where it starts, how long it is, its number and its
// packed date-time. Copied to the host as the 20-byte FSX_IndexRecord (whose
// field order differs: frame number before length).
#pragma once

#include <cstdint>

namespace fsx {

struct IndexEntry {
  uint32_t offset = 0;       // file offset of the frame's first byte
  uint32_t length = 0;       // frame length as its header gives it
  uint32_t frameNumber = 0;  // counted as the builder says
  // Key frames: their frame rate (0 when the frame carries none). Every-frame
  // mode, other frames: 0 for predicted video, negative for audio (-1) and
  // auxiliary data (-2).
  int32_t IFrameRate = 0;
  uint32_t dateTime = 0;  // packed date-time as stored in the frame
};

}  // namespace fsx
