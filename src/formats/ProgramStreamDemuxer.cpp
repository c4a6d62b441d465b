#include "formats/ProgramStreamDemuxer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/Platform.h"
#include "formats/VideoHeaders.h"

namespace fsx {

namespace {

constexpr uint32_t kEmpty = 0xFFFFFFFFu;
constexpr uint32_t kPackHeader = 18;  // a data frame's payload starts this far into it

uint32_t Be16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }

bool IsCode(const uint8_t* p, uint8_t id) { return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == id; }

}  // namespace

ProgramStreamDemuxer::ProgramStreamDemuxer(uint8_t* buffer, uint32_t capacity)
    : Demuxer(buffer, capacity), m_work(new (std::nothrow) uint8_t[kWorkAreaSize]) {
  if (!m_work) m_starved = true;  // no payloads could be gathered: given up at the first input
  os::DateFields d;
  d.year = 2010;
  d.month = 1;
  d.day = 1;
  int64_t t = 0;
  if (os::MakeTime(d, -1, &t)) m_time = t;
}

ProgramStreamDemuxer::~ProgramStreamDemuxer() = default;

void ProgramStreamDemuxer::BeginCall(const uint8_t* data, size_t length) {
  m_data = data;
  m_length = length;
  m_join = m_carried;
  m_inCall = true;
}

int ProgramStreamDemuxer::Input(const uint8_t* data, uint32_t length) {
  if (!data || length == 0) return Demuxer::Input(data, length);
  BeginCall(data, length);
  int r = Demuxer::Input(data, length);
  m_inCall = false;
  m_fed += length;
  return r;
}

int ProgramStreamDemuxer::ParseAll(const uint8_t* data, size_t length) {
  if (!data || length == 0) return Demuxer::ParseAll(data, length);
  BeginCall(data, length);
  m_draining = true;
  int r = Demuxer::ParseAll(data, length);
  m_draining = false;
  m_inCall = false;
  m_fed += length;
  return r;
}

size_t ProgramStreamDemuxer::FindSync(const uint8_t* p, size_t n, uint32_t* acc) const {
  const size_t k = Demuxer::FindSync(p, n, acc);
  if (k) {
    // The loop searches the carried bytes up to their end, then the piece.
    const uintptr_t at = reinterpret_cast<uintptr_t>(p), from = reinterpret_cast<uintptr_t>(m_data);
    if (m_data && at >= from && at - from < m_length) m_syncAt = m_fed + (at - from) + k;
    else m_syncAt = m_fed - (n - k);
  }
  return k;
}

int ProgramStreamDemuxer::Reset(int mode) {
  Demuxer::Reset(mode);
  m_dateOf = INT64_MIN;  // the time zone may have changed since
  if (mode != 2) {  // the carried bytes are gone: a new stream begins
    m_memo = ScanMemo{};
    m_fed = 0;
  }
  return 0;
}

void ProgramStreamDemuxer::Remember(const ScanMemo& s, size_t stop, uint32_t acc) {
  m_memo = s;
  m_memo.valid = true;
  m_memo.end = s.start + stop;
  m_memo.acc = acc;
}

Parse ProgramStreamDemuxer::ParseHeader() {
  const uint8_t* p = m_readPos;
  const size_t available = m_available > 0 ? static_cast<size_t>(m_available) : 0;
  // Where p lies in the stream (known only inside a call).
  const uint64_t at = m_syncAt;
  const bool located = m_inCall && at >= m_fed - m_join && at <= m_fed + m_length;
  ScanMemo s;
  s.start = at;
  size_t i = 0;
  uint32_t acc = kEmpty;
  bool record = located;
  const ScanMemo& m = m_memo;
  if (located && m.valid && m.start <= at && at <= m.end && at <= m.decisive) {
    if (at + available < m.end) {
      // Fewer of this pack's bytes at hand than were scanned already (the
      // loop copies a carried frame's bytes back in steps): wait for them.
      if (at == m.start) return Parse::NeedMore;
      record = false;  // a short copy: scan it afresh, keep the longer record
    } else {
      i = static_cast<size_t>(m.end - at);
      acc = i >= 4 ? m.acc : (m.acc | (kEmpty << (8 * i)));
      s.video = m.video;
      s.priv = m.priv;
      s.decisive = m.decisive;
      if (m.lastKey != kNone && m.lastKey >= at) s.lastKey = m.lastKey;
    }
  } else if (located) {
    m_memo = ScanMemo{};  // it describes bytes that no later scan can use
  }

  // A frame never reaches the capacity: the scan stops short of it.
  const size_t limit = std::min<size_t>(available, m_capacity > 0 ? m_capacity - 1 : 0);
  bool terminated = false;
  while (i < limit) {
    acc = (acc << 8) | p[i++];
    if ((acc & 0xFFFFFF00u) != 0x00000100u) continue;
    const uint8_t id = static_cast<uint8_t>(acc);
    const uint64_t code = at + i - 4;
    if (id == 0xBB || id == 0xBC) {
      s.lastKey = code;
    } else if (id == 0xBA) {
      if (s.video || s.priv) {
        terminated = true;
        break;
      }
    } else if (id == 0xE0 && !s.priv) {
      // The whole packet must be at hand before it is jumped over; the
      // next call starts again at its start code.
      if (available - i < 3 || available - i < Be16(p + i) + 2) {
        if (record) Remember(s, i - 4, kEmpty);
        return Parse::NeedMore;
      }
      if (!s.video && s.decisive == kNone) s.decisive = code;
      s.video = true;
      i += Be16(p + i) + 2;
      acc = kEmpty;
    } else if (id == 0xC0 && !s.video && !s.priv) {
      const Parse r = AudioFrame(i, available);
      if (r != Parse::Frame && record) Remember(s, i - 4, kEmpty);
      return r;
    } else if (id == 0xBD && !s.video) {
      if (!s.priv && s.decisive == kNone) s.decisive = code;
      s.priv = true;
    }
  }

  if (terminated) {
    // A later scan behind a pack start code before the first packet stops
    // at the same place.
    if (record) Remember(s, i - 4, kEmpty);
  } else {
    if (record) Remember(s, i, acc);
    // The end of a whole file ends the last frame, but only at the end of
    // the data: the loop may hold just a part of what follows.
    const bool shortOfEnd = m_draining && located && at + available < m_fed + m_length;
    if (i >= available && (m_draining ? shortOfEnd : i < m_capacity - 1)) return Parse::NeedMore;
    // A frame that would reach the capacity is not one.
    if (!(m_draining && i >= available && (s.video || s.priv))) return Parse::Reject;
    i = available + 4;  // as if a pack start code followed
  }

  FSX_FrameInfo* f = AcquireFrame(false);
  if (!f) return Parse::NeedMore;
  const uint32_t scanned = static_cast<uint32_t>(i);
  f->FrameStart = p - 4;
  f->FrameLength = scanned;
  f->PayloadLength = scanned > kPackHeader ? scanned - kPackHeader : 0;
  if (s.video) {
    f->MediaType = FSX_MEDIA_VIDEO;
    f->SubType = s.lastKey != kNone ? 0 : 1;
    f->Payload = nullptr;
  } else {
    f->MediaType = FSX_MEDIA_AUX;
    f->SubType = 11;
    f->Payload = f->FrameStart + std::min(scanned, kPackHeader);
  }
  m_needed = scanned - 4;
  return Parse::Frame;
}

// An audio frame: the pack's first PES packet is stream 0xC0; codeEnd is
// the offset just past its start code.
Parse ProgramStreamDemuxer::AudioFrame(size_t codeEnd, size_t available) {
  const uint8_t* p = m_readPos;
  if (available - codeEnd < 5 || available - codeEnd < 5u + p[codeEnd + 4]) return Parse::NeedMore;
  const uint32_t packet = Be16(p + codeEnd);
  const uint32_t headerData = p[codeEnd + 4];
  if (packet < headerData + 3) return Parse::Reject;  // lengths that contradict each other
  const uint32_t payload = packet - headerData - 3;
  FSX_FrameInfo* f = AcquireFrame(true);
  if (!f) return Parse::NeedMore;
  const size_t payloadAt = codeEnd + 5 + headerData;  // from m_readPos
  f->FrameStart = p - 4;
  f->FrameLength = static_cast<uint32_t>(payloadAt + 4 + payload);
  f->Payload = p + payloadAt;
  f->PayloadLength = payload;
  f->MediaType = FSX_MEDIA_AUDIO;
  f->Codec = 21;
  f->Channels = 1;
  f->BitsPerSample = 16;
  f->SampleRate = 8000;
  m_readPos = f->Payload;
  m_available -= static_cast<int64_t>(payloadAt);
  m_needed = payload;
  return Parse::Frame;
}

FSX_FrameInfo* ProgramStreamDemuxer::NextAny() {
  FSX_FrameInfo* f = Demuxer::NextAny();
  if (!f) return nullptr;
  f->StreamType = 7;
  if (f->MediaType != FSX_MEDIA_VIDEO) return f;
  m_out = *f;
  m_out.ErrorFlags = 0;
  Gather();
  const uint8_t* work = m_work.get();
  const uint32_t gathered = m_out.PayloadLength;

  int codec = ProbeVideoCodec(work, gathered);
  ++m_videoCount;
  if (codec != 0 && codec != 1) {
    m_out.ErrorFlags |= FSX_ERR_CODEC;
    codec = 0;
  }
  m_out.ScanMode = 2;
  if (codec == 0) {
    m_out.Codec = 1;
    if (m_out.SubType == 0) ParseMpeg4Headers(work, gathered, &m_out.Width, &m_out.Height);
  } else {
    m_out.CodecVariant = 1;
    m_out.Codec = 4;
    if (m_out.SubType != 0) return &m_out;
    for (uint32_t i = 0; i + 4 < gathered; ++i) {
      if (work[i] == 0 && work[i + 1] == 0 && work[i + 2] == 1 && (work[i + 3] & 0x1F) == 7) {
        ParseH264Sps(work + i, gathered - i, &m_out.Width, &m_out.Height);
        break;
      }
    }
  }
  if (m_out.FrameRate == 0) m_out.FrameRate = 25;
  const int64_t t = m_time + m_videoCount / m_out.FrameRate;
  m_out.Timestamp = ToTimestamp(t);
  if (t != m_dateOf) {
    m_dateOk = os::LocalTime(t, &m_date);
    m_dateOf = t;
  }
  const os::DateFields& d = m_date;
  if (m_dateOk) {
    m_out.Year = static_cast<uint16_t>(d.year);
    m_out.Month = static_cast<uint16_t>(d.month);
    m_out.Day = static_cast<uint16_t>(d.day);
    m_out.Hour = static_cast<uint16_t>(d.hour);
    m_out.Minute = static_cast<uint16_t>(d.minute);
    m_out.Second = static_cast<uint16_t>(d.second);
  }
  return &m_out;
}

void ProgramStreamDemuxer::Gather() {
  const uint8_t* s = m_out.FrameStart;
  const size_t n = s ? m_out.FrameLength : 0;
  uint8_t* work = m_work.get();
  const size_t room = work ? kWorkAreaSize : 0;
  size_t gathered = 0;
  uint32_t acc = 0;
  size_t i = 0;
  while (i < n) {
    acc = (acc << 8) | s[i++];
    if (acc != 0x000001C0u && acc != 0x000001E0u) continue;
    if (n - i < 5) {  // a packet cut short by the end of the frame
      m_out.ErrorFlags |= FSX_ERR_MALFORMED;
      break;
    }
    const uint32_t packet = Be16(s + i);
    const size_t end = i + 2 + packet;  // just past the packet
    if (acc == 0x000001C0u) {
      i = end;
      acc = 0;
      continue;
    }
    const uint32_t headerData = s[i + 4];
    if (packet < headerData + 3 || end > n) {
      m_out.ErrorFlags |= FSX_ERR_MALFORMED;
      continue;
    }
    const uint8_t* pes = s + i - 4;
    const size_t pesLength = end - (i - 4);
    uint32_t pts = 0;
    if (m_videoCount == 0 && PesPts32(pes, pesLength, &pts)) m_time += pts;
    if (m_out.FrameRate == 0) ProbePesFrameRate(pes, pesLength, &m_previousPts, &m_out.FrameRate);
    const size_t payload = packet - headerData - 3;
    const size_t take = std::min(payload, room - gathered);
    if (take) std::memcpy(work + gathered, s + i + 5 + headerData, take);
    gathered += take;
    if (take < payload) m_out.ErrorFlags |= FSX_ERR_MALFORMED;  // the work area is full
    i = end;
    acc = 0;
    // What follows a video packet in its frame is another PES packet of
    // video, audio or padding.
    if (n - i >= 4 && !IsCode(s + i, 0xE0) && !IsCode(s + i, 0xC0) && !IsCode(s + i, 0xBE)) {
      m_out.ErrorFlags |= FSX_ERR_MALFORMED;
    }
  }
  m_out.Payload = work;
  m_out.PayloadLength = static_cast<uint32_t>(gathered);
}

}  // namespace fsx
