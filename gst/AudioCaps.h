// The audio pad's codec: the one a user names for recorder audio (the
// audio-codec property, whose codec numbers name no known codec), with the
// names and the check of the tool's --audio-codec (hosts/core/AudioCodec.h):
// only sample formats (PCM, G.711) and MPEG audio, whose buffers can be timed
// by their bytes; or the MPEG audio of a program stream.
#pragma once

#include <gst/gst.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "hosts/core/AudioCodec.h"

namespace fsxgst {

struct AudioCaps {
  const hosts::AudioCodec* codec = nullptr;  // the codec named
  bool mpeg = false;                         // MPEG audio whose layer its frame headers tell (program streams)

  bool known() const { return codec || mpeg; }
  bool framed() const { return mpeg || (codec && codec->samples == hosts::AudioCodec::Samples::Mpeg); }
  // For the audio-codec tag: libavcodec's name, "mpeg-audio" for a program stream's.
  const char* name() const { return codec ? codec->name : mpeg ? "mpeg-audio" : nullptr; }

  // The codec of a name or alias ("alaw", "g711a", "pcm_s16le", "mp2", ...).
  // Unknown names leave 'error' with the reason in the tool's words.
  static AudioCaps Named(const std::string& name, std::string& error);
  // MPEG audio of program streams (the header tells the layer).
  static AudioCaps MpegAudio();

  // Caps for frames of the rate and channels given (0: 8000 Hz, 1 channel).
  GstCaps* Caps(unsigned rate, unsigned channels) const;  // a new reference
  // Samples in n bytes of a sample format (0 for MPEG audio).
  uint64_t Samples(size_t n, unsigned channels) const;
};

}  // namespace fsxgst
