#include "tools/media/ElementaryStream.h"

namespace media {

AVCodecID VideoCodecOf(const FSX_FrameInfo& f, const uint8_t* p, size_t n) {
  switch (f.Codec) {
    case 1: return AV_CODEC_ID_MPEG4;
    case 4: return AV_CODEC_ID_H264;
    case 3: return n >= 2 && p[0] == 0xFF && p[1] == 0xD8 ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_NONE;
    default: return AV_CODEC_ID_NONE;
  }
}

AVCodecID ProbeStartCodes(const uint8_t* p, size_t n) {
  // Codes of 0x80 and up are no H.264 NAL unit (its first bit is 0); MPEG-4
  // Part 2 has visual object sequences (B0) and VOPs (B6), MPEG-1/2 video
  // sequence headers (B3, the code of an MPEG-4 group of VOPs) and groups
  // of pictures (B8).
  bool mpeg4 = false, mpeg2 = false, h264 = false;
  ForEachUnit(p, n, [&](size_t c, size_t) {
    const uint8_t code = p[c];
    const unsigned type = code & 0x1F;
    mpeg4 = mpeg4 || code == 0xB0 || code == 0xB6;
    mpeg2 = mpeg2 || code == 0xB3 || code == 0xB8;
    h264 = h264 || (code < 0x80 && (type == 1 || type == 5 || type == 7 || type == 8 || type == 9));
  });
  return mpeg4 ? AV_CODEC_ID_MPEG4 : mpeg2 ? AV_CODEC_ID_MPEG2VIDEO : h264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_NONE;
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
    case AV_CODEC_ID_MPEG2VIDEO: ForEachUnit(p, n, [&](size_t c, size_t) { key = key || p[c] == 0xB3; }); return key;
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
      if (picture)
        stop = c - 3;
      else if (first == n)
        first = c - 3;
    });
    if (first < stop && stop != n) out.assign(p + first, p + stop);
  }
  return out;
}

}  // namespace media
