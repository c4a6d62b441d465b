/*
 * Turns one compressed key picture at a time into an RGB image. Decode opens or reuses a decoder,
 * puts remembered codec headers before a picture that lacks its own, drains the decoder to get the
 * frame out at once, and hands it to ScaleToImage. Decoder, packet, frame and scaler stay in the
 * object between calls, while Remember refreshes the headers from pictures that are skipped. Each
 * Decode that reaches the decoder leaves it flushed, so no picture depends on the one before.
 */
#include "tools/media/PictureDecoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

#include "tools/media/ElementaryStream.h"

namespace media {

bool ScaleToImage(const AVFrame* frame, int width, SwsContext** scale, Image* out) {
  if (!frame || frame->width <= 0 || frame->height <= 0) return false;
  const int w = width > 0 ? width : frame->width;
  // The height that keeps the shape, to the nearest even number of rows.
  int h = static_cast<int>((static_cast<int64_t>(frame->height) * w + frame->width) / (2 * frame->width)) * 2;
  // The rounding above would make 135 rows 136; at its own size the picture keeps its odd height.
  if (width <= 0) h = frame->height;
  // A very flat picture can round to no rows: 1000x2 at width 100 gives 1200 / 2000 = 0.
  h = std::max(h, 2);
  // The full-range ("J") formats of JPEG pictures are the plain ones with
  // full range, which libswscale takes without a warning.
  AVPixelFormat format = static_cast<AVPixelFormat>(frame->format);
  bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
  switch (format) {
    case AV_PIX_FMT_YUVJ420P: format = AV_PIX_FMT_YUV420P, fullRange = true; break;
    case AV_PIX_FMT_YUVJ422P: format = AV_PIX_FMT_YUV422P, fullRange = true; break;
    case AV_PIX_FMT_YUVJ444P: format = AV_PIX_FMT_YUV444P, fullRange = true; break;
    case AV_PIX_FMT_YUVJ440P: format = AV_PIX_FMT_YUV440P, fullRange = true; break;
    case AV_PIX_FMT_YUVJ411P: format = AV_PIX_FMT_YUV411P, fullRange = true; break;
    default: break;
  }
  *scale = sws_getCachedContext(*scale, frame->width, frame->height, format, w, h, AV_PIX_FMT_RGB24, SWS_BICUBIC,
                                nullptr, nullptr, nullptr);
  // When the sizes or format change, the old scaler is already freed here, so the caller's pointer
  // never dangles.
  if (!*scale) return false;
  {
    int* inv = nullptr;
    int* table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    // The cached scaler is matched by sizes, formats and flags, not by range, so the range is set
    // on every call; the other details go back as read.
    if (sws_getColorspaceDetails(*scale, &inv, &srcRange, &table, &dstRange, &brightness, &contrast, &saturation) >= 0)
      sws_setColorspaceDetails(*scale, inv, fullRange ? 1 : 0, table, dstRange, brightness, contrast, saturation);
  }
  *out = Image(w, h, 0);
  uint8_t* planes[4] = {out->rgb.data(), nullptr, nullptr, nullptr};
  int strides[4] = {w * 3, 0, 0, 0};
  sws_scale(*scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
  return true;
}

PictureDecoder::~PictureDecoder() {
  sws_freeContext(m_scale);
  av_frame_free(&m_frame);
  av_packet_free(&m_packet);
  avcodec_free_context(&m_context);
}

AVCodecContext* OpenDecoder(AVCodecID codec, int errorRecognition) {
  const AVCodec* decoder = avcodec_find_decoder(codec);
  AVCodecContext* context = decoder ? avcodec_alloc_context3(decoder) : nullptr;
  if (!context) return nullptr;
  context->thread_count = 1;  // one picture at a time: threads would only wait
  context->err_recognition = errorRecognition;
  // Freeing also sets the pointer to null, which is what the caller then gets.
  if (avcodec_open2(context, decoder, nullptr) < 0) avcodec_free_context(&context);
  return context;
}

bool PictureDecoder::Open(AVCodecID codec) {
  if (m_context && m_codec == codec) return true;
  avcodec_free_context(&m_context);
  if (!(m_context = OpenDecoder(codec))) return false;
  if (!m_packet) m_packet = av_packet_alloc();
  if (!m_frame) m_frame = av_frame_alloc();
  m_codec = codec;
  return m_packet && m_frame;
}

void PictureDecoder::Remember(AVCodecID codec, const uint8_t* p, size_t n) {
  std::vector<uint8_t> headers = CodecHeaders(codec, p, n);
  // A picture without headers must not wipe the ones kept from earlier.
  if (headers.empty()) return;
  m_headers = std::move(headers);
  m_headersOf = codec;
}

bool PictureDecoder::Decode(AVCodecID codec, const uint8_t* p, size_t n, int width, Image* out) {
  if (!Open(codec)) return false;
  m_bytes.clear();
  std::vector<uint8_t> headers = CodecHeaders(codec, p, n);
  if (!headers.empty()) {
    m_headers = std::move(headers);
    m_headersOf = codec;
  } else if (m_headersOf == codec) {
    m_bytes = m_headers;  // the last ones seen go first
  }
  m_bytes.insert(m_bytes.end(), p, p + n);
  // The packet's own buffer has the zeroed padding that libavcodec's parsers may read past the
  // end; m_bytes has none.
  if (av_new_packet(m_packet, static_cast<int>(m_bytes.size())) < 0) return false;
  std::memcpy(m_packet->data, m_bytes.data(), m_bytes.size());
  m_packet->flags |= AV_PKT_FLAG_KEY;
  bool got = avcodec_send_packet(m_context, m_packet) >= 0;
  av_packet_unref(m_packet);
  // The null packet starts the drain, so a decoder that holds frames back for reordering gives
  // this one up now.
  got = got && avcodec_send_packet(m_context, nullptr) >= 0 && avcodec_receive_frame(m_context, m_frame) >= 0;
  if (got) {  // anything else the drain gives is not wanted
    AVFrame* rest = av_frame_alloc();
    while (rest && avcodec_receive_frame(m_context, rest) >= 0) av_frame_unref(rest);
    av_frame_free(&rest);
  }
  // A drained decoder takes no more packets until flushed, so this runs after a failed picture
  // too.
  avcodec_flush_buffers(m_context);  // ready for the next picture
  if (!got) return false;
  const bool scaled = ScaleToImage(m_frame, width, &m_scale, out);
  av_frame_unref(m_frame);
  return scaled;
}

}  // namespace media
