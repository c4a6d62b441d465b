#include "support/Clips.h"

namespace fsxtest::clips {

extern const unsigned char kH264Clip[];
extern const size_t kH264ClipSize;
extern const unsigned char kMpeg4Clip[];
extern const size_t kMpeg4ClipSize;
extern const unsigned char kAlawClip[];
extern const size_t kAlawClipSize;
extern const unsigned char kMp2Clip[];
extern const size_t kMp2ClipSize;

namespace {

// Offsets of every 00 00 01 in [0, n), each moved back over one leading
// zero byte (the 4-byte form of a start code).
std::vector<size_t> StartCodes(const uint8_t* p, size_t n) {
  std::vector<size_t> at;
  for (size_t i = 0; i + 3 <= n; ++i) {
    if (p[i] || p[i + 1] || p[i + 2] != 1) continue;
    at.push_back(i > 0 && p[i - 1] == 0 ? i - 1 : i);
    i += 2;
  }
  return at;
}

// The byte after the 00 00 01 of the start code at 'at'.
size_t CodeByte(const uint8_t* p, size_t at) {
  return p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1 ? at + 3 : at + 4;
}

// How a codec's byte stream falls into pictures; c is the byte after a
// start code's 00 00 01, end where the unit it opens ends.
struct Syntax {
  bool (*begins)(const uint8_t* p, size_t c, size_t end, bool picture);  // a new picture starts here
  bool (*picture)(uint8_t code);                                         // the unit is picture data
  bool (*key)(const uint8_t* p, size_t c, size_t end);                   // the unit makes a key picture
};

std::vector<Picture> Cut(const uint8_t* p, size_t n, const Syntax& syntax) {
  std::vector<Picture> pictures;
  std::vector<size_t> codes = StartCodes(p, n);
  size_t start = 0;
  bool picture = false;  // the current unit holds picture data
  bool key = false;
  for (size_t k = 0; k < codes.size(); ++k) {
    const size_t at = codes[k], end = k + 1 < codes.size() ? codes[k + 1] : n;
    const size_t c = CodeByte(p, at);
    if (c >= end) continue;
    if (syntax.begins(p, c, end, picture) && at > start) {
      pictures.push_back({Bytes(p + start, p + at), key});
      start = at;
      picture = key = false;
    }
    key = key || syntax.key(p, c, end);
    picture = picture || syntax.picture(p[c]);
  }
  if (start < n) pictures.push_back({Bytes(p + start, p + n), key});
  return pictures;
}

bool H264Begins(const uint8_t* p, size_t c, size_t end, bool picture) {
  const unsigned type = p[c] & 0x1F;
  if (type == 9) return true;
  if (!picture) return false;
  if (type == 6 || type == 7 || type == 8 || (type >= 14 && type <= 18)) return true;
  // A slice whose first_mb_in_slice (ue(v)) is 0: its first bit is 1.
  return (type == 1 || type == 5) && c + 1 < end && (p[c + 1] & 0x80);
}

bool H264Slice(uint8_t code) { return (code & 0x1F) == 1 || (code & 0x1F) == 5; }
bool H264Key(const uint8_t* p, size_t c, size_t) { return (p[c] & 0x1F) == 5; }

bool Mpeg4Begins(const uint8_t* p, size_t c, size_t, bool picture) {
  if (!picture) return false;
  const uint8_t code = p[c];
  // A VOP, or the first header of a group (VOS, VO, VO, VOL, GOV).
  return code == 0xB6 || code == 0xB0 || code == 0xB5 || code <= 0x2F || code == 0xB3;
}

bool Mpeg4Vop(uint8_t code) { return code == 0xB6; }
// vop_coding_type, the two bits after the VOP start code: 0 intra.
bool Mpeg4Key(const uint8_t* p, size_t c, size_t end) { return p[c] == 0xB6 && c + 1 < end && (p[c + 1] >> 6) == 0; }

}  // namespace

const std::vector<Picture>& H264() {
  static const std::vector<Picture> pictures = Cut(kH264Clip, kH264ClipSize, {H264Begins, H264Slice, H264Key});
  return pictures;
}

const std::vector<Picture>& Mpeg4() {
  static const std::vector<Picture> pictures = Cut(kMpeg4Clip, kMpeg4ClipSize, {Mpeg4Begins, Mpeg4Vop, Mpeg4Key});
  return pictures;
}

const Bytes& Alaw() {
  static const Bytes samples(kAlawClip, kAlawClip + kAlawClipSize);
  return samples;
}

size_t MpegAudioFrameLength(const uint8_t* p, size_t n) {
  if (n < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
  const unsigned version = (p[1] >> 3) & 3, layer = (p[1] >> 1) & 3;  // version 3: MPEG-1; layer 3: Layer I
  const unsigned rateIndex = p[2] >> 4, freqIndex = (p[2] >> 2) & 3, padding = (p[2] >> 1) & 1;
  if (version == 1 || layer == 0 || rateIndex == 0 || rateIndex == 15 || freqIndex == 3) return 0;
  static const uint16_t kKbits[2][3][15] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 Layer I
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // Layer II
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},     // Layer III
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2/2.5 Layer I
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // Layer II
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};        // Layer III
  static const uint32_t kHz[3] = {44100, 48000, 32000};
  const bool mpeg1 = version == 3;
  const uint32_t hz = kHz[freqIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  const uint32_t bits = kKbits[mpeg1 ? 0 : 1][3 - layer][rateIndex] * 1000u;
  if (layer == 3) return (12 * bits / hz + padding) * 4;
  const uint32_t perFrame = layer == 1 && !mpeg1 ? 72 : 144;
  return perFrame * bits / hz + padding;
}

const std::vector<Bytes>& Mp2Frames() {
  static const std::vector<Bytes> frames = [] {
    std::vector<Bytes> out;
    for (size_t at = 0; at < kMp2ClipSize;) {
      size_t n = MpegAudioFrameLength(kMp2Clip + at, kMp2ClipSize - at);
      if (!n || at + n > kMp2ClipSize) break;
      out.emplace_back(kMp2Clip + at, kMp2Clip + at + n);
      at += n;
    }
    return out;
  }();
  return frames;
}

}  // namespace fsxtest::clips
