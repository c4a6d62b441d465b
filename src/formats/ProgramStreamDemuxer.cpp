#include "formats/ProgramStreamDemuxer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/Platform.h"
#include "demux/SyncScan.h"
#include "formats/VideoHeaders.h"
#include "layouts/ByteLoads.h"
#include "layouts/PesHeader.h"
#include "layouts/RecordCodes.h"

namespace fsx {

namespace {

constexpr uint32_t kEmpty = 0xFFFFFFFFu;
constexpr uint32_t kPackCode = 0x000001BAu;
constexpr uint32_t kEndCode = 0x000001B9u;  // program end
constexpr uint32_t kPackHeader = 18;        // a data frame's payload starts this far into it
constexpr int kOtherCodec = 2;              // the video stream's codec is none of this format's (beside kProbed*)

// A packet, pack or program end starts at p (4 bytes at hand).
bool IsPacketStart(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] >= 0xB9; }

// Audio and video streams: their packets have a header to check.
bool HasPesHeader(uint8_t id) { return id >= 0xC0 && id <= 0xEF; }

// Whether a pack header whose first byte (after its start code) is b is
// MPEG-1's (0010 xxxx; MPEG-2's is 01xx xxxx).
bool IsMpeg1Pack(uint8_t b) { return (b & 0xF0) == 0x20; }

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

void ProgramStreamDemuxer::EndCall(bool endOfData, bool) {
  // The end of a file ended the stream: what comes next is a new one.
  if (endOfData) NewProgram();
}

void ProgramStreamDemuxer::PrepareFile() {
  // The carried bytes begin at a frame: a pack, or the next packet of a pack
  // an audio packet opened (then a packet start code, which the pack goes on
  // with).
  const uint8_t* tail = CarriedBytes();
  const bool rest = m_restAt != kNone && Carried() >= 4 && IsPacketStart(tail) && tail[3] >= 0xBB;
  const bool key = m_restKey, mpeg1 = m_restMpeg1;
  Reset(1);
  if (rest) {
    m_restAt = 0;
    m_restKey = key;
    m_restMpeg1 = mpeg1;
  }
}

size_t ProgramStreamDemuxer::FindSync(const uint8_t* p, size_t n, uint32_t* acc) const {
  const uint64_t off = SearchOffset();  // of p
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
  return k;
}

int ProgramStreamDemuxer::Reset(int mode) {
  Demuxer::Reset(mode);
  m_date.Forget();  // the time zone may have changed since
  if (mode != 2) {  // the carried bytes are gone: the bytes pushed next follow no pack
    m_memo = ScanMemo{};
    m_memoAudio.clear();
    m_spanAudio.clear();
    // The streams learnt stay: a host that seeks in the same file pushes
    // from anywhere in it.
    EndPackRest();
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

Parse ProgramStreamDemuxer::ParseHeader(const HeaderBytes& in, HeaderAnswer* out) {
  const uint8_t* p = in.at;
  const size_t available = in.available;
  const uint32_t sync = in.sync;
  // Where p lies in the stream (known only inside a call).
  const uint64_t at = in.offset;
  const bool located = InCall() && at >= CallStart() && at <= CallEnd();
  // The bytes at hand run to the end of a whole file: nothing follows them.
  const bool atEnd = Draining() && located && at + available >= CallEnd();
  m_spanAudio.clear();

  if (sync == kEndCode) {
    // The program end closed the frame in progress (the scan stops at it);
    // what follows is read as a new start.
    NewProgram();
    return Parse::Skip;
  }
  const bool inPack = sync != kPackCode;
  if (inPack) {
    // The next packet of a pack that an audio packet opened.
    const uint8_t id = static_cast<uint8_t>(sync);
    if (!located) return Parse::Reject;
    if (IsAudioId(id)) return AudioFrame(p, 0, available, at, m_restMpeg1, out);
    if (!IsVideoId(id)) return PackRest(p, id, at, available, out);
    // Its first video packet begins a video frame.
  } else {
    EndPackRest();
  }

  // The pack header's first byte tells the syntax of the packets after it.
  if (!inPack && available == 0) return Parse::NeedMore;
  ScanMemo s;
  s.start = at;
  s.inPack = inPack;
  s.mpeg1 = inPack ? m_restMpeg1 : IsMpeg1Pack(p[0]);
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
      s.mpeg1 = m.mpeg1;
      s.lastEnd = m.lastEnd;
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
    if (!m_videoId) m_videoId = static_cast<uint8_t>(sync);
    s.video = true;
    s.decisive = at - 4;
    if (HoldsTogether(p - 4, available + 4, s.mpeg1)) {
      i = LoadBe16(p) + 2u;
      s.lastEnd = at + i;
    }
  }

  // A frame never reaches the capacity: the scan stops short of it.
  const size_t limit = std::min<size_t>(available, m_capacity > 0 ? m_capacity - 1 : 0);
  bool terminated = false;
  size_t skipTo = SIZE_MAX;
  size_t cutAt = SIZE_MAX;  // the end of a whole file cuts the packet here short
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
      // A pack before the frame's first packet belongs to it; its header
      // tells the syntax of the packets after it.
      if (i >= available) {
        if (record) Remember(s, i - 4, kEmpty);
        return Parse::NeedMore;
      }
      s.mpeg1 = IsMpeg1Pack(p[i]);
      continue;
    }
    if (id < 0xBC || s.priv) continue;  // no packet start, or inside private data
    if (id == 0xBD && !s.video) {
      if (s.decisive == kNone) s.decisive = code;
      s.priv = true;
      continue;
    }
    const bool video = IsVideoId(id), audio = !video && IsAudioId(id);
    if (audio && !s.video) {
      const Parse r = AudioFrame(p, i, available, at, s.mpeg1, out);
      if (r == Parse::Frame)
        m_restKey = s.lastKey != kNone;
      else if (record)
        Remember(s, i - 4, kEmpty);
      return r;
    }
    // A packet jumped over by its length: video (gathered when the frame is
    // taken), audio inside the video frame (queued with it), or a packet of
    // another stream. The whole packet must be at hand; the next call starts
    // again at its start code.
    if (available - i < 3 || available - i < LoadBe16(p + i) + 2u) {
      if (atEnd && s.video) {  // the file ends inside it: the frame ends before it
        cutAt = i - 4;
        break;
      }
      if (record) Remember(s, i - 4, kEmpty);
      return Parse::NeedMore;
    }
    const size_t length = LoadBe16(p + i) + 2u;  // the bytes after the start code
    // An audio or video packet whose header does not hold together is none:
    // its bytes are searched on (they may hold the next pack start code).
    // One of the video stream still makes the frame a video frame (its
    // gathering flags it).
    const bool holds = !HasPesHeader(id) || HoldsTogether(p + i - 4, length + 4, s.mpeg1);
    if (!holds && !video) continue;
    // A scan begun inside the packet would meet other codes.
    if (s.decisive == kNone) s.decisive = code;
    if (video) {
      if (!m_videoId) m_videoId = id;
      s.video = true;
      if (!holds) continue;
    } else if (audio) {
      if (!m_audioId) m_audioId = id;
      PesHeader h;
      PesHeader::Parse(p + i - 4, length + 4, s.mpeg1, &h);
      m_scanAudio.push_back({code, static_cast<uint32_t>(length + 4), h.payloadAt});
    }
    i += length;
    acc = kEmpty;
    s.lastEnd = at + i;
  }

  if (skipTo != SIZE_MAX) {
    if (record) Remember(s, skipTo, kEmpty);
    out->header = static_cast<uint32_t>(skipTo);
    return Parse::Skip;
  }
  if (terminated) {
    // A later scan behind a pack start code before the first packet stops
    // at the same place.
    if (record) Remember(s, i - 4, kEmpty);
  } else if (cutAt == SIZE_MAX) {
    if (record) Remember(s, i, acc);
    // The end of a whole file ends the last frame, but only at the end of
    // the data: the loop may hold just a part of what follows.
    const bool shortOfEnd = Draining() && located && at + available < CallEnd();
    if (i >= available && (Draining() ? shortOfEnd : i < m_capacity - 1)) return Parse::NeedMore;
    const bool end = Draining() && i >= available;
    if (end && atEnd && !s.video && !s.priv) {
      // Packs that hold nothing of the streams cut (another stream's
      // packets, padding) end the file: passed over. Anything else there
      // is a pack the end cut short.
      if (inPack || !WholePacks(p, available)) return Parse::NeedMore;
      out->header = static_cast<uint32_t>(available);
      return Parse::Skip;
    }
    // A frame that would reach the capacity is not one.
    if (!(end && (s.video || s.priv))) return Parse::Reject;
    // The last bytes after the last packet, too few to begin another, are
    // a start code the end cut short: the frame ends before them.
    if (atEnd && s.video && s.lastEnd != kNone && at + available > s.lastEnd && at + available - s.lastEnd < 4)
      cutAt = static_cast<size_t>(s.lastEnd - at);
    else
      i = available + 4;  // as if a pack start code followed
  }
  if (cutAt != SIZE_MAX) i = cutAt + 4;  // as if a pack start code stood there

  FSX_FrameInfo* f = AcquireFrame(false);
  if (!f) return Parse::NeedMore;
  const uint32_t scanned = static_cast<uint32_t>(i);
  f->FrameStart = p - 4;
  f->FrameLength = scanned;
  f->PayloadLength = scanned > kPackHeader ? scanned - kPackHeader : 0;
  if (s.video) {
    f->MediaType = FSX_MEDIA_VIDEO;
    f->SubType = s.lastKey != kNone || (inPack && m_restKey) ? SubType::Key : SubType::Predicted;
    f->Payload = nullptr;
    FrameNode::FromInfo(f)->tag = static_cast<uint16_t>(m_videoId | (s.mpeg1 ? kTagMpeg1 : 0));
    // The audio packets inside it, as offsets from its first byte.
    for (const Packet& a : m_scanAudio)
      if (a.at < at - 4 + scanned) m_spanAudio.push_back({a.at - (at - 4), a.length, a.payloadAt});
  } else {
    f->MediaType = FSX_MEDIA_AUX;
    f->SubType = SubType::ProgramData;
    f->Payload = f->FrameStart + std::min(scanned, kPackHeader);
  }
  if (inPack) {
    EndPackRest();
  }
  if (cutAt != SIZE_MAX) {
    // The packet the end cut short is read on its own, as the next packet
    // of the pack: the frame cut off.
    m_restAt = at + cutAt;
    m_restMpeg1 = s.mpeg1;
  }
  out->needed = scanned - 4;
  return Parse::Frame;
}

Parse ProgramStreamDemuxer::PackRest(const uint8_t* p, uint8_t id, uint64_t at, size_t available, HeaderAnswer* out) {
  // A packet of a stream this demuxer does not cut, padding, or a system
  // header or stream map: passed over, and the pack goes on after it.
  if (available < 2 || available < LoadBe16(p) + 2u) return Parse::NeedMore;
  const size_t length = LoadBe16(p) + 2u;
  // Another audio or video stream's packet whose header does not hold
  // together is none: the search goes on after its start code.
  if (HasPesHeader(id) && !HoldsTogether(p - 4, length + 4, m_restMpeg1)) return Parse::Reject;
  if (id == 0xBB || id == 0xBC) m_restKey = true;
  out->header = static_cast<uint32_t>(length);
  m_restAt = at + length;
  return Parse::Skip;
}

// An audio frame: an audio PES packet that opens its pack (its start code
// ends codeEnd bytes after p, and the frame starts at the pack start code
// before p), or the next packet of a pack an audio packet opened (codeEnd
// 0: the frame starts at the packet's own start code); mpeg1: the syntax of
// its pack.
Parse ProgramStreamDemuxer::AudioFrame(const uint8_t* p, size_t codeEnd, size_t available, uint64_t at, bool mpeg1,
                                       HeaderAnswer* out) {
  const uint8_t* pes = p + codeEnd - 4;  // the packet's start code
  PesHeader h;
  switch (PesHeader::Parse(pes, available - codeEnd + 4, mpeg1, &h)) {
    case PesHeader::Read::NeedMore: return Parse::NeedMore;
    case PesHeader::Read::Bad: return Parse::Reject;  // lengths that contradict each other
    case PesHeader::Read::Ok: break;
  }
  FSX_FrameInfo* f = AcquireFrame(true);
  if (!f) return Parse::NeedMore;
  if (!m_audioId) m_audioId = pes[3];
  const size_t payloadAt = codeEnd - 4 + h.payloadAt;  // from p
  FillAudio(f, p - 4, static_cast<uint32_t>(payloadAt + 4), h.Payload());
  out->header = static_cast<uint32_t>(payloadAt);
  out->needed = h.Payload();
  // The pack may go on with more packets after this one.
  m_restAt = at + codeEnd - 4 + h.end;
  m_restMpeg1 = mpeg1;
  return Parse::Frame;
}

void ProgramStreamDemuxer::FillAudio(FSX_FrameInfo* f, const uint8_t* start, uint32_t payloadAt, uint32_t payload) {
  f->FrameStart = start;
  f->FrameLength = payloadAt + payload;
  f->Payload = start + payloadAt;
  f->PayloadLength = payload;
  f->MediaType = FSX_MEDIA_AUDIO;
  f->Codec = Codec::AudioMpeg;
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
        FrameNode* n = m_audio.Acquire();
        if (!n) break;
        FillAudio(&n->info, v->FrameStart + a.at, a.payloadAt, a.length - a.payloadAt);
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
  f->StreamType = StreamType::Program;
  if (f->MediaType != FSX_MEDIA_VIDEO) return f;
  m_out = *f;
  m_out.ErrorFlags = 0;
  const uint16_t tag = FrameNode::FromInfo(f)->tag;
  Gather(tag ? tag : 0xE0);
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
    codec = kProbedNone;
  } else if (codec == kProbedMpeg4 || codec == kProbedH264) {
    m_streamCodec = codec;
  } else if (m_streamCodec >= 0) {
    codec = m_streamCodec;  // no picture or slice start: it continues the picture before it
  }
  if (codec != kProbedMpeg4 && codec != kProbedH264) {
    m_out.ErrorFlags |= FSX_ERR_CODEC;
    codec = kProbedMpeg4;
  }
  m_out.ScanMode = 2;
  if (codec == kProbedMpeg4) {
    m_out.Codec = Codec::Mpeg4;
    if (m_out.SubType == SubType::Key) ParseMpeg4Headers(work, gathered, &m_out.Width, &m_out.Height);
  } else {
    m_out.CodecVariant = 1;
    m_out.Codec = Codec::H264;
    if (m_out.SubType != SubType::Key) return;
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

void ProgramStreamDemuxer::Gather(uint16_t tag) {
  const uint8_t id = static_cast<uint8_t>(tag);
  bool mpeg1 = (tag & kTagMpeg1) != 0;
  const uint8_t* s = m_out.FrameStart;
  const size_t n = s ? m_out.FrameLength : 0;
  uint8_t* work = m_work.get();
  const size_t room = work ? kWorkAreaSize : 0;
  size_t gathered = 0;
  uint32_t acc = 0;
  size_t i = 0;
  while (i < n) {
    acc = (acc << 8) | s[i++];
    if ((acc & 0xFFFFFF00u) != 0x00000100u) continue;
    const uint8_t code = static_cast<uint8_t>(acc);
    // Pack headers are walked through (each tells the syntax of the packets
    // after it); every other code from 0xBB on opens a packet with its length.
    if (code == 0xBA) {
      if (i < n) mpeg1 = IsMpeg1Pack(s[i]);
      continue;
    }
    if (code < 0xBB) continue;
    if (!HasPesHeader(code)) {  // a stream not cut, padding, a system header, a stream map
      if (n - i < 2) {          // a packet cut short by the end of the frame
        m_out.ErrorFlags |= FSX_ERR_MALFORMED;
        break;
      }
      i += 2u + LoadBe16(s + i);
      acc = 0;
      continue;
    }
    const uint8_t* pes = s + i - 4;
    PesHeader h;
    const PesHeader::Read r = PesHeader::Parse(pes, n - (i - 4), mpeg1, &h);
    if (r == PesHeader::Read::NeedMore) {  // a packet cut short by the end of the frame
      m_out.ErrorFlags |= FSX_ERR_MALFORMED;
      break;
    }
    if (r == PesHeader::Read::Bad) {  // no packet: walked through, as the frame's scan did
      m_out.ErrorFlags |= FSX_ERR_MALFORMED;
      continue;
    }
    const size_t end = i - 4 + h.end;  // just past the packet
    if (code != id) {                  // audio (queued on its own), or a stream not cut
      i = end;
      acc = 0;
      continue;
    }
    if (end > n) {
      m_out.ErrorFlags |= FSX_ERR_MALFORMED;
      continue;
    }
    const bool stamped = h.stampAt != 0;
    const uint32_t pts = stamped ? PesStamp32(pes + h.stampAt) : 0;
    if (m_videoCount == 0 && stamped) m_time += pts;
    if (m_out.FrameRate == 0 && h.end >= 15) FrameRateFromStamp(stamped, pts, &m_previousPts, &m_out.FrameRate);
    const size_t payload = h.Payload();
    const size_t take = std::min(payload, room - gathered);
    if (take) std::memcpy(work + gathered, pes + h.payloadAt, take);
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

bool ProgramStreamDemuxer::HoldsTogether(const uint8_t* pes, size_t n, bool mpeg1) {
  PesHeader h;
  return PesHeader::Parse(pes, n, mpeg1, &h) == PesHeader::Read::Ok;
}

bool ProgramStreamDemuxer::WholePacks(const uint8_t* p, size_t n) {
  // i: the next byte after a start code; each step passes a pack header or
  // a packet.
  size_t i = 0;
  for (;;) {
    const uint8_t* h = p + i;
    const size_t left = n - i;
    if (left >= 8 && IsMpeg1Pack(h[0]))
      i += 8;
    else if (left >= 10)
      i += 10u + (h[9] & 7u);
    else
      return false;
    if (i > n) return false;
    // The packets of the pack, up to the next pack header or the end.
    for (;;) {
      if (i == n) return true;
      if (n - i < 4 || !IsPacketStart(p + i)) return false;
      if (p[i + 3] == 0xBA) break;
      if (n - i < 6 || p[i + 3] < 0xBB) return false;
      i += 6u + LoadBe16(p + i + 4);
      if (i > n) return false;
    }
    i += 4;
  }
}

}  // namespace fsx
