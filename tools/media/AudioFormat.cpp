/*
 * Three sources of audio details, an AVI header, raw MPEG bytes and a user's name, end in one
 * AudioFormat by way of Of, which finds libavcodec's id by codec name. Missing AVI audio or MPEG
 * headers are reported in why; an unusable name throws.
 */
#include "tools/media/AudioFormat.h"

#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "hosts/core/Failure.h"
#include "hosts/core/MpegAudioHeader.h"

namespace media {

using namespace hosts;

namespace {

AudioFormat Of(const AudioCodec* c, int rate, int channels) {
  AudioFormat a;
  const AVCodecDescriptor* d = c ? avcodec_descriptor_get_by_name(c->name) : nullptr;
  // A null codec and a name libavcodec lacks both give an empty record, so callers test Known().
  if (!d) return a;
  a.named = c;
  a.codec = d->id;
  a.rate = rate;
  a.channels = channels;
  return a;
}

}  // namespace

AudioFormat AviAudioFormat(const AviHeader* header) {
  const AviAudioStream* s = header ? header->Audio() : nullptr;
  if (!s) {
    AudioFormat a;
    a.why = "the AVI file's header names no audio stream";
    return a;
  }
  // The bounds are checked before the casts to int; a stream outside them, say 9 channels, is left
  // without a codec.
  const bool usable = s->channels >= 1 && s->channels <= 8 && s->sampleRate >= 1000 && s->sampleRate <= 192000;
  AudioFormat a = usable ? Of(s->codec, static_cast<int>(s->sampleRate), static_cast<int>(s->channels)) : AudioFormat();
  // Of drops the rate and channels when it finds no codec, so they are set again here.
  if (usable) a.rate = static_cast<int>(s->sampleRate), a.channels = static_cast<int>(s->channels);
  a.blockAlign = static_cast<int>(s->blockAlign);
  if (!a.Known()) {
    char why[96];
    std::snprintf(why, sizeof why, "the AVI file's audio (format tag 0x%04X) is not one remux writes", s->formatTag);
    a.why = why;
  }
  return a;
}

AudioFormat MpegAudioFormat(const uint8_t* p, size_t n) {
  MpegAudioHeader h;
  // Written as i + 4 <= n so that n below 4 cannot wrap round: 3 bytes give no pass.
  for (size_t i = 0; i + 4 <= n; ++i)
    if (MpegAudioHeader::Confirmed(p + i, n - i, true, &h))
      return Of(AudioCodec::OfMpegLayer(h.layer), h.rate, h.channels);
  AudioFormat a;
  a.why = "no MPEG audio frame header in the program stream's audio";
  return a;
}

AudioFormat NamedAudioFormat(const std::string& name, const FSX_FrameInfo& f) {
  const AudioCodec* c = AudioCodec::RemuxNamed(name);
  AudioFormat a =
      Of(c, f.SampleRate ? static_cast<int>(f.SampleRate) : 8000, f.Channels ? static_cast<int>(f.Channels) : 1);
  if (!a.Known())
    throw Failure(kExitUsage, "--audio-codec: not an audio codec remux writes: " + name + " (give one of " +
                                  AudioCodec::Names() + ")");
  return a;
}

}  // namespace media
