#include "ElementaryStream.h"

namespace cli::media {

AVCodecID VideoCodecOf(const FSX_FrameInfo& f, const uint8_t* p, size_t n) {
  switch (f.Codec) {
    case 1: return AV_CODEC_ID_MPEG4;
    case 4: return AV_CODEC_ID_H264;
    case 3: return n >= 2 && p[0] == 0xFF && p[1] == 0xD8 ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_NONE;
    default: return AV_CODEC_ID_NONE;
  }
}

AVCodecID ProbeStartCodes(const uint8_t* p, size_t n) {
  AVCodecID found = AV_CODEC_ID_NONE;
  ForEachUnit(p, n, [&](size_t c, size_t) {
    if (found != AV_CODEC_ID_NONE) return;
    const uint8_t code = p[c];
    if (code == 0xB3) found = AV_CODEC_ID_MPEG2VIDEO;
    else if (code == 0xB0 || code == 0xB5 || code == 0xB6 || code <= 0x2F) found = AV_CODEC_ID_MPEG4;
    else if (code < 0x80 && ((code & 0x1F) == 7 || (code & 0x1F) == 9 || (code & 0x1F) == 1 || (code & 0x1F) == 5))
      found = AV_CODEC_ID_H264;
  });
  return found;
}

bool IsKeyPicture(AVCodecID codec, const uint8_t* p, size_t n, bool recordSaysKey) {
  bool key = false;
  switch (codec) {
    case AV_CODEC_ID_MJPEG: return true;
    case AV_CODEC_ID_H264:
      ForEachUnit(p, n, [&](size_t c, size_t) {
        const unsigned type = p[c] & 0x1F;
        key = key || type == 5 || (type == 7 && recordSaysKey);
      });
      return key;
    case AV_CODEC_ID_MPEG4: {
      bool vop = false;  // the first VOP decides
      ForEachUnit(p, n, [&](size_t c, size_t end) {
        if (vop || p[c] != 0xB6) return;
        vop = true;
        key = c + 1 < end && (p[c + 1] >> 6) == 0;  // vop_coding_type I
      });
      return key;
    }
    case AV_CODEC_ID_MPEG2VIDEO:
      ForEachUnit(p, n, [&](size_t c, size_t) { key = key || p[c] == 0xB3; });
      return key;
    default: return recordSaysKey;
  }
}

std::vector<uint8_t> CodecHeaders(AVCodecID codec, const uint8_t* p, size_t n) {
  std::vector<uint8_t> out;
  if (codec == AV_CODEC_ID_H264) {
    ForEachUnit(p, n, [&](size_t c, size_t end) {
      const unsigned type = p[c] & 0x1F;
      if (type != 7 && type != 8) return;
      while (end > c && p[end - 1] == 0) --end;  // the zero byte of a following 4-byte start code
      out.insert(out.end(), {0, 0, 0, 1});
      out.insert(out.end(), p + c, p + end);
    });
  } else if (codec == AV_CODEC_ID_MPEG4 || codec == AV_CODEC_ID_MPEG2VIDEO) {
    // From the first header up to the group of VOPs (pictures) or the first picture.
    size_t first = n, stop = n;
    ForEachUnit(p, n, [&](size_t c, size_t) {
      const uint8_t code = p[c];
      const bool picture = codec == AV_CODEC_ID_MPEG4 ? code == 0xB3 || code == 0xB6 : code == 0xB8 || code == 0x00;
      if (stop != n) return;
      if (picture) stop = c - 3;
      else if (first == n) first = c - 3;
    });
    if (first < stop && stop != n) out.assign(p + first, p + stop);
  }
  return out;
}

}  // namespace cli::media
