// The coded format of a recording's audio as remux writes it: the stream
// format record of an AVI file, the MPEG audio frame header of
// program-stream audio, or the name the user gives (--audio-codec), each
// one of the tool's audio codecs (AudioCodec), with libavcodec's id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "framesift.h"
#include "hosts/core/AudioCodec.h"
#include "hosts/core/AviHeader.h"

namespace media {

struct AudioFormat {
  const hosts::AudioCodec* named = nullptr;  // null: no codec
  AVCodecID codec = AV_CODEC_ID_NONE;
  int rate = 0, channels = 0;
  int blockAlign = 0;
  // Why there is no codec (for the line that says the audio is left out).
  std::string why;

  bool Known() const { return codec != AV_CODEC_ID_NONE; }
  // MPEG audio: packets are cut into frames by their headers.
  bool Framed() const { return named && named->layer; }
  // Samples in a packet of n bytes of a sample format (PCM, G.711); 0 for
  // MPEG audio.
  int64_t Samples(size_t n) const { return named ? named->SampleCount(n, channels) : 0; }
};

// The audio of an AVI file's header list (none: header is null or has no
// audio stream).
AudioFormat AviAudioFormat(const hosts::AviHeader* header);
// MPEG-1/2 audio (Layer I, II or III) from the first frame header in the bytes.
AudioFormat MpegAudioFormat(const uint8_t* p, size_t n);
// The codec the user named, with the record's sample rate and channels
// (8000 and 1 where it gives none). Throws a usage Failure for a name that
// is none of the tool's audio codecs.
AudioFormat NamedAudioFormat(const std::string& name, const FSX_FrameInfo& f);

}  // namespace media
