/*
 * Turns an audio frame's raw codes into summary fields; the sample size is looked up by the mapped
 * codec, so that assignment must come first.
 */
#include "index/MediaInfo.h"

#include "layouts/AudioFormat.h"

namespace fsx {

void MediaInfo::SetAudio(uint8_t channelCount, uint8_t codec, uint8_t rateCode) {
  channels = channelCount;
  audioCodec = codec == 10 ? Codec::AudioJxmf10 : codec;
  sampleRate = SampleRateOfCode(rateCode);
  bitsPerSample = BitsPerSampleOfCodec(audioCodec);
}

}  // namespace fsx
