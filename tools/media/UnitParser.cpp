/*
 * Cuts a byte stream into units and gives each the tag and time stamps of the piece it began in.
 * Feed records where its bytes lie in the stream and hands a padded copy to Parse, which calls the
 * sink for each unit that comes out and finds its piece by stream offset. A unit may come out only
 * when later bytes arrive, so the stream has to end with Flush.
 */
#include "tools/media/UnitParser.h"

#include <climits>

namespace media {

UnitParser::UnitParser(AVCodecID codec) : m_codec(codec) {
  m_parser = av_parser_init(codec);
  if (m_parser) m_context = avcodec_alloc_context3(nullptr);
}

UnitParser::~UnitParser() {
  if (m_parser) av_parser_close(m_parser);
  avcodec_free_context(&m_context);
}

void UnitParser::Parse(const uint8_t* p, size_t n, const Sink& sink) {
  const bool flush = n == 0;
  do {
    uint8_t* out = nullptr;
    int outSize = 0;
    const int chunk = static_cast<int>(n > INT_MAX / 2 ? INT_MAX / 2 : n);
    // A call may take bytes without giving a unit, or give a unit and leave bytes over, so the
    // loop goes on from wherever the parser stopped. When flushing, it is called with no bytes
    // until no more units come out.
    const int used = av_parser_parse2(m_parser, m_context, &out, &outSize, p, chunk, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (used < 0) return;
    p += used;
    n -= static_cast<size_t>(used);
    if (outSize > 0) {
      Piece* piece = PieceAt(m_parser->frame_offset);
      Unit u{out,
             static_cast<size_t>(outSize),
             AV_NOPTS_VALUE,
             AV_NOPTS_VALUE,
             piece ? piece->tag : -1,
             m_parser->key_frame == 1,
             m_parser->pict_type,
             m_parser->output_picture_number};
      // Only the first unit to begin in a piece gets its stamps; a second one there would
      // otherwise repeat the same time. The tag goes to both.
      if (piece && !piece->taken) {
        u.pts = piece->pts;
        u.dts = piece->dts;
        piece->taken = true;
      }
      sink(u);
    } else if (flush || used == 0)
      break;
  } while (n > 0 || flush);
}

int64_t UnitParser::FrameInterval() const {
  if (!m_context || m_context->framerate.num <= 0 || m_context->framerate.den <= 0) return 0;
  // H.264 timing counts fields.
  const int64_t ticks = m_codec == AV_CODEC_ID_H264 ? 2 : 1;
  // For H.264 at 50 ticks a second this gives 2000000 / 50 = 40000 µs, which is 25 pictures a
  // second.
  return av_rescale(1000000 * ticks, m_context->framerate.den, m_context->framerate.num);
}

// Offsets have to rise from call to call, as pieces passed are dropped: with pieces at 0, 100 and
// 200, offset 150 drops the first and returns the second.
UnitParser::Piece* UnitParser::PieceAt(int64_t offset) {
  while (m_pieces.size() > 1 && m_pieces[1].offset <= offset) m_pieces.pop_front();
  return m_pieces.empty() || m_pieces.front().offset > offset ? nullptr : &m_pieces.front();
}

void UnitParser::Feed(const uint8_t* p, size_t n, int64_t pts, int64_t dts, int64_t tag, const Sink& sink) {
  if (!Usable() || !n) return;
  m_pieces.push_back({m_fed, tag, pts, dts, false});
  m_fed += static_cast<int64_t>(n);
  m_padded.assign(p, p + n);
  m_padded.resize(n + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  Parse(m_padded.data(), n, sink);
}

void UnitParser::Flush(const Sink& sink) {
  if (Usable()) Parse(nullptr, 0, sink);
}

void UnitParser::PictureSize(AVCodecID codec, const uint8_t* p, size_t n, int* width, int* height) {
  *width = *height = 0;
  UnitParser parser(codec);
  if (!parser.Usable()) return;
  // The size is taken while the unit is being handed out, so if several units come, the last with
  // a size wins.
  const Sink note = [&](const Unit&) {
    if (parser.m_parser->width > 0 && parser.m_parser->height > 0)
      *width = parser.m_parser->width, *height = parser.m_parser->height;
  };
  parser.Feed(p, n, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0, note);
  parser.Flush(note);
  // Some sizes end up only in the codec context, so that is the fallback.
  if (!*width && parser.m_context->width > 0) *width = parser.m_context->width, *height = parser.m_context->height;
}

}  // namespace media
