#include "tools/media/MediaReader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hosts/core/Failure.h"
#include "hosts/core/Names.h"
#include "hosts/core/PesPackets.h"
#include "tools/media/ElementaryStream.h"

namespace media {

using namespace hosts;

namespace {

// An MPEG-4 chunk of an AVI file this small after a packed one holds the
// empty VOP that keeps the packed B-VOP's slot, where its header cannot be
// read (libavcodec's unpacking filter takes the same bound).
constexpr uint32_t kMaxPlaceholder = 19;
// The first audio bytes the user's MPEG audio codec is checked on.
constexpr size_t kCheckBytes = 16384;
// Audio held until the first picture's stamp is known, at most.
constexpr size_t kMaxHeld = 4096;

bool Damaged(const FSX_FrameInfo& f) {
  return !f.Payload || !f.PayloadLength || (f.ErrorFlags & ~(FSX_ERR_SEQUENCE | FSX_ERR_CODEC)) != 0;
}

bool HasPayload(const FSX_FrameInfo& f) { return f.Payload && f.PayloadLength && f.ErrorFlags != FSX_ERR_NO_PAYLOAD; }

}  // namespace

MediaReader::MediaReader(const std::string& path, const Options& o)
    : m_options(o), m_own(std::make_unique<Recording>(path)), m_recording(*m_own), m_timeline(o.rate, {}) {}

MediaReader::MediaReader(Recording& recording, const Options& o)
    : m_options(o), m_recording(recording), m_timeline(o.rate, {}) {}

MediaReader::~MediaReader() = default;

void MediaReader::Start(const Frame& fr) {
  m_started = true;
  m_avi = m_recording.Kind() == Container::Avi;
  m_programStream = fr.info.StreamType == 7;
  if (!m_avi) return;
  m_timeline = Timeline(m_options.rate, m_recording.Reading().VideoRate());
  m_audioNext = 0;  // AVI audio runs on from the start
  DecideAudio(AviAudioFormat(m_recording.Reading().Avi()), FSX_FrameInfo{});
}

void MediaReader::DecideAudio(const AudioFormat& own, const FSX_FrameInfo& f) {
  m_audioDecided = true;
  m_audio = own;
  if (!m_options.audioCodec.empty()) {
    // The user's codec wins, with the file's rate and channels where it
    // tells them.
    AudioFormat named = NamedAudioFormat(m_options.audioCodec, f);
    if (own.rate > 0 && own.channels > 0) {
      named.rate = own.rate;
      named.channels = own.channels;
      named.blockAlign = own.blockAlign;
    }
    if (own.Known()) {
      if (named.named != own.named)
        m_audioNote =
            std::string("--audio-codec ") + named.named->name + " takes the place of the file's own " + own.named->name;
    }
    m_audio = named;
    m_checking = named.Framed();
  } else if (!own.Known() && !m_avi && !m_programStream) {
    m_audio.why = "the recording's audio codec number " + std::to_string(f.Codec) +
                  " names no known codec; give --audio-codec NAME (" + AudioCodec::Names() + ") to keep it";
  }
  if (m_audio.Framed()) m_audioFramer = std::make_unique<MpegAudioFramer>();
}

void MediaReader::CheckAudio(const uint8_t* p, size_t n, bool end) {
  if (!m_checking || (end && m_checkBytes.empty())) return;
  m_checkBytes.insert(m_checkBytes.end(), p, p + std::min(n, kCheckBytes - m_checkBytes.size()));
  if (m_checkBytes.size() < kCheckBytes && !end) return;
  std::string why;
  if (!m_audio.named->Fits(m_checkBytes.data(), m_checkBytes.size(), &why))
    throw Failure(kExitUsage, "--audio-codec " + m_options.audioCodec + ": the recording's audio cannot be " +
                                  m_audio.named->name + ": " + why);
  m_checking = false;
  std::vector<uint8_t>().swap(m_checkBytes);
}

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

Rate MediaReader::PictureRate() const {
  if (!m_programStream) return m_timeline.Current();
  return m_options.rate.Known() ? m_options.rate : m_recording.Reading().VideoRate();
}

int64_t MediaReader::Interval() const { return m_programStream ? m_psInterval : m_timeline.Interval(); }

void MediaReader::EmitAudio(const uint8_t* p, size_t n, int64_t us, int64_t samples, const AudioSink& onAudio) {
  if (us == kNoStamp) us = m_audioNext < 0 ? m_lastSlot : m_audioNext;
  const int64_t duration = m_audio.rate > 0 ? samples * 1000000 / m_audio.rate : 0;
  onAudio({p, n, us, duration});
  m_audioNext = us + duration;
}

void MediaReader::EmitStamped(const uint8_t* p, size_t n, int64_t pts, int64_t samples, const AudioSink& onAudio) {
  // Times count from the first picture's stamp: audio before it is known
  // waits (a stream without pictures counts from its first audio).
  const ProgramClock* clock = m_recording.Reading().Program();
  const bool known = clock && clock->Started();
  if (!known && m_held.size() < kMaxHeld) {
    m_held.push_back({std::vector<uint8_t>(p, p + n), pts, samples});
    return;
  }
  FlushHeld(onAudio);
  EmitAudio(p, n, pts != kNoStamp ? ProgramUs(pts) : kNoStamp, samples, onAudio);
}

void MediaReader::FlushHeld(const AudioSink& onAudio) {
  while (!m_held.empty()) {
    const Held h = std::move(m_held.front());
    m_held.pop_front();
    EmitAudio(h.bytes.data(), h.bytes.size(), h.pts != kNoStamp ? ProgramUs(h.pts) : kNoStamp, h.samples, onAudio);
  }
}

void MediaReader::Slotted(const uint8_t* p, size_t n, const FSX_FrameInfo& f, uint64_t offset, int64_t slot,
                          const PictureSink& onPicture) {
  const AVCodecID codec = VideoCodecOf(f, p, n);
  if (codec == AV_CODEC_ID_NONE) {
    ++m_left.unknownVideo;
    return;
  }
  const bool key = IsKeyPicture(codec, p, n, f.SubType == 0);
  const int64_t order = m_keys.Next(codec, p, n);  // every picture, so that the counts follow on
  if (!Admit(Damaged(f), key)) return;
  m_lastSlot = slot;
  const Picture picture{p, n, codec, key, slot, slot, slot, Interval(), f, offset};
  m_order.Push(picture, order, Interval(), onPicture);
}

void MediaReader::Video(const Frame& fr, const PictureSink& onPicture) {
  const FSX_FrameInfo& f = fr.info;
  const bool empty = !HasPayload(f);
  // The second VOP of a chunk that packs two (a B-VOP behind its P-VOP):
  // it waits for a slot of its own.
  if (!empty && !fr.slot.chunkStart) {
    if (m_packed) ++m_left.unslotted;  // the one before never found its slot
    m_packed = Deferred{std::vector<uint8_t>(f.Payload, f.Payload + f.PayloadLength), f, fr.offset};
    return;
  }
  const int64_t slot = m_timeline.Next(f, fr.slot.emptyBefore);
  if (!empty && f.Codec == 1) m_vops.Headers(f.Payload, f.PayloadLength);
  // Audio that carries no time of its own keeps the gap too.
  if (m_timeline.Gap() && !m_avi && m_audioNext >= 0) m_audioNext = std::max(m_audioNext, slot);
  // While a packed VOP waits, each chunk of one VOP gives its slot to the
  // one waiting and waits in its turn, up to the empty VOP that ends the
  // chain (which is left out): so the pictures come in coded order, one a
  // slot, as libavcodec's unpacking filter gives them.
  const bool packs = fr.slot.known && f.FrameLength < fr.slot.chunkSize;  // a second VOP follows in its chunk
  if (m_packed && !packs) {
    Deferred waiting = std::move(*m_packed);
    m_packed.reset();
    Slotted(waiting.bytes.data(), waiting.bytes.size(), waiting.info, waiting.offset, slot, onPicture);
    // The VOP that is not coded ends the chain (without a layer header to
    // read it by, a VOP as small as one: libavcodec's filter's bound).
    const std::optional<bool> notCoded = empty ? std::nullopt : m_vops.NotCoded(f.Payload, f.PayloadLength);
    if (notCoded ? *notCoded : fr.slot.chunkSize <= kMaxPlaceholder) {
      ++m_left.placeholders;
      return;
    }
    if (!empty) {
      m_packed = Deferred{std::vector<uint8_t>(f.Payload, f.Payload + f.PayloadLength), f, fr.offset};
      return;
    }
  }
  if (empty) {
    ++m_left.damaged;  // nothing to keep
    m_broken = !m_options.keepDamaged;
    return;
  }
  const uint8_t* p = f.Payload;
  size_t n = f.PayloadLength;
  if (m_avi && f.Codec == 4) {
    // H.264 copied from MP4 into AVI: its NAL units behind lengths, its
    // parameter sets in the stream format; the pictures are read as Annex B.
    if (!m_annexBConfigured) {
      const AviHeader* header = m_recording.Reading().Avi();
      if (header && header->Video())
        m_annexB.ReadConfiguration(header->Video()->extra.data(), header->Video()->extra.size());
      m_annexBConfigured = true;
    }
    if (const std::vector<uint8_t>* b = m_annexB.Convert(p, n, &m_converted)) p = b->data(), n = b->size();
  }
  Slotted(p, n, f, fr.offset, slot, onPicture);
}

void MediaReader::Audio(const Frame& fr, const AudioSink& onAudio) {
  const FSX_FrameInfo& f = fr.info;
  if (!m_audioDecided) DecideAudio(AudioFormat(), f);
  if (!m_audio.Known()) {
    ++m_left.audio;
    return;
  }
  if (!HasPayload(f) || (Damaged(f) && !m_options.keepDamaged)) {
    ++m_left.damaged;
    return;
  }
  CheckAudio(f.Payload, f.PayloadLength, false);
  if (m_audioFramer)
    m_audioFramer->Feed(f.Payload, f.PayloadLength, kNoStamp, [&](const uint8_t* p, size_t n, int64_t, int samples) {
      EmitAudio(p, n, kNoStamp, samples, onAudio);
    });
  else
    EmitAudio(f.Payload, f.PayloadLength, kNoStamp, m_audio.Samples(f.PayloadLength), onAudio);
}

int64_t MediaReader::ProgramUs(int64_t pts) {
  // 33-bit time stamps of 90 kHz, unwrapped, from the first picture's.
  constexpr int64_t kWrap = int64_t{1} << 33;
  int64_t t = pts + m_wraps * kWrap;
  if (m_firstSeen == AV_NOPTS_VALUE) m_firstSeen = m_lastPts = t;
  if (t < m_lastPts - kWrap / 2) t += kWrap, ++m_wraps;
  m_lastPts = std::max(m_lastPts, t);
  const ProgramClock* clock = m_recording.Reading().Program();
  const int64_t origin = clock && clock->Started() ? clock->Origin() : m_firstSeen;
  return (t - origin) * 100 / 9;
}

void MediaReader::ProgramPicture(const UnitParser::Unit& u, const PictureSink& onPicture) {
  // The pack the picture begins in; the ones before it are done with.
  while (m_packs.size() > 1 && m_packSerial - static_cast<int64_t>(m_packs.size()) < u.tag) m_packs.pop_front();
  const Pack& at = m_packs.front();
  // µs a picture: the one given, else the stream's headers', else its
  // stamps', else 25 a second.
  int64_t interval = m_options.rate.Known() ? m_options.rate.IntervalUs() : m_videoParser->FrameInterval();
  if (interval < 1000000 / 240 || interval > 10000000) {
    const Rate stamped = m_recording.Reading().VideoRate();
    interval = stamped.Known() ? stamped.IntervalUs() : 40000;
  }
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
    if (h264 && m_anchor.valid && !idr)
      us = m_anchor.us + (u.order - m_anchor.order) * interval / 2;
    else
      us = dts + (u.pictureType == AV_PICTURE_TYPE_B ? 0 : m_delay);
    if (idr && m_anchor.valid) us = std::max(us, m_latest + interval);
    us = std::max(us, dts);
    if (idr || !m_anchor.valid) m_anchor = {us, u.order, true};
  }
  m_latest = std::max(m_latest, us);
  m_lastDts = dts;
  const bool damaged = (at.info.ErrorFlags & ~(FSX_ERR_SEQUENCE | FSX_ERR_CODEC)) != 0;
  const bool key = IsKeyPicture(m_psCodec, u.data, u.size, u.key);
  if (!Admit(damaged, key)) return;
  m_lastSlot = dts;
  // The library dates program-stream frames by a count from 2010, not by
  // the recording: the pictures carry their stamps only.
  FSX_FrameInfo info = at.info;
  info.Year = info.Month = info.Day = info.Hour = info.Minute = info.Second = info.Millisecond = 0;
  info.Timestamp = 0;
  onPicture({u.data, u.size, m_psCodec, key, us, us, dts, interval, info, at.offset});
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
  if (!HasPayload(f)) {
    ++m_left.damaged;
    return;
  }
  if (!m_audioDecided) DecideAudio(MpegAudioFormat(f.Payload, f.PayloadLength), f);
  if (!m_audio.Known()) {
    ++m_left.audio;
    return;
  }
  if (Damaged(f) && !m_options.keepDamaged) {
    ++m_left.damaged;
    return;
  }
  CheckAudio(f.Payload, f.PayloadLength, false);
  // The time stamp of the packet, where the record's bytes before the
  // payload hold its header.
  int64_t pts = kNoStamp;
  if (f.FrameStart && f.Payload > f.FrameStart && static_cast<size_t>(f.Payload - f.FrameStart) <= f.FrameLength)
    ForEachPes(f.FrameStart, static_cast<size_t>(f.Payload - f.FrameStart) + 1,
               [&](uint8_t id, const uint8_t*, size_t, int64_t t, int64_t) {
                 if (id >= 0xC0 && id < 0xE0 && t != AV_NOPTS_VALUE) pts = t;
               });
  if (m_audioFramer)
    m_audioFramer->Feed(f.Payload, f.PayloadLength, pts, [&](const uint8_t* p, size_t n, int64_t t, int samples) {
      EmitStamped(p, n, t, samples, onAudio);
    });
  else
    EmitStamped(f.Payload, f.PayloadLength, pts, m_audio.Samples(f.PayloadLength), onAudio);
}

std::string MediaReader::TimeText(const Picture& p) const {
  return p.info.Year ? FrameTime(p.info) : ElapsedText(static_cast<double>(p.at) / 1e6);
}

void MediaReader::Read(const PictureSink& onPicture, const AudioSink& onAudio, const FrameSink& every) {
  m_recording.Read([&](const Frame& fr) {
    if (every) every(fr);
    if (!m_started) Start(fr);
    const FSX_FrameInfo& f = fr.info;
    switch (f.MediaType) {
      case FSX_MEDIA_DAMAGED:
        if (f.ErrorFlags != FSX_ERR_NO_PAYLOAD) {
          ++m_left.damagedData;
        } else {  // a frame whose header was refused
          ++m_left.damaged;
          m_broken = !m_options.keepDamaged;
        }
        break;
      case FSX_MEDIA_VIDEO: m_programStream ? ProgramVideo(fr, onPicture) : Video(fr, onPicture); break;
      case FSX_MEDIA_AUDIO: m_programStream ? ProgramAudio(fr, onAudio) : Audio(fr, onAudio); break;
      default: ++m_left.data; break;
    }
  });
  // What the parsers still hold: the last picture and audio frame.
  if (m_videoParser) m_videoParser->Flush([&](const UnitParser::Unit& u) { ProgramPicture(u, onPicture); });
  if (m_packed) {
    Deferred packed = std::move(*m_packed);
    m_packed.reset();
    Slotted(packed.bytes.data(), packed.bytes.size(), packed.info, packed.offset, m_lastSlot + Interval(), onPicture);
  }
  m_order.Flush(onPicture);
  if (m_audioFramer) {
    const auto emit = [&](const uint8_t* p, size_t n, int64_t t, int samples) {
      if (m_programStream)
        EmitStamped(p, n, t, samples, onAudio);
      else
        EmitAudio(p, n, kNoStamp, samples, onAudio);
    };
    m_audioFramer->Flush(emit);
  }
  FlushHeld(onAudio);
  CheckAudio(nullptr, 0, true);
}

}  // namespace media
