/*
 * Resolves codec names against fixed tables and derives caps and sample counts from the entry
 * found. Named replaces an alias, searches the supported codecs, then the refused ones, which only
 * decide the error text. The strings handed out are literals, so a returned AudioCodec may be
 * copied and kept freely.
 */
#include "AudioCodec.h"

#include <cstring>

namespace fsxgst {
namespace {

// Zero bits mark MPEG audio: framed() and Samples rely on it. A null format leaves the format and
// layout fields out of the caps.
struct Entry {
  const char* name;
  const char* media;
  const char* format;
  unsigned bits;
  int layer;
};

// The names the tool's --audio-codec takes for these codecs (libavcodec's
// codec names, and the aliases of G.711).
constexpr Entry kCodecs[] = {
    {"pcm_alaw", "audio/x-alaw", nullptr, 8, 0},  {"pcm_mulaw", "audio/x-mulaw", nullptr, 8, 0},
    {"pcm_u8", "audio/x-raw", "U8", 8, 0},        {"pcm_s8", "audio/x-raw", "S8", 8, 0},
    {"pcm_s16le", "audio/x-raw", "S16LE", 16, 0}, {"pcm_s16be", "audio/x-raw", "S16BE", 16, 0},
    {"pcm_u16le", "audio/x-raw", "U16LE", 16, 0}, {"pcm_u16be", "audio/x-raw", "U16BE", 16, 0},
    {"pcm_s24le", "audio/x-raw", "S24LE", 24, 0}, {"pcm_s24be", "audio/x-raw", "S24BE", 24, 0},
    {"pcm_u24le", "audio/x-raw", "U24LE", 24, 0}, {"pcm_u24be", "audio/x-raw", "U24BE", 24, 0},
    {"pcm_s32le", "audio/x-raw", "S32LE", 32, 0}, {"pcm_s32be", "audio/x-raw", "S32BE", 32, 0},
    {"pcm_u32le", "audio/x-raw", "U32LE", 32, 0}, {"pcm_u32be", "audio/x-raw", "U32BE", 32, 0},
    {"pcm_f32le", "audio/x-raw", "F32LE", 32, 0}, {"pcm_f32be", "audio/x-raw", "F32BE", 32, 0},
    {"pcm_f64le", "audio/x-raw", "F64LE", 64, 0}, {"pcm_f64be", "audio/x-raw", "F64BE", 64, 0},
    {"mp1", "audio/mpeg", nullptr, 0, 1},         {"mp2", "audio/mpeg", nullptr, 0, 2},
    {"mp3", "audio/mpeg", nullptr, 0, 3},
};

// Each name here must match a kCodecs entry exactly, or the alias ends in the unknown-codec error.
constexpr struct {
  const char* alias;
  const char* name;
} kAliases[] = {{"alaw", "pcm_alaw"}, {"mulaw", "pcm_mulaw"}, {"ulaw", "pcm_mulaw"}, {"g711a", "pcm_alaw"},
                {"g711u", "pcm_mulaw"}};

// Audio codecs whose packets the bytes do not time: named, but refused.
constexpr const char* kCoded[] = {"aac", "ac3", "eac3", "opus", "vorbis", "flac", "adpcm_g726", "g723_1", "g729",
                                  "gsm", "amr_nb", "amr_wb", "adpcm_ima_wav", "adpcm_ms", "speex", "wmav2"};

AudioCodec Of(const Entry& e) { return {e.name, e.media, e.format, e.bits, e.layer}; }

}  // namespace

// Matching is case-sensitive. The error quotes the name as given, not the resolved one, and is
// left untouched on success. A failed lookup returns an empty codec, whose zero bits make framed()
// true, so test known() first.
AudioCodec AudioCodec::Named(const std::string& given, std::string& error) {
  std::string name = given;
  for (const auto& a : kAliases)
    if (name == a.alias) name = a.name;
  for (const auto& e : kCodecs)
    if (name == e.name) return Of(e);
  for (const char* coded : kCoded)
    if (name == coded) {
      error = "audio-codec: " + given + " is not a sample format (PCM, G.711) or MPEG audio, whose packets can be timed";
      return {};
    }
  error = "audio-codec: not an audio codec: " + given + " (for example alaw, mulaw, pcm_s16le)";
  return {};
}

AudioCodec AudioCodec::MpegAudio() { return {"mpeg-audio", "audio/mpeg", nullptr, 0, 0}; }

// Needs a known codec, since media is null in an empty one. The caller owns the returned caps.
GstCaps* AudioCodec::Caps(unsigned rate, unsigned channels) const {
  GstCaps* caps = gst_caps_new_empty_simple(media);
  if (framed()) {
    gst_caps_set_simple(caps, "mpegversion", G_TYPE_INT, 1, "parsed", G_TYPE_BOOLEAN, FALSE, nullptr);
    if (layer) gst_caps_set_simple(caps, "layer", G_TYPE_INT, layer, nullptr);
    return caps;  // the parser reads rate and channels from the frame headers
  }
  // A-law and mu-law skip this, as their media type already tells the coding.
  if (format) gst_caps_set_simple(caps, "format", G_TYPE_STRING, format, "layout", G_TYPE_STRING, "interleaved", nullptr);
  gst_caps_set_simple(caps, "rate", G_TYPE_INT, static_cast<int>(rate ? rate : 8000), "channels", G_TYPE_INT,
                      static_cast<int>(channels ? channels : 1), nullptr);
  // GStreamer requires a mask for raw audio beyond two channels; 0 means no speaker positions.
  if (channels > 2)
    gst_caps_set_simple(caps, "channel-mask", GST_TYPE_BITMASK, static_cast<guint64>(0), nullptr);
  return caps;
}

uint64_t AudioCodec::Samples(size_t n, unsigned channels) const {
  // Keeps MPEG audio and an empty codec from dividing by zero below.
  if (!bits) return 0;
  // Counts samples per channel, dropping an incomplete last one: 320 bytes of 16-bit stereo give
  // 2560 / 32 = 80.
  return n * 8 / (static_cast<uint64_t>(bits) * (channels ? channels : 1));
}

}  // namespace fsxgst
