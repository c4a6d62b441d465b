#include "formats/ProgramStreamDemuxer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/ByteLoads.h"
#include "base/Platform.h"
#include "demux/SyncScan.h"
#include "formats/VideoHeaders.h"

namespace fsx {

namespace {

constexpr uint32_t kEmpty = 0xFFFFFFFFu;
constexpr uint32_t kPackCode = 0x000001BAu;
constexpr uint32_t kEndCode = 0x000001B9u;  // program end
constexpr uint32_t kPackHeader = 18;  // a data frame's payload starts this far into it
constexpr int kOtherCodec = 2;        // the video stream's codec is none of this format's

// A packet, pack or program end starts at p (4 bytes at hand).
bool IsPacketStart(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] >= 0xB9; }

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
  // The stream offset of p: the loop searches the carried bytes up to their
  // end (the stream offset m_fed), then the piece.
  const uintptr_t at = reinterpret_cast<uintptr_t>(p), from = reinterpret_cast<uintptr_t>(m_data);
  const uint64_t off = m_data && at >= from && at - from < m_length ? m_fed + (at - from) : m_fed - n;
  size_t k;
  if (m_restAt != kNone && m_restAt + 4 > off && m_restAt + 4 <= off + n) {
    // The rest of a pack an audio packet opened: a packet start code right
    // there continues it. (The accumulator holds the four bytes there only
    // when the search passed all of them; an earlier start leaves 0xFF.)
    const size_t stop = static_cast<size_t>(m_restAt + 4 - off);
    k = Demuxer::FindSync(p, stop, acc);
    if (!k && (*acc & 0xFFFFFF00u) == 0x00000100u && (*acc & 0xFFu) >= 0xBBu) k = stop;
    if (!k) {
      const size_t r = Demuxer::FindSync(p + stop, n - stop, acc);
      k = r ? stop + r : 0;
    }
  } else {
    k = Demuxer::FindSync(p, n, acc);
  }
  if (k) m_syncAt = off + k;
  return k;
}

int ProgramStreamDemuxer::Reset(int mode) {
  Demuxer::Reset(mode);
  m_date.Forget();  // the time zone may have changed since
  if (mode != 2) {  // the carried bytes are gone: a new stream begins
    m_memo = ScanMemo{};
    m_memoAudio.clear();
    m_spanAudio.clear();
    m_fed = 0;
    NewProgram();
  }
  return 0;
}

void ProgramStreamDemuxer::Remember(const ScanMemo& s, size_t stop, uint32_t acc) {
  m_memo = s;
  m_memo.valid = true;
  m_memo.end = s.start + stop;
  m_memo.acc = acc;
  m_memoAudio = m_scanAudio;
}

Parse ProgramStreamDemuxer::ParseHeader() {
  const uint8_t* p = m_readPos;
  const size_t available = m_available > 0 ? static_cast<size_t>(m_available) : 0;
  // Where p lies in the stream (known only inside a call).
  const uint64_t at = m_syncAt;
  const bool located = m_inCall && at >= m_fed - m_join && at <= m_fed + m_length;
  m_spanAudio.clear();

  if (m_sync == kEndCode) {
    // The program end closed the frame in progress (the scan stops at it);
    // what follows is read as a new start.
    NewProgram();
    return Parse::Skip;
  }
  const bool inPack = m_sync != kPackCode;
  if (inPack) {
    // The next packet of a pack that an audio packet opened.
    const uint8_t id = static_cast<uint8_t>(m_sync);
    if (!located) return Parse::Reject;
    if (IsAudioId(id)) return AudioFrame(0, available, at, true);
    if (!IsVideoId(id)) return PackRest(at, available);
    // Its first video packet begins a video frame.
  } else {
    EndPackRest();
  }

  ScanMemo s;
  s.start = at;
  s.inPack = inPack;
  size_t i = 0;
  uint32_t acc = kEmpty;
  bool record = located;
  m_scanAudio.clear();
  const ScanMemo& m = m_memo;
  if (located && m.valid && m.inPack == inPack && m.start <= at && at <= m.end && at <= m.decisive &&
      (!inPack || m.start == at)) {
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
      m_scanAudio = m_memoAudio;
    }
  } else if (located) {
    m_memo = ScanMemo{};  // it describes bytes that no later scan can use
  }
  if (inPack && i == 0) {
    // The frame's first packet is the one at the mark.
    if (available < 3 || available < LoadBe16(p) + 2u) {
      if (record) Remember(s, 0, kEmpty);
      return Parse::NeedMore;
    }
    if (!m_videoId) m_videoId = static_cast<uint8_t>(m_sync);
    s.video = true;
    s.decisive = at - 4;
    i = LoadBe16(p) + 2u;
  }

  // A frame never reaches the capacity: the scan stops short of it.
  const size_t limit = std::min<size_t>(available, m_capacity > 0 ? m_capacity - 1 : 0);
  bool terminated = false;
  size_t skipTo = SIZE_MAX;
  while (i < limit) {
    acc = (acc << 8) | p[i++];
    if ((acc & 0xFFFFFF00u) != 0x00000100u) continue;
    const uint8_t id = static_cast<uint8_t>(acc);
    const uint64_t code = at + i - 4;
    if (id == 0xBB || id == 0xBC) {
      s.lastKey = code;
      continue;
    }
    if (id == 0xBA || id == 0xB9) {
      if (s.video || s.priv) {  // the end of the frame
        terminated = true;
        break;
      }
      if (id == 0xB9) {  // the program ends before anything began
        skipTo = i - 4;
        break;
      }
      continue;  // a pack before the frame's first packet belongs to it
    }
    if (id < 0xBC || s.priv) continue;  // no packet start, or inside private data
    if (id == 0xBD && !s.video) {
      if (s.decisive == kNone) s.decisive = code;
      s.priv = true;
      continue;
    }
    const bool video = IsVideoId(id), audio = !video && IsAudioId(id);
    if (audio && !s.video) {
      const Parse r = AudioFrame(i, available, at, false);
      if (r == Parse::Frame) m_restKey = s.lastKey != kNone;
      else if (record) Remember(s, i - 4, kEmpty);
      return r;
    }
    // A packet jumped over by its length: video (gathered when the frame is
    // taken), audio inside the video frame (queued with it), or a packet of
    // another stream. The whole packet must be at hand; the next call starts
    // again at its start code.
    if (available - i < 3 || available - i < LoadBe16(p + i) + 2u) {
      if (record) Remember(s, i - 4, kEmpty);
      return Parse::NeedMore;
    }
    const size_t length = LoadBe16(p + i) + 2u;  // the bytes after the start code
    // A scan begun inside the packet would meet other codes.
    if (s.decisive == kNone) s.decisive = code;
    if (video) {
      if (!m_videoId) m_videoId = id;
      s.video = true;
    } else if (audio) {
      if (!m_audioId) m_audioId = id;
      m_scanAudio.push_back({code, static_cast<uint32_t>(length + 4)});
    }
    i += length;
    acc = kEmpty;
  }

  if (skipTo != SIZE_MAX) {
    if (record) Remember(s, skipTo, kEmpty);
    m_readPos = p + skipTo;
    m_available -= static_cast<int64_t>(skipTo);
    return Parse::Skip;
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
    f->SubType = s.lastKey != kNone || (inPack && m_restKey) ? 0 : 1;
    f->Payload = nullptr;
    FrameNode::FromInfo(f)->tag = m_videoId;
    // The audio packets inside it, as offsets from its first byte.
    for (const Packet& a : m_scanAudio) m_spanAudio.push_back({a.at - (at - 4), a.length});
  } else {
    f->MediaType = FSX_MEDIA_AUX;
    f->SubType = 11;
    f->Payload = f->FrameStart + std::min(scanned, kPackHeader);
  }
  if (inPack) {
    EndPackRest();
  }
  m_needed = scanned - 4;
  return Parse::Frame;
}

Parse ProgramStreamDemuxer::PackRest(uint64_t at, size_t available) {
  // A packet of a stream this demuxer does not cut, padding, or a system
  // header or stream map: passed over, and the pack goes on after it.
  const uint8_t* p = m_readPos;
  if (available < 2 || available < LoadBe16(p) + 2u) return Parse::NeedMore;
  const size_t length = LoadBe16(p) + 2u;
  const uint8_t id = static_cast<uint8_t>(m_sync);
  if (id == 0xBB || id == 0xBC) m_restKey = true;
  m_readPos = p + length;
  m_available -= static_cast<int64_t>(length);
  m_restAt = at + length;
  return Parse::Skip;
}

// An audio frame: an audio PES packet that opens its pack (its start code
// ends codeEnd bytes after m_readPos, and the frame starts at the pack start
// code), or the next packet of a pack an audio packet opened (codeEnd 0: the
// frame starts at the packet's own start code).
Parse ProgramStreamDemuxer::AudioFrame(size_t codeEnd, size_t available, uint64_t at, bool inPack) {
  const uint8_t* p = m_readPos;
  if (available - codeEnd < 5 || available - codeEnd < 5u + p[codeEnd + 4]) return Parse::NeedMore;
  const uint32_t packet = LoadBe16(p + codeEnd);
  const uint32_t headerData = p[codeEnd + 4];
  if (packet < headerData + 3) return Parse::Reject;  // lengths that contradict each other
  const uint32_t payload = packet - headerData - 3;
  FSX_FrameInfo* f = AcquireFrame(true);
  if (!f) return Parse::NeedMore;
  if (!m_audioId) m_audioId = inPack ? static_cast<uint8_t>(m_sync) : p[codeEnd - 1];
  const size_t payloadAt = codeEnd + 5 + headerData;  // from m_readPos
  FillAudio(f, p - 4, static_cast<uint32_t>(payloadAt + 4), payload);
  m_readPos = f->Payload;
  m_available -= static_cast<int64_t>(payloadAt);
  m_needed = payload;
  // The pack may go on with more packets after this one.
  m_restAt = at + codeEnd + 2 + packet;
  return Parse::Frame;
}

void ProgramStreamDemuxer::FillAudio(FSX_FrameInfo* f, const uint8_t* start, uint32_t payloadAt, uint32_t payload) {
  f->FrameStart = start;
  f->FrameLength = payloadAt + payload;
  f->Payload = start + payloadAt;
  f->PayloadLength = payload;
  f->MediaType = FSX_MEDIA_AUDIO;
  f->Codec = 21;
  f->Channels = 1;
  f->BitsPerSample = 16;
  f->SampleRate = 8000;
}

int ProgramStreamDemuxer::Queue() {
  FSX_FrameInfo* v = m_current;
  if (v && v->MediaType == FSX_MEDIA_VIDEO && !m_spanAudio.empty()) {
    // A frame given up lost its audio with it.
    if (v->FrameStart && v->FrameLength) {
      for (const Packet& a : m_spanAudio) {
        if (a.at + a.length > v->FrameLength) break;
        if (a.length < 9) continue;  // too short for its header (the gathering flags the frame)
        const uint8_t* pes = v->FrameStart + a.at;
        const uint32_t packet = LoadBe16(pes + 4), headerData = pes[8];
        if (packet < headerData + 3) continue;  // lengths that contradict: the gathering flags it
        FrameNode* n = m_audio.Acquire();
        if (!n) break;
        FillAudio(&n->info, pes, 9 + headerData, packet - headerData - 3);
        m_audio.PushBack(n);
        AppendArrival(n);
      }
    }
    m_spanAudio.clear();
  }
  return Demuxer::Queue();
}

FSX_FrameInfo* ProgramStreamDemuxer::NextAny() {
  FSX_FrameInfo* f = Demuxer::NextAny();
  if (!f) return nullptr;
  f->StreamType = 7;
  if (f->MediaType != FSX_MEDIA_VIDEO) return f;
  m_out = *f;
  m_out.ErrorFlags = 0;
  const uint8_t id = FrameNode::FromInfo(f)->tag;
  Gather(id ? id : 0xE0);
  Describe();
  return &m_out;
}

void ProgramStreamDemuxer::Describe() {
  const uint8_t* work = m_work.get();
  const uint32_t gathered = m_out.PayloadLength;
  int codec = ProbeVideoCodec(work, gathered);
  ++m_videoCount;
  // A group-of-pictures header (00 00 01 B8) is MPEG-1/2 video: no H.264
  // NAL unit begins with B8 (its forbidden bit is set) and MPEG-4 reserves
  // the code. Such a stream is no codec of this format.
  static constexpr ByteSet kGop = ByteSet{}.Add(0xB8);
  uint32_t a = kEmpty;
  if (m_streamCodec < 0 && gathered && FindStartCode(work, gathered, kGop, &a)) m_streamCodec = kOtherCodec;
  if (m_streamCodec == kOtherCodec) {
    codec = -1;
  } else if (codec == 0 || codec == 1) {
    m_streamCodec = codec;
  } else if (m_streamCodec >= 0) {
    codec = m_streamCodec;  // no picture or slice start: it continues the picture before it
  }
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
    if (m_out.SubType != 0) return;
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
  os::DateFields d;
  if (m_date.Convert(t, &d)) {
    m_out.Year = static_cast<uint16_t>(d.year);
    m_out.Month = static_cast<uint16_t>(d.month);
    m_out.Day = static_cast<uint16_t>(d.day);
    m_out.Hour = static_cast<uint16_t>(d.hour);
    m_out.Minute = static_cast<uint16_t>(d.minute);
    m_out.Second = static_cast<uint16_t>(d.second);
  }
}

void ProgramStreamDemuxer::Gather(uint8_t id) {
  const uint8_t* s = m_out.FrameStart;
  const size_t n = s ? m_out.FrameLength : 0;
  uint8_t* work = m_work.get();
  const size_t room = work ? kWorkAreaSize : 0;
  size_t gathered = 0;
  uint32_t acc = 0;
  size_t i = 0;
  while (i < n) {
    acc = (acc << 8) | s[i++];
    // Pack headers are walked through; every other code from 0xBB on opens
    // a packet with its length.
    if ((acc & 0xFFFFFF00u) != 0x00000100u || (acc & 0xFFu) < 0xBB) continue;
    const uint8_t code = static_cast<uint8_t>(acc);
    const bool video = code == id;
    const bool audio = !video && code >= 0xC0 && code <= 0xDF;  // their headers have a data length
    if (n - i < (video || audio ? 5u : 2u)) {  // a packet cut short by the end of the frame
      m_out.ErrorFlags |= FSX_ERR_MALFORMED;
      break;
    }
    const uint32_t packet = LoadBe16(s + i);
    const size_t end = i + 2 + packet;  // just past the packet
    if (!video) {  // audio (queued on its own), or a stream not cut
      // An audio packet whose lengths contradict each other gives no frame.
      if (audio && (packet < 3 || packet < s[i + 4] + 3u)) m_out.ErrorFlags |= FSX_ERR_MALFORMED;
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
    // What follows a video packet in its frame is another packet, a pack
    // or the program end.
    if (n - i >= 4 && !IsPacketStart(s + i)) m_out.ErrorFlags |= FSX_ERR_MALFORMED;
  }
  m_out.Payload = work;
  m_out.PayloadLength = static_cast<uint32_t>(gathered);
}

}  // namespace fsx
