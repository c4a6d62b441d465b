/*
 * Writes coded video and audio into one MP4 or Matroska file through libavformat. The constructor
 * settles the container and allocates the muxer context, streams are added next, and Begin creates
 * the file and writes its header; packets may follow only then, and Finish completes the file.
 * Times come in as µs and are rescaled to each stream's time base. Failures are thrown as Failure,
 * and a file opened but not finished is removed by the destructor.
 */
#include "tools/media/Output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "hosts/core/Failure.h"
#include "hosts/core/OutputFile.h"

namespace media {

using namespace hosts;

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 names pass through as
// they are.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

std::string Error(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

}  // namespace

Output::Output(const std::string& path, const std::string& format, bool force) : m_path(path), m_force(force) {
  std::string kind = format;
  if (kind.empty()) {
    const size_t dot = path.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : Lower(path.substr(dot + 1));
    if (ext == "mp4" || ext == "m4v" || ext == "mov")
      kind = "mp4";
    else if (ext == "mkv")
      kind = "mkv";
    else
      throw Failure(kExitUsage, path + ": give a .mp4 or .mkv name, or --format mp4|mkv");
  }
  m_mp4 = kind == "mp4";
  RefuseToReplace(path, force);
  if (avformat_alloc_output_context2(&m_context, nullptr, m_mp4 ? "mp4" : "matroska", path.c_str()) < 0 || !m_context)
    throw Failure(kExitInput, path + ": libavformat has no " + kind + " writer");
  // Matroska keeps codecs it has no name of (G.711 among them) in the
  // stream format record of Windows, as players expect.
  if (!m_mp4) m_context->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
}

Output::~Output() {
  // The output is closed before the context that holds its pb is freed, and before the file is
  // removed. m_opened is set only once avio_open succeeds, so a file that Begin refused to replace
  // is not deleted here.
  if (m_context) {
    if (m_opened) avio_closep(&m_context->pb);
    avformat_free_context(m_context);
  }
  if (m_opened && !m_finished) std::remove(m_path.c_str());
}

// Sets an option private to the muxer, so it has to come before Begin, where the header is written
// with it.
void Output::SetMuxerOption(const char* key, const char* value) {
  if (av_opt_set(m_context->priv_data, key, value, 0) < 0)
    throw Failure(kExitInput, m_path + ": the muxer takes no " + key + " " + value);
}

// The query can also answer with a negative value when libavformat does not know; only a plain 1
// counts as yes.
bool Output::CanHold(AVCodecID codec) const {
  return avformat_query_codec(m_context->oformat, codec, m_context->strict_std_compliance) == 1;
}

void Output::AddVideo(AVCodecID codec, int width, int height, const std::vector<uint8_t>& headers, const Rate& rate) {
  m_video = avformat_new_stream(m_context, nullptr);
  if (!m_video) Fail("cannot add the video stream", AVERROR(ENOMEM));
  AVCodecParameters* par = m_video->codecpar;
  par->codec_type = AVMEDIA_TYPE_VIDEO;
  par->codec_id = codec;
  par->width = width;
  par->height = height;
  if (!headers.empty()) {
    // libavcodec's allocator is needed because the stream's parameters own this buffer and free it
    // with the context. The zeroed padding is there for bitstream readers that read past the end.
    par->extradata = static_cast<uint8_t*>(av_mallocz(headers.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata) Fail("cannot add the video stream", AVERROR(ENOMEM));
    std::memcpy(par->extradata, headers.data(), headers.size());
    par->extradata_size = static_cast<int>(headers.size());
  }
  // Only a wish: avformat_write_header may put another time base in its place, so Write reads the
  // stream's own each time.
  m_video->time_base = {1, 90000};
  if (rate.Known()) {
    m_video->avg_frame_rate = {static_cast<int>(rate.Num()), static_cast<int>(rate.Den())};
    m_video->r_frame_rate = m_video->avg_frame_rate;
  }
}

void Output::AddAudio(const AudioFormat& a) {
  m_audio = avformat_new_stream(m_context, nullptr);
  if (!m_audio) Fail("cannot add the audio stream", AVERROR(ENOMEM));
  AVCodecParameters* par = m_audio->codecpar;
  par->codec_type = AVMEDIA_TYPE_AUDIO;
  par->codec_id = a.codec;
  par->sample_rate = a.rate;
  av_channel_layout_default(&par->ch_layout, a.channels);
  par->bits_per_coded_sample = av_get_bits_per_sample(a.codec);
  par->block_align = a.blockAlign;
  if (a.codec == AV_CODEC_ID_MP1)
    par->frame_size = 384;
  else if (a.codec == AV_CODEC_ID_MP2 || a.codec == AV_CODEC_ID_MP3)
    par->frame_size = 1152;
  // One tick per sample: at 48000 Hz, a packet of 24000 µs lasts 1152 ticks.
  m_audio->time_base = {1, a.rate};
}

// Takes the stream's parameters from the encoder, which must be open already for its extradata to
// be there to copy.
void Output::AddEncoded(const AVCodecContext* encoder) {
  const bool video = encoder->codec_type == AVMEDIA_TYPE_VIDEO;
  AVStream* s = avformat_new_stream(m_context, nullptr);
  if (!s || avcodec_parameters_from_context(s->codecpar, encoder) < 0) Fail("cannot add a stream", AVERROR(ENOMEM));
  s->time_base = encoder->time_base;
  (video ? m_video : m_audio) = s;
}

void Output::Begin() {
  RefuseToReplace(m_path, m_force);  // one made while the recording was read
  if (!(m_context->oformat->flags & AVFMT_NOFILE)) {
    const int r = avio_open(&m_context->pb, m_path.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) throw Failure(kExitInput, m_path + ": cannot create: " + Error(r));
    m_opened = true;
  }
  const int r = avformat_write_header(m_context, nullptr);
  if (r < 0) Fail("cannot write the header", r);
}

void Output::Write(AVStream* s, const uint8_t* p, size_t n, int64_t pts, int64_t dts, int64_t durationUs, bool key) {
  AVPacket* pkt = av_packet_alloc();
  if (!pkt || av_new_packet(pkt, static_cast<int>(n)) < 0) {
    av_packet_free(&pkt);
    Fail("out of memory", AVERROR(ENOMEM));
  }
  std::memcpy(pkt->data, p, n);
  pkt->stream_index = s->index;
  // Decoding times only rise: one at or before the last moves just past
  // it; a picture is never shown before it is decoded.
  int64_t& last = s == m_video ? m_lastVideo : m_lastAudio;
  // At a time base of 1/90000, 40000 µs gives 3600; a second packet with the same dts gets 3601,
  // and a pts of 3600 is then raised to 3601 too.
  int64_t t = av_rescale_q(dts, {1, 1000000}, s->time_base);
  if (t <= last) t = last + 1;
  last = t;
  pkt->dts = t;
  pkt->pts = std::max(t, av_rescale_q(pts, {1, 1000000}, s->time_base));
  pkt->duration = av_rescale_q(durationUs, {1, 1000000}, s->time_base);
  if (key) pkt->flags |= AV_PKT_FLAG_KEY;
  // Takes over the packet's data and may hold it back until the other stream catches up, so the
  // free below releases just the emptied packet.
  const int r = av_interleaved_write_frame(m_context, pkt);
  av_packet_free(&pkt);
  if (r < 0) Fail("write failed", r);
}

void Output::WriteVideo(const uint8_t* p, size_t n, int64_t pts, int64_t dts, int64_t durationUs, bool key) {
  Write(m_video, p, n, pts, dts, durationUs, key);
}

void Output::WriteAudio(const uint8_t* p, size_t n, int64_t us, int64_t durationUs) {
  // Audio is decoded in the order it is heard, so one time serves as both stamps, and each packet
  // counts as a key.
  Write(m_audio, p, n, us, us, durationUs, true);
}

void Output::Finish() {
  int r = av_write_trailer(m_context);
  if (r < 0) Fail("cannot finish the file", r);
  if (m_opened) {
    // Closing flushes the last buffered bytes, so a full disk may show only here. With m_opened
    // cleared the destructor no longer removes the file, which is why a failure removes it on the
    // spot.
    r = avio_closep(&m_context->pb);
    m_opened = false;
    if (r < 0) {
      std::remove(m_path.c_str());
      throw Failure(kExitInput, m_path + ": write failed: " + Error(r));
    }
  }
  m_finished = true;
}

void Output::Fail(const std::string& what, int error) {
  throw Failure(kExitInput, m_path + ": " + what + ": " + Error(error));
}

}  // namespace media
