// The summary of an indexed file: what the builder's head/tail probe and its
// walk found out. Cleared whenever a new file is probed.
#pragma once

#include <cstdint>

namespace fsx {

struct MediaInfo {
  uint32_t audioCodec = 0;  // of the first audio frame describing its format (10 stored as 22)
  uint16_t channels = 0;
  uint16_t bitsPerSample = 0;  // 8 or 16
  uint32_t sampleRate = 0;
  uint32_t audioFrameCount = 0;  // counted by a successful build
  uint32_t videoCodec = 0;       // of the first key frame
  uint16_t width = 0, height = 0;
  uint16_t frameRate = 0;
  uint32_t firstDateTime = 0;  // packed
  uint32_t lastDateTime = 0;   // packed
  uint32_t frameCount = 0;     // as the builder counts frames
  uint64_t startOffset = 0;    // where the walk starts

  // The audio fields from a frame's channel count, codec byte and rate
  // code: codec 10 is stored as 22, codecs 7 and 30 have 8 bits per sample.
  void SetAudio(uint8_t channelCount, uint8_t codec, uint8_t rateCode);
};

}  // namespace fsx
