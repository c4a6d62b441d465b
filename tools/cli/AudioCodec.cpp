/*
 * Resolves a codec name, a WAVE format tag or an MPEG layer number to an entry of one constant
 * table, and answers null when nothing matches. All three lookups end in ByName, so the table's
 * spelling of a name is the key that the aliases and the tag and layer cases must use. Fits and
 * Samples then judge data by the entry found.
 */
#include "AudioCodec.h"

#include "MpegAudioHeader.h"

namespace cli {

namespace {

// An entry has a sample width or an MPEG layer, with 0 for the other: layer 0 makes Fits accept
// any data, width 0 makes Samples answer 0.
constexpr AudioCodec kCodecs[] = {
    {"pcm_alaw", 8, 0},   {"pcm_mulaw", 8, 0}, {"pcm_s16le", 16, 0}, {"pcm_s16be", 16, 0}, {"pcm_u8", 8, 0},
    {"pcm_s8", 8, 0},     {"pcm_s24le", 24, 0}, {"pcm_s32le", 32, 0}, {"pcm_f32le", 32, 0}, {"mp1", 0, 1},
    {"mp2", 0, 2},        {"mp3", 0, 3},
};

// Other names of the G.711 laws.
constexpr struct {
  const char* alias;
  const char* name;
} kAliases[] = {{"alaw", "pcm_alaw"}, {"g711a", "pcm_alaw"}, {"mulaw", "pcm_mulaw"}, {"ulaw", "pcm_mulaw"},
                {"g711u", "pcm_mulaw"}};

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

const AudioCodec* AudioCodec::Named(const std::string& given) {
  const std::string name = Lower(given);
  for (const auto& a : kAliases)
    if (name == a.alias) return ByName(a.name);
  return ByName(name);
}

const AudioCodec* AudioCodec::OfWaveFormat(unsigned tag, unsigned bits) {
  switch (tag) {
    case 0x0001:
      return ByName(bits == 8 ? "pcm_u8" : bits == 16 ? "pcm_s16le" : bits == 24 ? "pcm_s24le"
                    : bits == 32 ? "pcm_s32le" : "");
    case 0x0003: return bits == 32 ? ByName("pcm_f32le") : nullptr;
    case 0x0006: return ByName("pcm_alaw");
    case 0x0007: return ByName("pcm_mulaw");
    case 0x0050: return ByName("mp2");  // MPEG-1 Layer I or II: the frame headers tell which
    case 0x0055: return ByName("mp3");
    default: return nullptr;
  }
}

const AudioCodec* AudioCodec::OfMpegLayer(int layer) {
  return layer == 1 ? ByName("mp1") : layer == 2 ? ByName("mp2") : layer == 3 ? ByName("mp3") : nullptr;
}

std::string AudioCodec::Names() {
  std::string out = "alaw, mulaw";  // the short names first
  for (const AudioCodec& c : kCodecs) out += std::string(", ") + c.name;
  return out;
}

bool AudioCodec::Fits(const uint8_t* p, size_t n, std::string* why) const {
  if (!layer) return true;
  MpegAudioHeader h;
  if (MpegAudioHeader::Find(p, n, &h) && h.layer == layer) return true;
  static const char* const kLayers[] = {"", "I", "II", "III"};
  // The second search tells apart headers of another layer, which the message names, from no
  // headers at all.
  if (why)
    *why = MpegAudioHeader::Find(p, n, &h) ? std::string("its frame headers are of MPEG audio Layer ") + kLayers[h.layer]
                                            : std::string("it holds no MPEG audio frame headers");
  return false;
}

int64_t AudioCodec::Samples(size_t n, int channels) const {
  if (bits <= 0 || channels <= 0) return 0;
  // Rounds down to whole samples per channel: 1003 bytes of 16-bit stereo give 8024 / 32 = 250,
  // the last 3 bytes not counted.
  return static_cast<int64_t>(n * 8 / (static_cast<size_t>(bits) * static_cast<size_t>(channels)));
}

}  // namespace cli
