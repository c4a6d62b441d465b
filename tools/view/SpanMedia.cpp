#include "tools/view/SpanMedia.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "framesift.h"
#include "hosts/commands/ExtractCommand.h"
#include "hosts/core/Failure.h"
#include "tools/media/Commands.h"
#include "tools/media/ElementaryStream.h"
#include "tools/media/MediaReader.h"
#include "tools/media/Output.h"
#include "tools/media/PictureDecoder.h"
#include "tools/media/UnitParser.h"
#include "tools/view/SpanFile.h"

namespace view {

namespace {

// The pictures a player span is read for before its header is written: the
// audio must have shown itself by then.
constexpr int64_t kProbeUs = 2000000;

// Ends a read early: all that was wanted has come.
struct Enough {};

struct Frame {
  AVFrame* f = av_frame_alloc();
  ~Frame() { av_frame_free(&f); }
};
struct Packet {
  AVPacket* p = av_packet_alloc();
  ~Packet() { av_packet_free(&p); }
};

// Pictures into a decoder one after the other (coded order), frames out.
class Decoding {
 public:
  ~Decoding() { avcodec_free_context(&m_context); }
  // False when the codec has no decoder here.
  bool Send(AVCodecID codec, const uint8_t* p, size_t n, int64_t pts, int64_t dts) {
    if (!m_context) {
      m_context = media::OpenDecoder(codec);
      if (!m_context) return false;
    }
    if (av_new_packet(m_packet.p, static_cast<int>(n)) < 0) return false;
    std::memcpy(m_packet.p->data, p, n);
    m_packet.p->pts = pts;
    m_packet.p->dts = dts;
    avcodec_send_packet(m_context, m_packet.p);  // a picture that does not decode gives no frame
    av_packet_unref(m_packet.p);
    return true;
  }
  void Drain() {
    if (m_context) avcodec_send_packet(m_context, nullptr);
  }
  // Each frame the decoder has ready.
  void Receive(const std::function<void(AVFrame*)>& got) {
    while (m_context && avcodec_receive_frame(m_context, m_frame.f) >= 0) {
      got(m_frame.f);
      av_frame_unref(m_frame.f);
    }
  }
  const AVCodecContext* Context() const { return m_context; }

 private:
  AVCodecContext* m_context = nullptr;
  Packet m_packet;
  Frame m_frame;
};

uint64_t Distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

// Where the reading of video the library does not cut (MPEG-1/2 video of
// program streams, whose frames are packets) begins for key frame `key`:
// the last video frame at or before it (4 MiB back at most) whose bytes hold
// a sequence header (00 00 01 B3), which tells the codec and begins a key
// picture whole (the library's key frames lie near key pictures, inside
// them or just before them); none found: nullopt.
std::optional<size_t> SequenceStart(const OpenRecording& r, size_t key) {
  const FrameTable& t = *r.table;
  const uint64_t reach = t[key].Offset() > (4u << 20) ? t[key].Offset() - (4u << 20) : 0;
  std::vector<uint8_t> bytes;
  for (size_t i = key + 1; i-- > 0 && t[i].Offset() >= reach;) {
    if (!t[i].Video() || !(t[i].flags & FSX_ERR_CODEC)) continue;
    bytes.resize(t[i].Length());
    const ssize_t got = pread(r.fd, bytes.data(), bytes.size(), static_cast<off_t>(t[i].Offset()));
    if (got < 4) continue;
    for (size_t j = 0; j + 4 <= static_cast<size_t>(got); ++j)
      if (bytes[j] == 0 && bytes[j + 1] == 0 && bytes[j + 2] == 1 && bytes[j + 3] == 0xB3) return i;
  }
  return std::nullopt;
}

// The frame a span's reading begins at: its first, or for video the library
// does not cut, where its sequence header stands.
size_t ReadingStart(const OpenRecording& r, size_t first) {
  if (!((*r.table)[first].flags & FSX_ERR_CODEC)) return first;
  return SequenceStart(r, first).value_or(first);
}

// The last frame that holds the picture beginning in frame i: i itself, but
// the frames of video the library does not cut (MPEG-1/2 video of program
// streams) are its packets, and such a picture may go on in the frames after
// it, up to the next key picture (4 MiB at most).
size_t PictureEnd(const FrameTable& t, size_t i) {
  size_t last = i;
  if (t[i].flags & FSX_ERR_CODEC) {
    const uint64_t reach = t[i].Offset() + (4u << 20);
    while (last + 1 < t.Size() && t[last + 1].Offset() < reach && t[last + 1].Kind() != FrameKind::Key) ++last;
  }
  return last;
}

std::vector<Piece> PiecesOf(const OpenRecording& r, size_t first, size_t last, bool withFirstKey) {
  const FrameTable& t = *r.table;
  std::vector<Piece> pieces;
  const std::optional<size_t> firstKey = t.FirstKey();
  if (withFirstKey && firstKey && *firstKey < first)
    pieces.push_back(SpanFile::BytesOf(t, *firstKey, *firstKey, r.summary->size));
  pieces.push_back(SpanFile::BytesOf(t, first, last, r.summary->size));
  return pieces;
}

// The codec's parameter sets or headers of the recording's first key
// picture, for a span whose pictures carry none.
std::vector<uint8_t> FirstHeaders(const OpenRecording& r) {
  const std::optional<size_t> key = r.table->FirstKey();
  if (!key) return {};
  SpanFile span(r.fd, r.summary->headLength, PiecesOf(r, *key, *key, false));
  media::MediaReader reader(span.Path(), {});
  std::vector<uint8_t> headers;
  try {
    reader.Read(
        [&](const media::Picture& p) {
          headers = media::CodecHeaders(p.codec, p.data, p.size);
          throw Enough{};
        },
        [](const media::AudioPacket&) {});
  } catch (const Enough&) {
  }
  return headers;
}

std::string Extension(const std::string& format) { return format == "mkv" ? ".mkv" : "." + format; }

std::string Stem(const OpenRecording& r, const Span& s) {
  std::string stem = r.name;
  const size_t slash = stem.rfind('/');
  if (slash != std::string::npos) stem = stem.substr(slash + 1);
  const size_t dot = stem.rfind('.');
  if (dot != std::string::npos && dot > 0) stem = stem.substr(0, dot);
  return stem + "-" + std::to_string(s.first) + "-" + std::to_string(s.last);
}

void CheckSpan(const OpenRecording& r, const Span& s) {
  if (s.first > s.last || s.last >= r.table->Size()) throw MediaError("no such frames");
}

}  // namespace

OpenRecording::~OpenRecording() {
  if (fd >= 0) close(fd);
}

namespace {

// The tool's failures (a recording that cannot be read, a codec named
// wrong) as what the page is told.
template <class F>
auto Told(F&& work) {
  try {
    return work();
  } catch (const hosts::Failure& e) {
    throw MediaError(e.what());
  }
}

}  // namespace

std::string PictureBytes(const OpenRecording& r, size_t frame, int width, bool png) {
  return Told([&] { return PictureOf(r, frame, width, png); });
}

std::string PictureOf(const OpenRecording& r, size_t frame, int width, bool png) {
  const FrameTable& t = *r.table;
  if (frame >= t.Size() || !t[frame].Video() || t[frame].flags == FrameRecord::kNoPayload)
    throw MediaError("frame " + std::to_string(frame) + " is no picture");
  std::optional<size_t> key = t.KeyBefore(frame);
  if (!key) throw MediaError("no key picture before frame " + std::to_string(frame));
  // The frames of video the library does not cut (MPEG-1/2 video of program
  // streams) are its packets, and its key frames packets near where key
  // pictures begin, inside them or just before them. The decoding begins at
  // the sequence header before the key frame, where a key picture begins
  // whole (else a key frame earlier, or at the start, with the recording's
  // first key frame in front to tell the codec); the picture of a key frame
  // is the key picture that begins nearest it, that of another frame the
  // last picture that begins in it or before it. That picture may end in the
  // frames after it, which are read too.
  const bool uncut = t[frame].flags & FSX_ERR_CODEC;
  const bool nearestKey = uncut && t[frame].Kind() == FrameKind::Key;
  bool withFirstKey = true;
  if (uncut) {
    if (const std::optional<size_t> header = SequenceStart(r, *key)) {
      key = header;
      withFirstKey = false;
    } else if (*key > 0) {
      key = t.KeyBefore(*key - 1).value_or(0);
    }
  }
  SpanFile span(r.fd, r.summary->headLength, PiecesOf(r, *key, PictureEnd(t, frame), withFirstKey));
  media::MediaReader reader(span.Path(), {});
  // Otherwise the picture wanted is the last one that begins at or before
  // the frame's offset. Its tag is known once one beyond it comes, or at the
  // end; no picture after that is decoded.
  const uint64_t at = t[frame].Offset();
  const uint64_t end = uncut ? at + std::max<uint32_t>(t[frame].Length(), 1) : at + 1;
  Decoding decoding;
  int64_t tag = 0, candidate = -1;
  uint64_t candidateBegins = 0;
  bool past = false;
  std::optional<int64_t> keptTag;
  Frame kept;
  const auto take = [&](AVFrame* f) {
    if (f->pts != candidate) return;
    av_frame_unref(kept.f);
    av_frame_ref(kept.f, f);
    keptTag = f->pts;
  };
  reader.Read(
      [&](const media::Picture& p) {
        if (past) return;
        const uint64_t begins = span.InRecording(p.offset);
        bool chosen = false;
        if (nearestKey) {
          if (begins >= end && p.key) {
            past = true;  // the first key picture after the frame: the nearer of it and the one before
            if (candidate >= 0 && Distance(candidateBegins, at) <= begins - at) return;
            chosen = true;
          } else {
            chosen = p.key;
          }
        } else {
          if (begins >= end && candidate >= 0) {
            past = true;
            return;
          }
          chosen = true;
        }
        if (!decoding.Send(p.codec, p.data, p.size, tag, tag)) throw MediaError("no decoder for the codec here");
        if (chosen) candidate = tag, candidateBegins = begins;
        ++tag;
        decoding.Receive(take);
      },
      [](const media::AudioPacket&) {});
  decoding.Drain();
  decoding.Receive(take);
  if (candidate < 0) throw MediaError("frame " + std::to_string(frame) + ": no picture found there");
  if (keptTag != candidate) throw MediaError("the picture of frame " + std::to_string(frame) + " does not decode");
  media::Image image;
  SwsContext* scale = nullptr;
  const bool scaled = media::ScaleToImage(kept.f, width, &scale, &image);
  sws_freeContext(scale);
  if (!scaled) throw MediaError("the picture cannot be scaled");
  const std::vector<uint8_t> bytes = image.Encode(png ? "picture.png" : "picture.jpg");
  if (bytes.empty()) throw MediaError("the picture cannot be encoded");
  return std::string(bytes.begin(), bytes.end());
}

namespace {

// What the first pictures of a span tell before its player file is begun.
struct Probe {
  AVCodecID codec = AV_CODEC_ID_NONE;
  int width = 0, height = 0;
  std::vector<uint8_t> headers;
  media::AudioFormat audio;
  hosts::Rate rate;
};

Probe ProbeSpan(const std::string& path, const Span& s) {
  Probe probe;
  media::MediaReader reader(path, {{}, false, s.audioCodec});
  bool seen = false;
  int64_t firstAt = 0;
  Decoding decoding;
  const auto enough = [&](int64_t at) { return seen && (reader.AudioDecided() || at - firstAt >= kProbeUs); };
  try {
    reader.Read(
        [&](const media::Picture& p) {
          if (!seen) {
            seen = true;
            firstAt = p.at;
            probe.codec = p.codec;
            probe.headers = media::CodecHeaders(p.codec, p.data, p.size);
          }
          if (!probe.width) {
            // The size the decoder gives (the records may give none).
            decoding.Send(p.codec, p.data, p.size, p.pts, p.dts);
            decoding.Receive([&](AVFrame* f) {
              if (!probe.width) probe.width = f->width, probe.height = f->height;
            });
          }
          if (probe.width && enough(p.at)) throw Enough{};
        },
        [&](const media::AudioPacket& a) {
          if (probe.width && enough(a.us)) throw Enough{};
        });
  } catch (const Enough&) {
  }
  if (!probe.width) {
    decoding.Drain();
    decoding.Receive([&](AVFrame* f) {
      if (!probe.width) probe.width = f->width, probe.height = f->height;
    });
  }
  if (reader.AudioDecided()) probe.audio = reader.Audio();
  probe.rate = reader.PictureRate();
  if (!seen) throw MediaError("no key picture in the span");
  return probe;
}

// Audio into AAC: decoded, converted to the encoder's samples, and encoded
// in frames of its size; times count on from the first packet's.
class AacAudio {
 public:
  explicit AacAudio(const media::AudioFormat& a) {
    const AVCodec* dec = avcodec_find_decoder(a.codec);
    const AVCodec* enc = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!dec || !enc || a.rate <= 0 || a.channels <= 0) return;
    m_dec = avcodec_alloc_context3(dec);
    m_enc = avcodec_alloc_context3(enc);
    if (!m_dec || !m_enc) return;
    m_dec->sample_rate = a.rate;
    av_channel_layout_default(&m_dec->ch_layout, a.channels);
    m_dec->block_align = a.blockAlign;
    if (avcodec_open2(m_dec, dec, nullptr) < 0) return;
    // The rate as it is where AAC has it, else 48 kHz; one or two channels.
    int rate = 48000;
    for (const int* r = enc->supported_samplerates; r && *r; ++r)
      if (*r == a.rate) rate = a.rate;
    m_enc->sample_rate = rate;
    m_enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&m_enc->ch_layout, std::min(a.channels, 2));
    // AAC frames hold at most 6144 bits a channel: 48 kbit/s at 8 kHz.
    m_enc->bit_rate = std::clamp(rate * 3, 16000, 64000) * m_enc->ch_layout.nb_channels;
    m_enc->time_base = {1, rate};
    m_enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(m_enc, enc, nullptr) < 0) return;
    m_fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, m_enc->ch_layout.nb_channels, m_enc->frame_size);
    m_ready = m_fifo != nullptr;
  }
  ~AacAudio() {
    swr_free(&m_swr);
    if (m_fifo) av_audio_fifo_free(m_fifo);
    avcodec_free_context(&m_dec);
    avcodec_free_context(&m_enc);
  }
  bool Ready() const { return m_ready; }
  const AVCodecContext* Encoder() const { return m_enc; }

  // write(bytes, n, µs, duration µs) for each AAC packet.
  using Sink = std::function<void(const uint8_t*, size_t, int64_t, int64_t)>;
  void Add(const media::AudioPacket& a, const Sink& write) {
    if (!m_ready) return;
    if (!m_started) {
      m_started = true;
      m_startUs = a.us;
    }
    Packet in;
    if (av_new_packet(in.p, static_cast<int>(a.size)) < 0) return;
    std::memcpy(in.p->data, a.data, a.size);
    if (avcodec_send_packet(m_dec, in.p) < 0) return;
    Frame decoded;
    while (avcodec_receive_frame(m_dec, decoded.f) >= 0) {
      Convert(decoded.f);
      av_frame_unref(decoded.f);
    }
    Encode(false, write);
  }
  void Finish(const Sink& write) {
    if (!m_ready || !m_started) return;
    Encode(true, write);
  }

 private:
  void Convert(const AVFrame* f) {
    if (!m_swr) {
      if (swr_alloc_set_opts2(&m_swr, &m_enc->ch_layout, m_enc->sample_fmt, m_enc->sample_rate,
                              const_cast<AVChannelLayout*>(&f->ch_layout), static_cast<AVSampleFormat>(f->format),
                              f->sample_rate, 0, nullptr) < 0 ||
          swr_init(m_swr) < 0) {
        m_ready = false;
        return;
      }
    }
    Frame out;
    out.f->format = m_enc->sample_fmt;
    out.f->sample_rate = m_enc->sample_rate;
    av_channel_layout_copy(&out.f->ch_layout, &m_enc->ch_layout);
    if (swr_convert_frame(m_swr, out.f, f) < 0) return;
    av_audio_fifo_write(m_fifo, reinterpret_cast<void**>(out.f->data), out.f->nb_samples);
  }
  void Encode(bool end, const Sink& write) {
    const int size = m_enc->frame_size;
    while (av_audio_fifo_size(m_fifo) >= size || (end && av_audio_fifo_size(m_fifo) > 0)) {
      Frame frame;
      frame.f->nb_samples = std::min(size, av_audio_fifo_size(m_fifo));
      frame.f->format = m_enc->sample_fmt;
      frame.f->sample_rate = m_enc->sample_rate;
      av_channel_layout_copy(&frame.f->ch_layout, &m_enc->ch_layout);
      if (av_frame_get_buffer(frame.f, 0) < 0) return;
      av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(frame.f->data), frame.f->nb_samples);
      frame.f->pts = m_samples;
      m_samples += frame.f->nb_samples;
      if (avcodec_send_frame(m_enc, frame.f) < 0) return;
      Drain(write);
    }
    if (end) {
      avcodec_send_frame(m_enc, nullptr);
      Drain(write);
    }
  }
  void Drain(const Sink& write) {
    Packet out;
    while (avcodec_receive_packet(m_enc, out.p) >= 0) {
      const int64_t rate = m_enc->sample_rate;
      const int64_t us = m_startUs + std::max<int64_t>(out.p->pts, 0) * 1000000 / rate;
      write(out.p->data, static_cast<size_t>(out.p->size), us, out.p->duration * 1000000 / rate);
      av_packet_unref(out.p);
    }
  }

  AVCodecContext *m_dec = nullptr, *m_enc = nullptr;
  SwrContext* m_swr = nullptr;
  AVAudioFifo* m_fifo = nullptr;
  bool m_ready = false, m_started = false;
  int64_t m_startUs = 0, m_samples = 0;
};

// Pictures of another codec into H.264 (libx264): decoded in coded order,
// encoded in presentation order without B-pictures.
class H264Video {
 public:
  H264Video(int width, int height, const hosts::Rate& rate) {
    const AVCodec* enc = avcodec_find_encoder_by_name("libx264");
    if (!enc) throw MediaError("no H.264 encoder (libx264) here to play this codec");
    m_enc = avcodec_alloc_context3(enc);
    if (!m_enc) throw MediaError("out of memory");
    m_enc->width = width;
    m_enc->height = height;
    m_enc->pix_fmt = AV_PIX_FMT_YUV420P;
    m_enc->time_base = {1, 90000};
    if (rate.Known()) m_enc->framerate = {static_cast<int>(rate.Num()), static_cast<int>(rate.Den())};
    m_enc->gop_size = rate.Known() ? static_cast<int>(std::lround(rate.Fps() * 2)) : 50;
    m_enc->max_b_frames = 0;
    m_enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(m_enc->priv_data, "preset", "veryfast", 0);
    av_opt_set(m_enc->priv_data, "crf", "23", 0);
    if (avcodec_open2(m_enc, enc, nullptr) < 0) throw MediaError("the H.264 encoder does not open");
  }
  ~H264Video() {
    sws_freeContext(m_sws);
    avcodec_free_context(&m_enc);
  }
  const AVCodecContext* Encoder() const { return m_enc; }

  // write(bytes, n, pts µs, dts µs, duration µs, key)
  using Sink = std::function<void(const uint8_t*, size_t, int64_t, int64_t, int64_t, bool)>;
  void Add(const media::Picture& p, const Sink& write) {
    if (!m_decoding.Send(p.codec, p.data, p.size, p.pts, p.dts)) throw MediaError("no decoder for the codec here");
    m_duration = p.duration;
    m_decoding.Receive([&](AVFrame* f) { Encode(f, write); });
  }
  void Finish(const Sink& write) {
    m_decoding.Drain();
    m_decoding.Receive([&](AVFrame* f) { Encode(f, write); });
    avcodec_send_frame(m_enc, nullptr);
    Drain(write);
  }

 private:
  void Encode(AVFrame* f, const Sink& write) {
    const int64_t us = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    int64_t pts = av_rescale(us, 90000, 1000000);
    if (m_last != AV_NOPTS_VALUE && pts <= m_last) pts = m_last + 1;
    m_last = pts;
    Frame yuv;
    AVFrame* in = f;
    if (f->format != AV_PIX_FMT_YUV420P || f->width != m_enc->width || f->height != m_enc->height) {
      m_sws = sws_getCachedContext(m_sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), m_enc->width,
                                   m_enc->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
      yuv.f->format = AV_PIX_FMT_YUV420P;
      yuv.f->width = m_enc->width;
      yuv.f->height = m_enc->height;
      if (!m_sws || av_frame_get_buffer(yuv.f, 0) < 0) return;
      sws_scale(m_sws, f->data, f->linesize, 0, f->height, yuv.f->data, yuv.f->linesize);
      in = yuv.f;
    }
    in->pts = pts;
    in->pict_type = AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(m_enc, in) < 0) return;
    Drain(write);
  }
  void Drain(const Sink& write) {
    Packet out;
    while (avcodec_receive_packet(m_enc, out.p) >= 0) {
      write(out.p->data, static_cast<size_t>(out.p->size), av_rescale(out.p->pts, 1000000, 90000),
            av_rescale(out.p->dts, 1000000, 90000), m_duration, (out.p->flags & AV_PKT_FLAG_KEY) != 0);
      av_packet_unref(out.p);
    }
  }

  AVCodecContext* m_enc = nullptr;
  SwsContext* m_sws = nullptr;
  Decoding m_decoding;
  int64_t m_last = AV_NOPTS_VALUE, m_duration = 40000;
};

}  // namespace

std::shared_ptr<MadeFile> PlayerFile(const OpenRecording& r, const Span& s) {
  return Told([&] { return MakePlayerFile(r, s); });
}

std::shared_ptr<MadeFile> MakePlayerFile(const OpenRecording& r, const Span& s) {
  CheckSpan(r, s);
  SpanFile span(r.fd, r.summary->headLength, PiecesOf(r, ReadingStart(r, s.first), s.last, false));
  const Probe probe = ProbeSpan(span.Path(), s);
  const bool copy = probe.codec == AV_CODEC_ID_H264;
  std::vector<uint8_t> headers = probe.headers;
  if (copy && headers.empty()) headers = FirstHeaders(r);

  const std::string path = MadeFile::NewPath(".mp4");
  {
    media::Output out(path, "mp4", true);
    std::optional<H264Video> transcode;
    if (copy) {
      out.AddVideo(AV_CODEC_ID_H264, probe.width, probe.height, headers, probe.rate);
    } else {
      transcode.emplace(probe.width, probe.height, probe.rate);
      out.AddEncoded(transcode->Encoder());
    }
    std::optional<AacAudio> audio;
    if (probe.audio.Known()) {
      audio.emplace(probe.audio);
      if (audio->Ready())
        out.AddEncoded(audio->Encoder());
      else
        audio.reset();
    }
    out.SetMuxerOption("movflags", "frag_keyframe+empty_moov+default_base_moof");
    out.Begin();
    int64_t base = INT64_MIN;
    bool firstPicture = true;
    const H264Video::Sink video = [&](const uint8_t* p, size_t n, int64_t pts, int64_t dts, int64_t d, bool key) {
      if (base == INT64_MIN) base = dts;
      out.WriteVideo(p, n, pts - base, dts - base, d, key);
    };
    const AacAudio::Sink sound = [&](const uint8_t* p, size_t n, int64_t us, int64_t d) {
      if (base != INT64_MIN && us >= base) out.WriteAudio(p, n, us - base, d);
    };
    media::MediaReader reader(span.Path(), {{}, false, s.audioCodec});
    std::vector<uint8_t> joined;
    // Frames found by their payload (block streams) are read with bytes
    // around them, which may hold pictures and sound after the span: those
    // are left out (pictures by where they begin, sound by its time).
    const FrameTable& t = *r.table;
    const bool around = !t[s.last].Exact();
    const uint64_t lastOffset = t[s.last].Offset();
    const int64_t spanUs = (int64_t{t[s.last].ms} - t[s.first].ms) * 1000;
    int64_t pictureUs = 40000;
    reader.Read(
        [&](const media::Picture& p) {
          if (around && span.InRecording(p.offset) > lastOffset) return;
          if (p.duration > 0) pictureUs = p.duration;
          if (!copy) {
            transcode->Add(p, video);
            return;
          }
          if (firstPicture && !headers.empty() && media::CodecHeaders(p.codec, p.data, p.size).empty()) {
            // The parameter sets go before a first picture that has none.
            joined = headers;
            joined.insert(joined.end(), p.data, p.data + p.size);
            video(joined.data(), joined.size(), p.pts, p.dts, p.duration, p.key);
          } else {
            video(p.data, p.size, p.pts, p.dts, p.duration, p.key);
          }
          firstPicture = false;
        },
        [&](const media::AudioPacket& a) {
          if (around && base != INT64_MIN && a.us - base >= spanUs + pictureUs) return;
          if (audio && base != INT64_MIN && a.us >= base) audio->Add(a, sound);
        });
    if (transcode) transcode->Finish(video);
    if (audio) audio->Finish(sound);
    if (base == INT64_MIN) throw MediaError("no picture of the span decodes");
    out.Finish();
  }
  return MadeFile::Take(path, "video/mp4", Stem(r, s) + "-play.mp4");
}

std::shared_ptr<MadeFile> RemuxedFile(const OpenRecording& r, const Span& s, const std::string& format) {
  CheckSpan(r, s);
  SpanFile span(r.fd, r.summary->headLength, PiecesOf(r, ReadingStart(r, s.first), s.last, false));
  hosts::RemuxOptions o;
  o.input = span.Path();
  o.output = MadeFile::NewPath(Extension(format));
  o.format = format;
  o.audioCodec = s.audioCodec;
  o.force = true;
  try {
    media::Remux(o, [](const std::string&) {});
  } catch (const hosts::Failure& e) {
    throw MediaError(e.what());
  }
  return MadeFile::Take(o.output, format == "mkv" ? "video/x-matroska" : "video/mp4", Stem(r, s) + Extension(format));
}

std::shared_ptr<MadeFile> StreamFile(const OpenRecording& r, const Span& s, bool video) {
  CheckSpan(r, s);
  SpanFile span(r.fd, r.summary->headLength, PiecesOf(r, ReadingStart(r, s.first), s.last, false));
  hosts::ExtractOptions o;
  o.file = span.Path();
  const std::string path = MadeFile::NewPath(video ? ".video" : ".audio");
  (video ? o.video : o.audio) = path;
  o.force = true;
  o.quiet = true;
  try {
    hosts::RunExtract(o);
  } catch (const hosts::Failure& e) {
    throw MediaError(e.what());
  }
  // The elementary stream's own name: by its codec, as extract's user names it.
  std::string ext = video ? ".video" : ".audio";
  for (size_t i = s.first; i <= s.last; ++i) {
    const FrameRecord& f = (*r.table)[i];
    if (video != f.Video() || (!f.Video() && !f.Audio()) || f.form >= r.table->Forms().size()) continue;
    const std::string& codec = r.table->Forms()[f.form].codec;
    ext = codec == "h264" ? ".h264" : codec == "mpeg4" ? ".m4v" : codec == "mjpeg" ? ".mjpeg" : "." + codec;
    break;
  }
  return MadeFile::Take(path, "application/octet-stream", Stem(r, s) + ext);
}

}  // namespace view
