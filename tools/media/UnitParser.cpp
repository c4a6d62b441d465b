#include "UnitParser.h"

#include <climits>

namespace cli::media {

UnitParser::UnitParser(AVCodecID codec) {
  m_parser = av_parser_init(codec);
  if (m_parser) m_context = avcodec_alloc_context3(nullptr);
}

UnitParser::~UnitParser() {
  if (m_parser) av_parser_close(m_parser);
  avcodec_free_context(&m_context);
}

void UnitParser::Parse(const uint8_t* p, size_t n, int64_t pts, int64_t tag, const Sink& sink) {
  const bool flush = n == 0;
  do {
    uint8_t* out = nullptr;
    int outSize = 0;
    const int chunk = static_cast<int>(n > INT_MAX / 2 ? INT_MAX / 2 : n);
    const int used = av_parser_parse2(m_parser, m_context, &out, &outSize, p, chunk, pts, AV_NOPTS_VALUE, tag);
    if (used < 0) return;
    p += used;
    n -= static_cast<size_t>(used);
    pts = AV_NOPTS_VALUE;  // the time stamp belongs to the first unit only
    if (outSize > 0)
      sink({out, static_cast<size_t>(outSize), m_parser->pts, TagAt(m_parser->frame_offset),
            m_parser->key_frame == 1, m_parser->duration > 0 ? m_parser->duration : 0});
    else if (flush || used == 0)
      break;
  } while (n > 0 || flush);
}

int64_t UnitParser::TagAt(int64_t offset) {
  // The Feed the unit began in; older ones are not asked for again.
  while (m_tags.size() > 1 && m_tags[1].first <= offset) m_tags.pop_front();
  return m_tags.empty() ? -1 : m_tags.front().second;
}

void UnitParser::Feed(const uint8_t* p, size_t n, int64_t pts, int64_t tag, const Sink& sink) {
  if (!Usable() || !n) return;
  m_tags.emplace_back(m_fed, tag);
  m_fed += static_cast<int64_t>(n);
  Parse(p, n, pts, tag, sink);
}

void UnitParser::Flush(const Sink& sink) {
  if (Usable()) Parse(nullptr, 0, AV_NOPTS_VALUE, -1, sink);
}

void UnitParser::PictureSize(AVCodecID codec, const uint8_t* p, size_t n, int* width, int* height) {
  *width = *height = 0;
  UnitParser parser(codec);
  if (!parser.Usable()) return;
  const Sink note = [&](const Unit&) {
    if (parser.m_parser->width > 0 && parser.m_parser->height > 0)
      *width = parser.m_parser->width, *height = parser.m_parser->height;
  };
  parser.Feed(p, n, AV_NOPTS_VALUE, 0, note);
  parser.Flush(note);
  if (!*width && parser.m_context->width > 0) *width = parser.m_context->width, *height = parser.m_context->height;
}

}  // namespace cli::media
