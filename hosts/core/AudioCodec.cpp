/*
 * Looks codecs up in one constant table by name, AVI format tag or MPEG layer, and checks or
 * measures payload bytes against the entry found. A given name is lowered, then tried as an alias,
 * then searched in the table. Lookups return pointers into that table, which stay valid for the
 * whole run and are not to be freed, or null when nothing matches.
 */
#include "hosts/core/AudioCodec.h"

#include "hosts/core/MpegAudioHeader.h"

namespace hosts {

namespace {

using S = AudioCodec::Samples;

// The codecs remux writes first, in the order --help names them.
constexpr AudioCodec kCodecs[] = {
    {"pcm_alaw", 8, 0, S::Alaw, false, true},
    {"pcm_mulaw", 8, 0, S::Mulaw, false, true},
    {"pcm_s16le", 16, 0, S::Signed, false, true},
    {"pcm_s16be", 16, 0, S::Signed, true, true},
    {"pcm_u8", 8, 0, S::Unsigned, false, true},
    {"pcm_s8", 8, 0, S::Signed, false, true},
    {"pcm_s24le", 24, 0, S::Signed, false, true},
    {"pcm_s32le", 32, 0, S::Signed, false, true},
    {"pcm_f32le", 32, 0, S::Float, false, true},
    {"mp1", 0, 1, S::Mpeg, false, true},
    {"mp2", 0, 2, S::Mpeg, false, true},
    {"mp3", 0, 3, S::Mpeg, false, true},
    {"pcm_u16le", 16, 0, S::Unsigned, false, false},
    {"pcm_u16be", 16, 0, S::Unsigned, true, false},
    {"pcm_s24be", 24, 0, S::Signed, true, false},
    {"pcm_u24le", 24, 0, S::Unsigned, false, false},
    {"pcm_u24be", 24, 0, S::Unsigned, true, false},
    {"pcm_s32be", 32, 0, S::Signed, true, false},
    {"pcm_u32le", 32, 0, S::Unsigned, false, false},
    {"pcm_u32be", 32, 0, S::Unsigned, true, false},
    {"pcm_f32be", 32, 0, S::Float, true, false},
    {"pcm_f64le", 64, 0, S::Float, false, false},
    {"pcm_f64be", 64, 0, S::Float, true, false},
};

// Other names of the G.711 laws.
constexpr struct {
  // In lower case, since Named compares it with a lowered name.
  const char* alias;
  // Has to equal a name in kCodecs exactly, or the alias finds nothing.
  const char* name;
} kAliases[] = {
    {"alaw", "pcm_alaw"}, {"g711a", "pcm_alaw"}, {"mulaw", "pcm_mulaw"}, {"ulaw", "pcm_mulaw"}, {"g711u", "pcm_mulaw"}};

// Audio codecs whose packets the bytes do not time.
constexpr const char* kUntimed[] = {"aac",           "ac3",      "eac3",  "opus", "vorbis", "flac",
                                    "adpcm_g726",    "g723_1",   "g729",  "gsm",  "amr_nb", "amr_wb",
                                    "adpcm_ima_wav", "adpcm_ms", "speex", "wmav2"};

// Changes ASCII letters only, so the locale has no say in which names match.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

const AudioCodec* ByName(const std::string& name) {
  for (const AudioCodec& c : kCodecs)
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace

// G711U becomes g711u, whose alias entry leads to pcm_mulaw; PCM_S16LE is no alias and is found in
// the table directly.
const AudioCodec* AudioCodec::Named(const std::string& given) {
  const std::string name = Lower(given);
  for (const auto& a : kAliases)
    if (name == a.alias) return ByName(a.name);
  return ByName(name);
}

const AudioCodec* AudioCodec::RemuxNamed(const std::string& name) {
  const AudioCodec* c = Named(name);
  // pcm_f64le is in the table but not marked remuxed, so Named finds it and this gives null.
  return c && c->remuxed ? c : nullptr;
}

bool AudioCodec::Untimed(const std::string& given) {
  const std::string name = Lower(given);
  for (const char* untimed : kUntimed)
    if (name == untimed) return true;
  return false;
}

const AudioCodec* AudioCodec::OfWaveFormat(unsigned tag, unsigned bits) {
  switch (tag) {
    case 0x0001:
      // PCM in a wave format is unsigned at 8 bits and signed, little-endian above that, so the
      // width alone picks the entry.
      return ByName(bits == 8    ? "pcm_u8"
                    : bits == 16 ? "pcm_s16le"
                    : bits == 24 ? "pcm_s24le"
                    : bits == 32 ? "pcm_s32le"
                                 : "");
    case 0x0003: return bits == 32 ? ByName("pcm_f32le") : nullptr;
    case 0x0006: return ByName("pcm_alaw");
    case 0x0007: return ByName("pcm_mulaw");
    case 0x0050: return ByName("mp2");  // MPEG-1 Layer I or II: the frame headers tell which
    case 0x0055: return ByName("mp3");
    default: return nullptr;
  }
}

const AudioCodec* AudioCodec::OfMpegLayer(int layer) {
  // A layer outside 1 to 3 gives null.
  return layer == 1 ? ByName("mp1") : layer == 2 ? ByName("mp2") : layer == 3 ? ByName("mp3") : nullptr;
}

std::string AudioCodec::Names() {
  std::string out = "alaw, mulaw";  // the short names first
  // Follows the table's order, so moving an entry there changes the help text.
  for (const AudioCodec& c : kCodecs)
    if (c.remuxed) out += std::string(", ") + c.name;
  return out;
}

bool AudioCodec::Fits(const uint8_t* p, size_t n, std::string* why) const {
  if (!layer) return true;
  MpegAudioHeader h;
  // A header of another layer does not do: mp3 given Layer II frames fails, and the reason then
  // names Layer II.
  if (MpegAudioHeader::Find(p, n, &h) && h.layer == layer) return true;
  static const char* const kLayers[] = {"", "I", "II", "III"};
  // The caller may pass null for why; on success it is left untouched.
  if (why)
    *why = MpegAudioHeader::Find(p, n, &h)
               ? std::string("its frame headers are of MPEG audio Layer ") + kLayers[h.layer]
               : std::string("it holds no MPEG audio frame headers");
  return false;
}

int64_t AudioCodec::SampleCount(size_t n, int channels) const {
  // MPEG audio entries have 0 bits, which would make the divisor below 0.
  if (bits <= 0 || channels <= 0) return 0;
  // Counts samples per channel and drops an incomplete one: 1026 bytes of 16-bit stereo are 8208 /
  // 32, so 256.
  return static_cast<int64_t>(n * 8 / (static_cast<size_t>(bits) * static_cast<size_t>(channels)));
}

}  // namespace hosts
