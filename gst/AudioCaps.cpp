/*
 * Turns a codec choice into GStreamer caps and sample counts, leaving name lookup and byte
 * arithmetic to hosts::AudioCodec. A value starts in Named or MpegAudio; one that Named could not
 * resolve has neither codec nor mpeg set, so known() must hold before Caps, which reads through
 * codec for unframed audio.
 */
#include "gst/AudioCaps.h"

namespace fsxgst {

namespace {

using Samples = hosts::AudioCodec::Samples;

// The raw sample format of GStreamer's audio/x-raw: S16LE, U8, F64BE, ...
std::string RawFormat(const hosts::AudioCodec& c) {
  std::string f = c.samples == Samples::Float ? "F" : c.samples == Samples::Unsigned ? "U" : "S";
  f += std::to_string(c.bits);
  // One-byte samples have no byte order, so 8 unsigned bits give U8, while 16 signed big-endian
  // bits give S16BE.
  if (c.bits > 8) f += c.bigEndian ? "BE" : "LE";
  return f;
}

}  // namespace

AudioCaps AudioCaps::Named(const std::string& name, std::string& error) {
  AudioCaps a;
  a.codec = hosts::AudioCodec::Named(name);
  if (a.codec) return a;
  if (hosts::AudioCodec::Untimed(name))
    error = "audio-codec: " + name + " is not a sample format (PCM, G.711) or MPEG audio, whose packets can be timed";
  else
    error = "audio-codec: not an audio codec: " + name + " (for example alaw, mulaw, pcm_s16le)";
  return a;
}

AudioCaps AudioCaps::MpegAudio() {
  AudioCaps a;
  a.mpeg = true;
  return a;
}

GstCaps* AudioCaps::Caps(unsigned rate, unsigned channels) const {
  if (framed()) {
    GstCaps* caps =
        gst_caps_new_simple("audio/mpeg", "mpegversion", G_TYPE_INT, 1, "parsed", G_TYPE_BOOLEAN, FALSE, nullptr);
    // Program-stream audio has no codec entry, so its caps leave the layer open.
    if (codec && codec->layer) gst_caps_set_simple(caps, "layer", G_TYPE_INT, codec->layer, nullptr);
    return caps;  // the parser reads rate and channels from the frame headers
  }
  GstCaps* caps = nullptr;
  if (codec->samples == Samples::Alaw) {
    caps = gst_caps_new_empty_simple("audio/x-alaw");
  } else if (codec->samples == Samples::Mulaw) {
    caps = gst_caps_new_empty_simple("audio/x-mulaw");
  } else {
    caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, RawFormat(*codec).c_str(), "layout",
                               G_TYPE_STRING, "interleaved", nullptr);
  }
  gst_caps_set_simple(caps, "rate", G_TYPE_INT, static_cast<int>(rate ? rate : 8000), "channels", G_TYPE_INT,
                      static_cast<int>(channels ? channels : 1), nullptr);
  // Raw caps with more than two channels need a channel-mask; 0 declares the channels
  // unpositioned, as no speaker layout is known here.
  if (channels > 2) gst_caps_set_simple(caps, "channel-mask", GST_TYPE_BITMASK, static_cast<guint64>(0), nullptr);
  return caps;
}

// Also 0 when no codec is set; 0 channels count as one.
uint64_t AudioCaps::Samples(size_t n, unsigned channels) const {
  if (!codec || framed()) return 0;
  return static_cast<uint64_t>(codec->SampleCount(n, static_cast<int>(channels ? channels : 1)));
}

}  // namespace fsxgst
