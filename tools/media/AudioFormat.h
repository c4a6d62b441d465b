// The coded format of a recording's audio, as the container's own headers
// tell it: the stream format record of an AVI file, the MPEG audio frame
// header of program-stream audio, or the name the user gives for recorder
// audio (whose codec numbers name no known codec).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "framesift.h"

namespace cli::media {

struct AudioFormat {
  AVCodecID codec = AV_CODEC_ID_NONE;
  int rate = 0, channels = 0;
  int blockAlign = 0, bitsPerSample = 0;
  // MPEG audio: packets are cut into frames by the codec's parser.
  bool framed = false;
  // Why there is no codec (for the line that says the audio is left out).
  std::string why;

  bool Known() const { return codec != AV_CODEC_ID_NONE; }
  // Samples in a packet of n bytes of a sample format (PCM, G.711); 0 for
  // coded formats.
  int64_t Samples(size_t n) const;
};

// The format of the first audio stream in an AVI file's header list.
AudioFormat AviAudioFormat(const std::string& path);
// MPEG-1/2 audio (Layer I, II or III) from the first frame header in the bytes.
AudioFormat MpegAudioFormat(const uint8_t* p, size_t n);
// The codec the user named for recorder audio, with the record's sample
// rate and channels. Throws a usage Failure for a name that is no audio
// codec, or one whose packets cannot be timed by their bytes (only sample
// formats and MPEG audio can).
AudioFormat NamedAudioFormat(const std::string& name, const FSX_FrameInfo& f);

}  // namespace cli::media
