// The codecs a user may name for recorder audio (the audio-codec property),
// whose codec numbers name no known codec: the same names as the framesift
// tool's --audio-codec, and the same check: only sample formats (PCM, G.711)
// and MPEG audio, whose buffers can be timed by their bytes. The one table of
// names is in AudioCodec.cpp.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <string>

namespace fsxgst {

struct AudioCodec {
  const char* name = nullptr;  // null: none
  const char* media = nullptr;  // caps name: audio/x-alaw, audio/x-raw, audio/mpeg, ...
  const char* format = nullptr;  // raw sample format (audio/x-raw), or null
  unsigned bits = 0;             // bits a sample; 0 for MPEG audio
  int layer = 0;                 // MPEG audio layer (1..3), 0 when the header tells

  bool known() const { return name != nullptr; }
  bool framed() const { return bits == 0; }

  // The codec of a name or alias ("alaw", "g711a", "pcm_s16le", "mp2", ...).
  // Unknown names leave 'error' with the reason in the tool's words.
  static AudioCodec Named(const std::string& name, std::string& error);
  // MPEG audio of program streams (the header tells the layer).
  static AudioCodec MpegAudio();

  // Caps for frames of the rate and channels given (0: 8000 Hz, 1 channel).
  GstCaps* Caps(unsigned rate, unsigned channels) const;  // a new reference
  // Samples in n bytes of a sample format (0 for MPEG audio).
  uint64_t Samples(size_t n, unsigned channels) const;
};

}  // namespace fsxgst
