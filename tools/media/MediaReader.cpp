#include "MediaReader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Cli.h"
#include "ElementaryStream.h"
#include "PesPackets.h"
#include "Names.h"

namespace cli::media {

namespace {

bool Damaged(const FSX_FrameInfo& f) {
  return !f.Payload || !f.PayloadLength || (f.ErrorFlags & ~(FSX_ERR_SEQUENCE | FSX_ERR_CODEC)) != 0;
}

}  // namespace

MediaReader::MediaReader(const std::string& path, const Options& o)
    : m_options(o), m_recording(path), m_timeline(o.rate) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  uint8_t head[12] = {};
  if (file) {
    m_avi = std::fread(head, 1, sizeof head, file) == sizeof head && !std::memcmp(head, "RIFF", 4) &&
            !std::memcmp(head + 8, "AVI ", 4);
    std::fclose(file);
  }
  if (m_avi) {
    m_audio = AviAudioFormat(path);
    m_slots = std::make_unique<AviSlots>(path);
    m_audioDecided = true;
    m_audioNext = 0;  // AVI audio runs on from the start
    if (m_audio.framed) m_audioFramer = std::make_unique<MpegAudioFramer>();
  }
}

MediaReader::~MediaReader() = default;

bool MediaReader::Admit(bool damaged, bool key) {
  if (damaged && !m_options.keepDamaged) {
    ++m_left.damaged;
    m_broken = true;
    return false;
  }
  if (!m_seenKey && !key) {
    ++m_left.beforeKey;
    return false;
  }
  if (m_broken && !key) {
    ++m_left.afterDamage;
    return false;
  }
  m_broken = false;
  m_seenKey = true;
  return true;
}

void MediaReader::EmitAudio(const uint8_t* p, size_t n, int64_t us, int64_t samples, const AudioSink& onAudio) {
  if (us < 0) us = m_audioNext < 0 ? m_lastVideoUs : m_audioNext;
  const int64_t duration = m_audio.rate > 0 ? samples * 1000000 / m_audio.rate : 0;
  onAudio({p, n, us, duration});
  m_audioNext = us + duration;
}

void MediaReader::Video(const Frame& fr, const PictureSink& onPicture) {
  const FSX_FrameInfo& f = fr.info;
  const uint32_t skipped = m_slots && fr.exact ? m_slots->SkippedBefore(fr.offset, f.FrameLength) : 0;
  const int64_t us = m_timeline.Next(f, skipped);
  // Audio that carries no time of its own keeps the gap too.
  if (m_timeline.Gap() && !m_avi && m_audioNext >= 0) m_audioNext = std::max(m_audioNext, us);
  const bool empty = !f.Payload || !f.PayloadLength || f.ErrorFlags == FSX_ERR_NO_PAYLOAD;
  if (empty) {
    ++m_left.damaged;  // nothing to keep
    m_broken = !m_options.keepDamaged;
    return;
  }
  const AVCodecID codec = VideoCodecOf(f, f.Payload, f.PayloadLength);
  if (codec == AV_CODEC_ID_NONE) {
    ++m_left.unknownVideo;
    return;
  }
  const bool key = IsKeyPicture(codec, f.Payload, f.PayloadLength, f.SubType == 0);
  if (!Admit(Damaged(f), key)) return;
  m_lastVideoUs = us;
  onPicture({f.Payload, f.PayloadLength, codec, key, us, us, f, fr.offset});
}

void MediaReader::Audio(const Frame& fr, const AudioSink& onAudio) {
  const FSX_FrameInfo& f = fr.info;
  if (!m_audioDecided) {
    m_audioDecided = true;
    if (!m_options.audioCodec.empty()) {
      m_audio = NamedAudioFormat(m_options.audioCodec, f);
    } else {
      m_audio.why = "the recording's audio codec number " + std::to_string(f.Codec) +
                    " names no known codec; give --audio-codec NAME (alaw, mulaw, pcm_s16le, ...) to keep it";
    }
    if (m_audio.framed) m_audioFramer = std::make_unique<MpegAudioFramer>();
  }
  if (!m_audio.Known()) {
    ++m_left.audio;
    return;
  }
  if (!f.Payload || !f.PayloadLength || (Damaged(f) && !m_options.keepDamaged)) {
    ++m_left.damaged;
    return;
  }
  if (m_audioFramer)
    m_audioFramer->Feed(f.Payload, f.PayloadLength, kNoStamp,
                        [&](const uint8_t* p, size_t n, int64_t, int samples) { EmitAudio(p, n, -1, samples, onAudio); });
  else
    EmitAudio(f.Payload, f.PayloadLength, -1, m_audio.Samples(f.PayloadLength), onAudio);
}

int64_t MediaReader::ProgramUs(int64_t pts) {
  // 33-bit time stamps of 90 kHz, unwrapped, from the first one met.
  constexpr int64_t kWrap = int64_t{1} << 33;
  int64_t t = pts + m_wraps * kWrap;
  if (m_firstPts == AV_NOPTS_VALUE) m_firstPts = m_lastPts = t;
  if (t < m_lastPts - kWrap / 2) t += kWrap, ++m_wraps;
  m_lastPts = std::max(m_lastPts, t);
  return (t - m_firstPts) * 100 / 9;
}

void MediaReader::ProgramPicture(const UnitParser::Unit& u, const PictureSink& onPicture) {
  // The pack the picture begins in; the ones before it are done with.
  while (m_packs.size() > 1 && m_packSerial - static_cast<int64_t>(m_packs.size()) < u.tag) m_packs.pop_front();
  const Pack& at = m_packs.front();
  // µs a picture: the stream's headers', else the recording's rate, else
  // the one given, else 25 a second.
  int64_t interval = m_videoParser->FrameInterval();
  if (interval < 1000000 / 240 || interval > 10000000)
    interval = at.info.FrameRate ? 1000000 / at.info.FrameRate : m_options.rate > 0 ? int64_t(1e6 / m_options.rate) : 40000;
  m_psInterval = interval;
  // A stamp is the first picture's that begins in its packet, so the
  // others of a packet that holds several get none. Those H.264 pictures
  // are placed by their picture order count after the last stamped (or
  // IDR) picture, an IDR picture after every picture before it; pictures
  // of other codecs are shown as long after decoding as stamped ones are
  // (B-pictures at once).
  const bool h264 = m_psCodec == AV_CODEC_ID_H264;
  const bool idr = h264 && u.key && u.order == 0;
  int64_t us, dts;
  if (u.pts != AV_NOPTS_VALUE) {
    us = ProgramUs(u.pts);
    dts = u.dts != AV_NOPTS_VALUE ? std::min(ProgramUs(u.dts), us) : us;
    m_delay = us - dts;
    m_anchor = {us, u.order, true};
  } else {
    dts = m_anchor.valid ? m_lastDts + interval : 0;
    if (h264 && m_anchor.valid && !idr) us = m_anchor.us + (u.order - m_anchor.order) * interval / 2;
    else us = dts + (u.pictureType == AV_PICTURE_TYPE_B ? 0 : m_delay);
    if (idr && m_anchor.valid) us = std::max(us, m_latest + interval);
    us = std::max(us, dts);
    if (idr || !m_anchor.valid) m_anchor = {us, u.order, true};
  }
  m_latest = std::max(m_latest, us);
  m_lastDts = dts;
  const bool damaged = (at.info.ErrorFlags & ~(FSX_ERR_SEQUENCE | FSX_ERR_CODEC)) != 0;
  const bool key = IsKeyPicture(m_psCodec, u.data, u.size, u.key);
  if (!Admit(damaged, key)) return;
  m_lastVideoUs = us;
  // The library dates program-stream frames by a count from 2010, not by
  // the recording: the pictures carry their stamps only.
  FSX_FrameInfo info = at.info;
  info.Year = info.Month = info.Day = info.Hour = info.Minute = info.Second = info.Millisecond = 0;
  info.Timestamp = 0;
  onPicture({u.data, u.size, m_psCodec, key, us, dts, info, at.offset});
}

void MediaReader::ProgramVideo(const Frame& fr, const PictureSink& onPicture) {
  const FSX_FrameInfo& f = fr.info;
  if (!f.FrameStart || !f.FrameLength) return;
  if (m_packs.size() >= 4096) m_packs.pop_front();  // no picture begins in so many packs
  m_packs.push_back({f, fr.offset});
  const int64_t tag = m_packSerial++;
  const auto deliver = [&](const UnitParser::Unit& u) { ProgramPicture(u, onPicture); };
  ForEachPes(f.FrameStart, f.FrameLength, [&](uint8_t id, const uint8_t* p, size_t n, int64_t pts, int64_t dts) {
    if (id < 0xE0) return;
    if (!m_videoParser) {
      m_psCodec = ProbeStartCodes(p, n);
      if (m_psCodec == AV_CODEC_ID_NONE) {
        ++m_left.unknownVideo;
        return;
      }
      m_videoParser = std::make_unique<UnitParser>(m_psCodec);
    }
    m_videoParser->Feed(p, n, pts, dts, tag, deliver);
  });
}

void MediaReader::ProgramAudio(const Frame& fr, const AudioSink& onAudio) {
  const FSX_FrameInfo& f = fr.info;
  if (!f.Payload || !f.PayloadLength) return;
  if (!m_audioDecided) {
    m_audioDecided = true;
    m_audio = MpegAudioFormat(f.Payload, f.PayloadLength);
    if (m_audio.Known()) m_audioFramer = std::make_unique<MpegAudioFramer>();
  }
  if (!m_audio.Known()) {
    ++m_left.audio;
    return;
  }
  if (Damaged(f) && !m_options.keepDamaged) {
    ++m_left.damaged;
    return;
  }
  // The time stamp of the packet, where the record's bytes before the
  // payload hold its header.
  int64_t pts = kNoStamp;
  if (f.FrameStart && f.Payload > f.FrameStart && static_cast<size_t>(f.Payload - f.FrameStart) <= f.FrameLength)
    ForEachPes(f.FrameStart, static_cast<size_t>(f.Payload - f.FrameStart) + 1,
               [&](uint8_t id, const uint8_t*, size_t, int64_t t, int64_t) {
                 if (id >= 0xC0 && id < 0xE0 && t != AV_NOPTS_VALUE) pts = t;
               });
  m_audioFramer->Feed(f.Payload, f.PayloadLength, pts, [&](const uint8_t* p, size_t n, int64_t t, int samples) {
    EmitAudio(p, n, t != kNoStamp ? ProgramUs(t) : -1, samples, onAudio);
  });
}

std::string MediaReader::TimeText(const Picture& p) const {
  return p.info.Year ? FrameTime(p.info) : ElapsedText(static_cast<double>(p.us) / 1e6);
}

void MediaReader::Read(const PictureSink& onPicture, const AudioSink& onAudio) {
  m_recording.Read([&](const Frame& fr) {
    const FSX_FrameInfo& f = fr.info;
    if (f.StreamType == 7) m_programStream = true;
    switch (f.MediaType) {
      case FSX_MEDIA_DAMAGED:
        if (f.ErrorFlags != FSX_ERR_NO_PAYLOAD) {
          ++m_left.damagedData;
        } else {  // a frame whose header was refused
          ++m_left.damaged;
          m_broken = !m_options.keepDamaged;
        }
        break;
      case FSX_MEDIA_VIDEO:
        m_programStream ? ProgramVideo(fr, onPicture) : Video(fr, onPicture);
        break;
      case FSX_MEDIA_AUDIO:
        m_programStream ? ProgramAudio(fr, onAudio) : Audio(fr, onAudio);
        break;
      default:
        break;
    }
  });
  // What the parsers still hold: the last picture and audio frame.
  if (m_videoParser) m_videoParser->Flush([&](const UnitParser::Unit& u) { ProgramPicture(u, onPicture); });
  if (m_audioFramer)
    m_audioFramer->Flush([&](const uint8_t* p, size_t n, int64_t t, int samples) {
      EmitAudio(p, n, t != kNoStamp ? ProgramUs(t) : -1, samples, onAudio);
    });
}

}  // namespace cli::media
