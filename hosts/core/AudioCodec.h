// The audio codecs the hosts name and take, by libavcodec's names: the
// sample formats (PCM, G.711) and MPEG audio, whose packets their bytes
// time. One table serves the names the tool prints (AVI audio by its
// stream format, program-stream audio by its MPEG audio headers), the names
// --audio-codec takes for recorder audio (whose codec numbers name no known
// codec) and those of the GStreamer element's audio-codec property, with the
// same checks. It needs nothing but the standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hosts {

struct AudioCodec {
  // How the bytes hold the sound.
  enum class Samples : uint8_t { Alaw, Mulaw, Signed, Unsigned, Float, Mpeg };

  const char* name;  // libavcodec's name: "pcm_alaw", "pcm_s16le", "mp2", ...
  int bits;          // bits a sample of a sample format; 0 for MPEG audio
  int layer;         // MPEG audio: 1, 2 or 3; 0 for sample formats
  Samples samples;
  bool bigEndian;  // samples of more than 8 bits, most significant byte first
  bool remuxed;    // framesift remux writes it (and --audio-codec takes it)

  // A name or alias, in any case ("alaw", "G711U", "pcm_s16le", "mp2", ...);
  // null when it names none of the table.
  static const AudioCodec* Named(const std::string& name);
  // The same for the codecs remux writes (--audio-codec).
  static const AudioCodec* RemuxNamed(const std::string& name);
  // Whether the name is that of an audio codec whose packets the bytes alone
  // do not time (aac, opus, ...): named, but not taken for recorder audio.
  static bool Untimed(const std::string& name);
  // The codec of an AVI stream format (WAVEFORMATEX wFormatTag and
  // wBitsPerSample); null when the table has none for it.
  static const AudioCodec* OfWaveFormat(unsigned tag, unsigned bits);
  // MPEG audio of a layer (1 to 3).
  static const AudioCodec* OfMpegLayer(int layer);
  // Every name --audio-codec takes, for --help: "alaw, mulaw, pcm_s16le, ...".
  static std::string Names();

  // Whether n payload bytes (the first of a stream, a few KiB) can be this
  // codec: MPEG audio needs a confirmed frame header of its layer; sample
  // formats take any bytes. why: what the bytes are not, when they cannot.
  bool Fits(const uint8_t* p, size_t n, std::string* why) const;
  // Samples in n bytes of a sample format with that many channels (0 for
  // MPEG audio).
  int64_t SampleCount(size_t n, int channels) const;
};

}  // namespace hosts
