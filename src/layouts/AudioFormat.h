// The audio format codes the recorder formats share: the sample-rate code of
// their audio headers, and the codec numbers of 8-bit samples.
#pragma once

#include <cstdint>

#include "layouts/RecordCodes.h"

namespace fsx {

// Samples per second of a rate code (2 and every unknown code: 8000).
constexpr uint16_t SampleRateOfCode(uint8_t code) {
  switch (code) {
    case 1: return 4000;
    case 3: return 11025;
    case 4: return 16000;
    case 5: return 20000;
    case 6: return 22050;
    case 7: return 32000;
    case 8: return 44100;
    case 9: return 48000;
    default: return 8000;
  }
}

// Bits per sample of an audio codec number: 8 for the two 8-bit formats, else 16.
constexpr uint8_t BitsPerSampleOfCodec(uint32_t codec) {
  return codec == Codec::Audio8BitA || codec == Codec::Audio8BitB ? 8 : 16;
}

}  // namespace fsx
