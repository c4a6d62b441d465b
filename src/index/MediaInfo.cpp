/*
 * Fills the audio part of the summary; the sample size is chosen from the codec after remapping.
 */
#include "index/MediaInfo.h"

#include "demux/Demuxer.h"

namespace fsx {

void MediaInfo::SetAudio(uint8_t channelCount, uint8_t codec, uint8_t rateCode) {
  channels = channelCount;
  audioCodec = codec == 10 ? 22 : codec;
  sampleRate = Demuxer::SampleRateOf(rateCode);
  bitsPerSample = (audioCodec == 7 || audioCodec == 30) ? 8 : 16;
}

}  // namespace fsx
