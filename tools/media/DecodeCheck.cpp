#include "tools/media/DecodeCheck.h"

#include "tools/media/PictureDecoder.h"

#include <fmt/format.h>

#include <climits>
#include <cstring>

namespace media {

using namespace hosts;

namespace {

std::string Error(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

// The pictures the decoder may hold back before it gives one out, at most:
// older ones never come out (a decoder drops what it cannot show).
constexpr size_t kMaxHeld = 64;

}  // namespace

DecodeCheck::~DecodeCheck() {
  av_frame_free(&m_frame);
  av_packet_free(&m_packet);
  avcodec_free_context(&m_context);
}

bool DecodeCheck::Open(AVCodecID codec) {
  if (m_context && m_codec == codec) return true;
  avcodec_free_context(&m_context);
  m_codec = codec;
  // One thread, so that each error belongs to its picture; explode: an
  // error in a picture is an error of its packet (libavcodec conceals it
  // otherwise, and only says so in its log).
  if (!(m_context = OpenDecoder(codec, AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_EXPLODE))) return false;
  if (!m_packet) m_packet = av_packet_alloc();
  if (!m_frame) m_frame = av_frame_alloc();
  return m_packet && m_frame;
}

void DecodeCheck::Fail(int64_t tag, const std::string& why) {
  auto it = m_sent.find(tag);
  if (it == m_sent.end()) return;
  m_fail({it->second.offset, it->second.length, "decode", fmt::format("picture at {} {}", it->second.text, why), 0});
  m_sent.erase(it);
}

void DecodeCheck::Receive() {
  for (;;) {
    const int r = avcodec_receive_frame(m_context, m_frame);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    if (r < 0) {  // the picture last sent
      Fail(m_next - 1, "does not decode: " + Error(r));
      return;
    }
    const int64_t tag = m_frame->pts;
    if (m_frame->flags & AV_FRAME_FLAG_CORRUPT)
      Fail(tag, "decodes as corrupt");
    else if (m_frame->decode_error_flags)
      Fail(tag, fmt::format("decodes with errors (0x{:x})", static_cast<unsigned>(m_frame->decode_error_flags)));
    else
      m_sent.erase(tag);
    ++m_decoded;
    av_frame_unref(m_frame);
  }
}

void DecodeCheck::Picture(const media::Picture& p, const std::string& text) {
  if (!Open(p.codec) || p.size > INT_MAX / 2) {
    m_fail({p.offset, p.info.FrameLength, "decode",
            fmt::format("picture at {}: libavcodec cannot decode {}", text, avcodec_get_name(p.codec)), 0});
    return;
  }
  const int64_t tag = m_next++;
  m_sent[tag] = {p.offset, p.info.FrameLength, text};
  if (av_new_packet(m_packet, static_cast<int>(p.size)) < 0) return;
  std::memcpy(m_packet->data, p.data, p.size);
  m_packet->pts = m_packet->dts = tag;
  if (p.key) m_packet->flags |= AV_PKT_FLAG_KEY;
  const int r = avcodec_send_packet(m_context, m_packet);
  av_packet_unref(m_packet);
  if (r < 0 && r != AVERROR(EAGAIN)) Fail(tag, "does not decode: " + Error(r));
  Receive();
  while (m_sent.size() > kMaxHeld) m_sent.erase(m_sent.begin());
}

void DecodeCheck::Finish() {
  if (m_context) {
    avcodec_send_packet(m_context, nullptr);
    Receive();
  }
}

}  // namespace media
