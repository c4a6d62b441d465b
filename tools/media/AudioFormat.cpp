/*
 * Works out an audio codec, sample rate and channel count in three ways: from the stream format
 * record near the start of an AVI file, from the first confirmed MPEG frame header in a buffer, or
 * from a codec name. The first two report failure by leaving the codec unset and a reason in why;
 * the third throws. The framed flag marks MPEG audio, whose byte count does not give its sample
 * count, and Samples does that sum for the other formats.
 */
#include "AudioFormat.h"

#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "Cli.h"
#include "MpegAudioFramer.h"

namespace cli::media {

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Bits a sample of a sample format, 0 for coded formats.
int SampleBits(AVCodecID codec) { return av_get_bits_per_sample(codec); }

}  // namespace

int64_t AudioFormat::Samples(size_t n) const {
  const int bits = SampleBits(codec);
  if (bits <= 0 || channels <= 0) return 0;
  // Bits over bits per sample across all channels, so a trailing partial sample is dropped: 640
  // bytes of 16-bit stereo give 5120 / 32 = 160.
  return static_cast<int64_t>(n * 8 / (static_cast<size_t>(bits) * static_cast<size_t>(channels)));
}

AudioFormat AviAudioFormat(const std::string& path) {
  AudioFormat a;
  a.why = "the AVI file's header names no audio stream";
  std::vector<uint8_t> head(1 << 16);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return a;
  // Shrinks the buffer to what was read, so the bounds checks below also hold for a file shorter
  // than 64 KiB.
  head.resize(std::fread(head.data(), 1, head.size(), file));
  std::fclose(file);
  // The stream header lists: "strh" of type "auds", then its "strf".
  for (size_t i = 12; i + 8 <= head.size(); ++i) {
    if (std::memcmp(&head[i], "strh", 4) || i + 12 > head.size() || std::memcmp(&head[i + 8], "auds", 4)) continue;
    const size_t strh = Le32(&head[i + 4]);
    // RIFF chunks are padded to even length: with i = 100, a size of 56 puts the next chunk at
    // 164, and 57 puts it at 166.
    const size_t f = i + 8 + strh + (strh & 1);
    // Needs the 8-byte chunk header plus the 16 bytes read below; f < i catches a sum that wrapped
    // around.
    if (f + 8 + 16 > head.size() || f < i || std::memcmp(&head[f], "strf", 4)) break;
    const uint8_t* w = &head[f + 8];  // WAVEFORMATEX
    const unsigned tag = Le16(w);
    a.channels = Le16(w + 2);
    a.rate = static_cast<int>(Le32(w + 4));
    a.blockAlign = Le16(w + 12);
    a.bitsPerSample = Le16(w + 14);
    switch (tag) {
      case 0x0001:
        a.codec = a.bitsPerSample == 8 ? AV_CODEC_ID_PCM_U8 : a.bitsPerSample == 16 ? AV_CODEC_ID_PCM_S16LE
                : a.bitsPerSample == 24 ? AV_CODEC_ID_PCM_S24LE : a.bitsPerSample == 32 ? AV_CODEC_ID_PCM_S32LE
                : AV_CODEC_ID_NONE;
        break;
      case 0x0003: a.codec = AV_CODEC_ID_PCM_F32LE; break;
      case 0x0006: a.codec = AV_CODEC_ID_PCM_ALAW; break;
      case 0x0007: a.codec = AV_CODEC_ID_PCM_MULAW; break;
      case 0x0050: a.codec = AV_CODEC_ID_MP2, a.framed = true; break;
      case 0x0055: a.codec = AV_CODEC_ID_MP3, a.framed = true; break;
      default: break;
    }
    // Drops the codec but keeps the numbers read, so callers must test Known() before using them.
    if (a.channels < 1 || a.channels > 8 || a.rate < 1000 || a.rate > 192000) a.codec = AV_CODEC_ID_NONE;
    char why[96];
    std::snprintf(why, sizeof why, "the AVI file's audio (format tag 0x%04X) is not one remux writes", tag);
    a.why = a.Known() ? "" : why;
    return a;
  }
  return a;
}

AudioFormat MpegAudioFormat(const uint8_t* p, size_t n) {
  AudioFormat a;
  // Set first, so that a buffer under 4 bytes, which never enters the loop, still returns a
  // reason.
  a.why = "no MPEG audio frame header in the program stream's audio";
  MpegAudioHeader h;
  for (size_t i = 0; i + 4 <= n; ++i) {
    if (!ConfirmedMpegAudioHeader(p + i, n - i, true, &h)) continue;
    a.rate = h.rate;
    a.channels = h.channels;
    a.codec = h.layer == 3 ? AV_CODEC_ID_MP3 : h.layer == 2 ? AV_CODEC_ID_MP2 : AV_CODEC_ID_MP1;
    a.framed = true;
    a.why.clear();
    return a;
  }
  return a;
}

AudioFormat NamedAudioFormat(const std::string& name, const FSX_FrameInfo& f) {
  static const struct {
    const char* alias;
    const char* codec;
  } kAliases[] = {{"alaw", "pcm_alaw"}, {"mulaw", "pcm_mulaw"}, {"ulaw", "pcm_mulaw"}, {"g711a", "pcm_alaw"},
                  {"g711u", "pcm_mulaw"}};
  std::string codec = name;
  // A name that matches no alias goes to the lookup unchanged, so FFmpeg's own names work too.
  for (const auto& a : kAliases)
    if (name == a.alias) codec = a.codec;
  const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(codec.c_str());
  if (!d || d->type != AVMEDIA_TYPE_AUDIO)
    throw Failure(kExitUsage, "--audio-codec: not an audio codec: " + name + " (for example alaw, mulaw, pcm_s16le)");
  AudioFormat a;
  a.codec = d->id;
  // A zero in the record counts as not given and becomes 8000 Hz, or mono for the channels.
  a.rate = f.SampleRate ? f.SampleRate : 8000;
  a.channels = f.Channels ? f.Channels : 1;
  a.bitsPerSample = SampleBits(a.codec);
  a.framed = a.codec == AV_CODEC_ID_MP2 || a.codec == AV_CODEC_ID_MP3 || a.codec == AV_CODEC_ID_MP1;
  // The time of each packet comes from its samples: codecs whose samples
  // the bytes do not count are refused.
  if (a.bitsPerSample <= 0 && !a.framed)
    throw Failure(kExitUsage, "--audio-codec: " + name +
                                  " is not a sample format (PCM, G.711) or MPEG audio, whose packets remux can time");
  return a;
}

}  // namespace cli::media
