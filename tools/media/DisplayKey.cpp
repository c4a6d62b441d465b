/*
 * Gives pictures taken in coded order a number that sorts them into display order, on a scale that
 * depends on the codec.
 */
#include "tools/media/DisplayKey.h"

#include <climits>

#include "tools/media/ElementaryStream.h"

namespace media {

DisplayKey::~DisplayKey() {
  if (m_parser) av_parser_close(m_parser);
  avcodec_free_context(&m_context);
}

int64_t DisplayKey::Next(AVCodecID codec, const uint8_t* p, size_t n) {
  const int64_t index = m_count++;
  if (codec == AV_CODEC_ID_MPEG4) {
    int type = -1;  // vop_coding_type of the first VOP
    ForEachUnit(p, n, [&](size_t c, size_t end) {
      if (type < 0 && p[c] == 0xB6 && c + 1 < end) type = p[c + 1] >> 6;
    });
    if (type == 2) {
      // Coded I P B gets 4096, 8192 and 4097, so the B-VOP sorts between its anchors; up to 4095
      // B-VOPs in a row stay below the later anchor's key.
      return (m_anchors - 1) * 4096 + ++m_bs;  // between the last two anchors
    }
    m_bs = 0;
    return ++m_anchors * 4096;
  }
  if (codec != AV_CODEC_ID_H264 || n > INT_MAX) return index;
  if (!m_parser) {
    m_parser = av_parser_init(AV_CODEC_ID_H264);
    m_context = m_parser ? avcodec_alloc_context3(nullptr) : nullptr;
    if (!m_context) return index;
    m_parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;  // each call is one picture
  }
  if (!m_context) return index;
  bool idr = false;
  ForEachUnit(p, n, [&](size_t c, size_t) { idr = idr || (p[c] & 0x1F) == 5; });
  uint8_t* out = nullptr;
  int outSize = 0;
  av_parser_parse2(m_parser, m_context, &out, &outSize, p, static_cast<int>(n), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
  if (idr) ++m_period;
  // Each IDR picture opens a new range of 2^32 keys; adding 2^31 keeps negative order counts
  // inside their own range.
  return m_period * (int64_t{1} << 32) + int64_t{m_parser->output_picture_number} + (int64_t{1} << 31);
}

}  // namespace media
