// The summary the FileIndex hands out (GetInfo): fourteen 32-bit values
// derived from its MediaInfo.
#pragma once

#include <cstdint>

namespace fsx {

struct IndexInfo {
  uint32_t frameCount = 0;
  uint32_t nominalSeconds = 0;  // frame count / frame rate; untouched when the rate is 0
  uint32_t clockSeconds = 0;    // last date-time - first date-time
  uint32_t firstTime = 0;       // calendar seconds of the first date-time
  uint32_t lastTime = 0;        // calendar seconds of the last date-time
  uint32_t width = 0, height = 0;
  uint32_t frameRate = 0;
  uint32_t channels = 0;
  uint32_t bitsPerSample = 0;
  uint32_t sampleRate = 0;
  uint32_t audioFrameCount = 0;
  uint32_t videoCodec = 0;
  uint32_t audioCodec = 0;
};

}  // namespace fsx
