#include "demux/Demuxer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "base/Result.h"
#include "layouts/AudioFormat.h"
#include "layouts/RecordCodes.h"

namespace fsx {

namespace {
constexpr uint32_t kEmpty = 0xFFFFFFFFu;
constexpr size_t kMinParse = 16;  // fewer bytes than this are never parsed; they wait
constexpr uint32_t kDamaged = FSX_ERR_SKIPPED;
constexpr uint32_t kTruncated = FSX_ERR_SKIPPED | FSX_ERR_LENGTH;
}  // namespace

Demuxer::Demuxer(uint8_t* buffer, uint32_t capacity) : m_buffer(buffer), m_capacity(capacity) {
  m_arrival.Detach();
  m_readPos = buffer;
}

Demuxer::~Demuxer() {
  DropCurrent();
  ClearQueues();
}

size_t Demuxer::SideSize() const { return 2 * (static_cast<size_t>(m_capacity) + 4); }

uint8_t* Demuxer::SideArea() {
  if (!m_side) {
    // Twice the buffer: a 32-bit host may not have it, and then gives up
    // what would go there.
    if (2 * (uint64_t{m_capacity} + 4) > SIZE_MAX) return nullptr;
    m_side.reset(new (std::nothrow) uint8_t[SideSize()]);
    if (!m_side) m_starved = true;
  }
  return m_side.get();
}

bool Demuxer::TakeStarved() {
  // Each queue is asked, so that both flags clear.
  const bool video = m_video.TakeStarved(), audio = m_audio.TakeStarved();
  const bool s = m_starved || video || audio;
  m_starved = false;
  return s;
}

bool Demuxer::AcceptPayload(const uint8_t*, uint32_t, uint32_t*, int) { return true; }
bool Demuxer::AcceptSearchedPayload(const uint8_t* payload, uint32_t length, uint32_t, uint32_t* outLength) {
  return AcceptPayload(payload, length, outLength, 1);
}
int Demuxer::Verify(FSX_FrameInfo*) { return 0; }
int Demuxer::SetErrorMode(int mode) {
  m_errorMode = mode;
  return 0;
}
bool Demuxer::SetKey(const void*) { return false; }

size_t Demuxer::FindSync(const uint8_t* p, size_t n, uint32_t* acc) const {
  uint32_t a = *acc;
  for (size_t i = 0; i < n; ++i) {
    a = (a << 8) | p[i];
    if (IsSync(a)) {
      *acc = a;
      return i + 1;
    }
  }
  *acc = a;
  return 0;
}

FSX_FrameInfo* Demuxer::AcquireFrame(bool audio) {
  FrameNode* n = (audio ? m_audio : m_video).Acquire();
  m_current = n ? &n->info : nullptr;
  return m_current;
}

void Demuxer::DropCurrent() {
  if (m_current) FrameQueue::Recycle(FrameNode::FromInfo(m_current));
  m_current = nullptr;
}

void Demuxer::AppendArrival(FrameNode* node) {
  if (node->arrivalLink.Linked()) node->arrivalLink.Unlink();
  node->arrivalLink.InsertBefore(&m_arrival);
}

int Demuxer::Queue() {
  if (!m_current) return 0;
  FrameNode* n = FrameNode::FromInfo(m_current);
  (m_current->MediaType == FSX_MEDIA_AUDIO ? m_audio : m_video).PushBack(n);
  AppendArrival(n);
  m_current = nullptr;
  m_needed = 0;
  m_accumulator = kEmpty;
  return 0;
}

void Demuxer::MoveFramePointers(const uint8_t* from, size_t n, const uint8_t* to) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(from), b = a + n;
  auto move = [&](const uint8_t*& p) {
    const uintptr_t u = reinterpret_cast<uintptr_t>(p);
    if (p && u >= a && u <= b) p = to + (u - a);
  };
  for (FrameLink* l = m_arrival.next; l != &m_arrival; l = l->next) {
    FSX_FrameInfo& f = FrameNode::FromArrivalLink(l)->info;
    move(f.FrameStart);
    move(f.Payload);
  }
}

void Demuxer::ClearQueues() {
  m_video.Clear();
  m_audio.Clear();
  while (m_arrival.Linked()) m_arrival.next->Unlink();
}

bool Demuxer::EmitDamage(const uint8_t* start, size_t length, uint32_t flags) {
  while (length > 0) {  // a record's length is 32 bits
    FrameNode* n = m_video.Acquire();
    if (!n) return false;
    uint32_t part = static_cast<uint32_t>(std::min<size_t>(length, 0x7FFFFFFFu));
    FSX_FrameInfo& f = n->info;
    f.MediaType = FSX_MEDIA_DAMAGED;
    f.SubType = SubType::Damaged;
    f.Codec = Codec::Unknown;
    f.ErrorFlags = flags;
    f.FrameStart = start;
    f.FrameLength = part;
    m_video.PushBack(n);
    AppendArrival(n);
    start += part;
    length -= part;
  }
  return true;
}

uint32_t Demuxer::FinishCurrent(uint32_t searched) {
  FSX_FrameInfo* f = m_current;
  uint32_t cut = 0;
  m_pendingFlags &= ~FSX_ERR_SKIPPED;
  if (!f) return 0;
  if (!f->Payload) {
    f->ErrorFlags = FSX_ERR_NO_PAYLOAD;
    return 0;
  }
  uint32_t out = 0;
  const bool accepted = searched ? AcceptSearchedPayload(f->Payload, f->PayloadLength, searched, &out)
                                 : AcceptPayload(f->Payload, f->PayloadLength, &out, 1);
  if (!accepted && out < f->PayloadLength) {
    cut = f->PayloadLength - out;
    f->FrameLength = f->FrameLength >= cut ? f->FrameLength - cut : 0;
    f->PayloadLength = out;
    // The cut bytes are read again as the start of what follows.
    m_readPos -= cut;
    m_available += cut;
    m_pendingFlags |= FSX_ERR_LENGTH;
  } else {
    m_pendingFlags &= ~FSX_ERR_LENGTH;
  }
  Verify(f);
  f->ErrorFlags |= m_pendingFlags;
  m_pendingFlags = 0;
  return cut;
}

void Demuxer::GiveUpCurrent() {
  if (!m_current) return;
  m_current->FrameLength = 0;
  m_current->PayloadLength = 0;
  m_current->ErrorFlags |= FSX_ERR_LENGTH;
  m_pendingFlags = 0;
  Queue();
}

// One call of the input loop over the logical stream: the carried bytes
// C = m_buffer[o, o + J) followed by the new piece B = data[0, len). The
// carried bytes are moved to the buffer's start (o = 0) unless they are an
// unfinished frame that fits where it is: then the call works on the
// buffer from o, so a frame that grows over many pieces is never moved, and
// the bytes before o (those of frames the previous call handed out) go
// unused until a later call moves its carried bytes down again. Logical
// offsets below count from the first carried byte. Bytes of B are copied
// into the buffer behind C only as far as a frame that began in C needs
// them; a frame that begins in B is parsed where it is.
//
// The buffer holds capacity + 4 bytes. Frame and header bytes never go past
// the capacity; only the look-ahead bytes a format asks to see after a frame
// may use the 4 bytes behind it.
class Demuxer::Pass {
 public:
  Pass(Demuxer& d, const uint8_t* data, size_t len, bool draining)
      : m_d(d), m_buf(d.m_buffer), m_cap(d.m_capacity), m_data(data), m_len(len), m_draining(draining),
        m_syncLen(d.SyncLength()) {}

  // The call: 0, or -1 when a damaged-data record could not be had.
  int Go();

 private:
  static constexpr size_t kSlack = 4;  // bytes behind the capacity

  // What a step leaves: the search goes on from m_pos (damage counted from
  // m_damageFrom), or the call is done (with -1 when m_failed).
  enum class Next : uint8_t { Search, Stop };

  // A frame whose header is parsed: logical [f, e), its payload from
  // payloadAt, its bytes in the buffer or in B. trimFrom: payload bytes the
  // checks of earlier pieces searched without a cut. retry: where the search
  // resumes when the frame must be given up.
  struct Growing {
    size_t f, e, payloadAt;
    bool inBuffer;
    uint32_t trimFrom;
    size_t retry;
  };

  // ---- the steps of a call, in the order Go takes them ------------------
  // The carried bytes go where this call reads them (the buffer's start, or
  // where an unfinished frame stays), and the flags they carry are taken.
  void TakeCarried();
  // The frame left unfinished by the previous call: completed, trimmed, or
  // carried on.
  Next ResumeOpenFrame();
  // One turn of the search: the next sync mark, the damage before it, the
  // header behind it and the frame it opens.
  Next SearchFrame();
  // Fewer than 16 bytes are left: they wait for the next piece.
  Next WaitWithShortRest();
  // The logical offset just past the next sync mark from m_pos (0: none),
  // searched through the carried bytes and then B with one accumulator.
  size_t FindSyncMark(uint32_t* acc) const;
  // No sync mark in the rest: all of it is damage, but for the last bytes,
  // which may begin a sync mark in the next piece.
  Next EndWithoutSyncMark();
  // The format's answer for the header at logical s (the frame from f),
  // with the bytes of B copied behind a header that begins in the buffer as
  // far as it asks for them.
  Parse ParseHeaderAt(size_t f, size_t s, uint32_t acc, bool inBuffer);
  // ParseHeader asked once, its answer checked against its contract.
  Parse AskFormat(size_t s, uint32_t acc, bool inBuffer);
  // The header is not complete in the data: it waits for the next piece
  // (from the frame's first byte), unless the data ends here or it cannot
  // be carried.
  Next WaitForHeader(size_t f, size_t s);
  // The frame m_current opened at logical s (from f): a header refused, a
  // frame too large to keep, or one to finish or carry.
  Next TakeFrame(size_t f, size_t s, bool inBuffer);
  // A frame that begins in the buffer and does not fit behind the bytes
  // this call keeps goes on in the side area, its pointers with it.
  void MoveToSideIfItDoesNotFit(size_t f, size_t hdrEnd);
  // Whether the frame [f, hdrEnd + needed) reaches the capacity or the room
  // of this call's buffer.
  bool TooLargeToKeep(size_t f, size_t hdrEnd, bool inBuffer) const;
  // The frame complete at hand (with the bytes after it the format looks
  // at): checked and queued; else CarryUnfinished.
  Next FinishOrCarry(const Growing& g);
  // The frame not complete in the data: cut short by the end of the file,
  // trimmed at a mark inside it, or carried to the next call.
  Next CarryUnfinished(const Growing& g);
  // m_current handed out with lengths 0; the search goes on at retry.
  Next GiveUp(size_t retry);
  // Where ParseHeader left m_readPos, as a logical offset.
  size_t HeaderEnd(size_t s, bool inBuffer) const { return s + static_cast<size_t>(m_d.m_readPos - At(s, inBuffer)); }

  // ---- the places of the logical stream ----------------------------------

  // Pointer to logical offset i, in the buffer when 'inBuffer', else in B.
  // The buffer holds logical [m_base, m_join + m_copied) from its start
  // (m_base moves when a frame is moved down to the kept bytes).
  const uint8_t* At(size_t i, bool inBuffer) const { return inBuffer ? m_buf + (i - m_base) : m_data + (i - m_join); }
  size_t RegionEnd(bool inBuffer) const { return inBuffer ? m_join + m_copied : m_total; }
  // Makes the buffer hold logical [0, end) (end clamped to the stream's
  // end): copies B behind C as needed. False when that passes 'limit'.
  bool EnsureCopied(size_t end, size_t limit) {
    end = std::min(end, m_total);
    if (end <= m_join + m_copied) return true;
    if (end - m_base > limit) return false;
    size_t from = m_copied, to = end - m_join;
    std::memcpy(m_buf + (m_join - m_base) + from, m_data + from, to - from);
    m_copied = to;
    return true;
  }
  bool EnsureCopied(size_t end) { return EnsureCopied(end, m_cap); }
  // As much of [0, end) as fits in the buffer with its slack (look-ahead).
  void CopyLookAhead(size_t end) { EnsureCopied(std::min(end, m_base + m_cap + kSlack), m_cap + kSlack); }
  // Reports logical [a, b) as damaged data: a run of skipped bytes (flags
  // kDamaged) beginning at a in records of the cut length, anything else
  // (a frame cut short by the end) in one record.
  bool Damage(size_t a, size_t b, uint32_t flags);
  // One record of logical [a, b), its bytes contiguous: in B, in a copy of
  // the spill, or in the buffer with the bytes of B behind them copied.
  bool DamageRecord(size_t a, size_t b, uint32_t flags);
  // Copies logical [a, b) (bytes at hand) to 'to'.
  void CopyBytes(size_t a, size_t b, uint8_t* to) const {
    const size_t inBuf = a < m_join + m_copied ? std::min(b, m_join + m_copied) - a : 0;
    if (inBuf) std::memcpy(to, At(a, true), inBuf);
    if (a + inBuf < b) std::memcpy(to + inBuf, m_data + (a + inBuf - m_join), b - a - inBuf);
  }
  void Keep(size_t end) { m_keepEnd = std::max(m_keepEnd, end - m_base); }
  // Moves a frame that begins in the buffer at logical f down to the kept
  // bytes, so that the bytes before it (reported already) do not limit it.
  void MoveDown(size_t f) {
    size_t at = f - m_base;
    if (at <= m_keepEnd) return;
    std::memmove(m_buf + m_keepEnd, m_buf + at, m_join + m_copied - f);
    m_base = f - m_keepEnd;
  }
  // Parses the header at logical s (frame from f) from a copy when it cannot
  // be kept in the buffer; a frame found is given up.
  bool GiveUpUnkeptHeader(size_t f, size_t s);
  // Continues the call's buffer in the side area from logical f (a frame
  // that begins in the buffer at the kept bytes' end and does not fit
  // behind them). At most once per call.
  bool SwitchToSide(size_t f) {
    size_t n = m_join + m_copied - f;
    if (m_inSide) return false;
    uint8_t* side = m_d.SideArea();
    if (!side || n > m_d.SideSize() - kSlack) return false;
    std::memcpy(side, At(f, true), n);
    m_buf = side;
    m_cap = m_d.SideSize() - kSlack;
    m_base = f;
    m_realKeepEnd = m_origin + m_keepEnd;
    m_keepEnd = 0;
    m_inSide = true;
    return true;
  }
  // Carries logical [from, m_total) to the next call; false when it does not
  // fit behind the bytes this call's frames point into.
  // slack: the 4 bytes behind the capacity may be used (look-ahead bytes).
  bool CarryTail(size_t from, bool slack);
  bool CarryTail(size_t from) { return CarryTail(from, false); }
  // Completes m_current ending at logical e (frame begun at f, in the
  // buffer or not); answers the frame's end after any cut. searched: the
  // payload bytes the mode-0 checks searched without a cut (0: none).
  size_t Complete(size_t e, bool inBuffer, uint32_t searched = 0);
  // In error mode 2, asks the format whether the partial payload at hand
  // must end early; answers true (and the new end) when it was cut.
  bool TryTrim(size_t payloadAt, size_t haveEnd, bool inBuffer, uint32_t from, size_t* end);
  // The open frame [f, e) goes on beyond the data: carry it.
  bool CarryOpenFrame(size_t f, size_t e, size_t payloadAt);
  // Searched payload bytes to remember for the next TryTrim.
  static uint32_t TrimResume(size_t have) {
    return have > kTrimOverlap ? static_cast<uint32_t>(have - kTrimOverlap) : 0;
  }

  Demuxer& m_d;
  uint8_t* m_buf;
  size_t m_cap;
  const uint8_t* m_data;
  size_t m_len;
  bool m_draining;
  size_t m_syncLen;
  size_t m_join = 0;     // carried bytes at the start of the call
  size_t m_total = 0;    // m_join + m_len
  size_t m_copied = 0;   // bytes of B copied behind C
  size_t m_base = 0;     // logical offset of the buffer's first byte
  size_t m_keepEnd = 0;  // buffer bytes [0, m_keepEnd) that queued frames point into
  size_t m_spillUsed = 0;
  bool m_inSide = false;     // m_buf is the side area
  size_t m_origin = 0;       // offset of the call's buffer start in the stream buffer
  size_t m_realKeepEnd = 0;  // the stream buffer's kept bytes (from its start) while in the side area
  size_t m_pos = 0;          // next logical byte to scan
  size_t m_damageFrom = 0;
  size_t m_runStart = 0;    // where the call's first search turn begins its damage
  bool m_skipping = false;  // that turn continues a run of damage already reported
  bool m_scanning = false;  // the search had passed logical 0 in the previous call
  bool m_failed = false;
};

bool Demuxer::Pass::Damage(size_t a, size_t b, uint32_t flags) {
  const size_t cut = flags == kDamaged ? m_d.DamageCut() : SIZE_MAX;
  for (size_t p = a; p < b;) {
    const size_t q = b - p > cut ? p + cut : b;
    if (!DamageRecord(p, q, flags)) return false;
    p = q;
  }
  return true;
}

bool Demuxer::Pass::DamageRecord(size_t a, size_t b, uint32_t flags) {
  bool ok;
  if (a >= m_join) {
    // Bytes of B (also those copied behind C) are reported where the host has them.
    ok = m_d.EmitDamage(m_data + (a - m_join), b - a, flags);
  } else if (b - a <= sizeof m_d.m_spill - m_spillUsed) {
    // A short record of carried bytes is reported from a copy, so that it
    // does not pin the buffer before the frame behind it.
    uint8_t* p = m_d.m_spill + m_spillUsed;
    CopyBytes(a, b, p);
    m_spillUsed += b - a;
    ok = m_d.EmitDamage(p, b - a, flags);
  } else if (EnsureCopied(b)) {
    ok = m_d.EmitDamage(At(a, true), b - a, flags);
    Keep(b);
  } else {
    // No room to join them (not reached with records of the cut length):
    // the carried part and the part in B apart.
    ok = m_d.EmitDamage(At(a, true), m_join - a, flags) && m_d.EmitDamage(m_data, b - m_join, flags);
    Keep(m_join);
  }
  if (!ok) m_failed = true;
  return ok;
}

bool Demuxer::Pass::CarryTail(size_t from, bool slack) {
  Demuxer& d = m_d;
  size_t n = m_total - from;
  size_t limit = m_cap + (slack ? kSlack : 0);
  d.m_tailInSide = false;
  // The next call takes the carried bytes to the buffer's start, unless
  // they are an unfinished frame that may stay where it is (TakeCarried).
  if (n > d.m_capacity + (slack ? kSlack : 0)) return false;
  if (m_inSide && from >= m_join) {
    // Bytes of B go to the stream buffer behind its kept bytes when they fit.
    size_t real = d.m_capacity + (slack ? kSlack : 0);
    if (n <= real && m_realKeepEnd <= real - n) {
      std::memcpy(d.m_buffer + m_realKeepEnd, m_data + (from - m_join), n);
      d.m_tailOffset = static_cast<uint32_t>(m_realKeepEnd);
      d.m_carried = static_cast<uint32_t>(n);
      return true;
    }
  }
  if (from < m_join) {
    // Already in the buffer behind everything kept; B joins it.
    if (EnsureCopied(m_total, limit)) {
      d.m_tailOffset = static_cast<uint32_t>(from - m_base + (m_inSide ? 0 : m_origin));
      d.m_carried = static_cast<uint32_t>(n);
      d.m_tailInSide = m_inSide;
      return true;
    }
  } else if (n <= limit && m_keepEnd <= limit - n) {
    std::memcpy(m_buf + m_keepEnd, m_data + (from - m_join), n);
    d.m_tailOffset = static_cast<uint32_t>(m_keepEnd + (m_inSide ? 0 : m_origin));
    d.m_carried = static_cast<uint32_t>(n);
    d.m_tailInSide = m_inSide;
    return true;
  }
  // No room behind the bytes this call keeps: the tail waits in the
  // side area and goes to the buffer's start when the next call begins.
  uint8_t* side = m_inSide ? nullptr : d.SideArea();
  if (!side) return false;
  size_t inBuf = from < m_join + m_copied ? m_join + m_copied - from : 0;
  inBuf = std::min(inBuf, n);
  if (inBuf) std::memcpy(side, At(from, true), inBuf);
  if (n > inBuf) std::memcpy(side + inBuf, m_data + (from + inBuf - m_join), n - inBuf);
  d.m_tailInSide = true;
  d.m_tailOffset = 0;
  d.m_carried = static_cast<uint32_t>(n);
  return true;
}

size_t Demuxer::Pass::Complete(size_t e, bool inBuffer, uint32_t searched) {
  m_d.m_readPos = At(e, inBuffer);
  size_t regionEnd = RegionEnd(inBuffer);
  m_d.m_available = static_cast<int64_t>(regionEnd > e ? regionEnd - e : 0);
  m_d.m_needed = 0;
  e -= m_d.FinishCurrent(searched);
  if (inBuffer) Keep(e);
  m_d.Queue();
  return e;
}

bool Demuxer::Pass::TryTrim(size_t payloadAt, size_t haveEnd, bool inBuffer, uint32_t from, size_t* end) {
  FSX_FrameInfo* f = m_d.m_current;
  if (m_d.m_errorMode != 2 || !f || !f->Payload || haveEnd <= payloadAt) return false;
  uint32_t n = static_cast<uint32_t>(std::min<size_t>(f->PayloadLength, haveEnd - payloadAt));
  if (from >= n) return false;
  uint32_t out = 0;
  if (m_d.AcceptPayload(f->Payload + from, n - from, &out, 0) || out >= n - from) return false;
  uint32_t keep = from + out;
  f->FrameLength = f->FrameLength - f->PayloadLength + keep;
  f->PayloadLength = keep;
  // Cut short at a mark inside it, as the check of the whole frame cuts it.
  f->ErrorFlags |= FSX_ERR_LENGTH;
  *end = Complete(payloadAt + keep, inBuffer);
  return true;
}

bool Demuxer::Pass::CarryOpenFrame(size_t f, size_t e, size_t payloadAt) {
  Demuxer& d = m_d;
  FSX_FrameInfo* cur = d.m_current;
  uint32_t payloadOffset = cur->Payload ? static_cast<uint32_t>(payloadAt - f) : 0;
  // The frame itself is shorter than the capacity; look-ahead bytes behind
  // it may use the slack.
  if (!CarryTail(f, true)) return false;
  d.m_frameOpen = true;
  d.m_openLength = static_cast<uint32_t>(e - f);
  d.m_openPayloadOffset = payloadOffset;
  d.m_needed = e > m_total ? static_cast<uint32_t>(e - m_total) : 0;
  d.m_trimFrom = TrimResume(m_total > payloadAt ? m_total - payloadAt : 0);
  cur->FrameStart = (d.m_tailInSide ? d.m_side.get() : d.m_buffer) + d.m_tailOffset;  // set again by the next call
  if (cur->Payload) cur->Payload = cur->FrameStart + payloadOffset;
  return true;
}

bool Demuxer::Pass::GiveUpUnkeptHeader(size_t f, size_t s) {
  Demuxer& d = m_d;
  uint8_t* tmp = d.m_headerCopy;
  size_t n = std::min(m_total - f, sizeof d.m_headerCopy);
  size_t inBuf = std::min(n, m_join + m_copied - f);
  std::memcpy(tmp, At(f, true), inBuf);
  if (n > inBuf) std::memcpy(tmp + inBuf, m_data + (f + inBuf - m_join), n - inBuf);
  d.m_needed = 0;
  d.m_current = nullptr;
  HeaderAnswer a;
  Parse r = d.ParseHeader({tmp + (s - f), n - (s - f), d.m_sync, d.CallStart() + s}, &a);
  if (r != Parse::Frame || !d.m_current) {
    d.DropCurrent();
    return false;
  }
  // It cannot be kept behind the bytes this call keeps: lengths 0.
  d.m_current->FrameStart = nullptr;
  d.m_current->Payload = nullptr;
  d.GiveUpCurrent();
  return true;
}

// A call, step by step: the carried bytes first, the frame they hold, then
// one search after the other until a step ends the call.
int Demuxer::Pass::Go() {
  TakeCarried();
  Next next = m_d.m_frameOpen ? ResumeOpenFrame() : Next::Search;
  while (next == Next::Search && !m_failed) next = SearchFrame();
  return m_failed ? -1 : 0;
}

void Demuxer::Pass::TakeCarried() {
  Demuxer& d = m_d;
  if (d.m_tailInSide) {
    std::memcpy(m_buf, d.m_side.get() + d.m_tailOffset, d.m_carried);
  } else if (d.m_carried && d.m_tailOffset) {
    // An unfinished frame stays where it is when it fits there whole (with
    // its look-ahead) and the room lost before it is small; anything else
    // goes to the buffer's start.
    const size_t at = d.m_tailOffset;
    if (d.m_frameOpen && at <= d.m_capacity / 4 && at + d.m_openLength + d.LookAhead() <= d.m_capacity) {
      m_origin = at;
      m_buf += at;
      m_cap -= at;
    } else {
      std::memmove(m_buf, m_buf + at, d.m_carried);
    }
  }
  d.m_tailInSide = false;
  m_join = d.m_carried;
  m_total = m_join + m_len;
  d.m_carried = 0;
  d.m_tailOffset = 0;
  if (d.m_runPending && !d.m_frameOpen) {
    // An open run of skipped bytes: its search goes on where it stopped.
    m_damageFrom = m_runStart = std::min<size_t>(d.m_runFrom, m_join);
    m_pos = std::min<size_t>(d.m_runScanFrom, m_join);
    m_skipping = d.m_runReported;
    m_scanning = true;
  } else {
    m_scanning = d.m_scanPending && !d.m_frameOpen;
  }
  d.m_runPending = d.m_runReported = d.m_scanPending = false;
  d.m_runFrom = d.m_runScanFrom = 0;
}

Demuxer::Pass::Next Demuxer::Pass::ResumeOpenFrame() {
  Demuxer& d = m_d;
  FSX_FrameInfo* f = d.m_current;
  d.m_frameOpen = false;
  if (!f) {
    d.m_needed = 0;
    return Next::Search;
  }
  // The open frame starts at the buffer's first byte and is shorter than
  // the capacity, so it is never given up; if it were, the search would
  // resume just after its sync mark.
  f->FrameStart = m_buf;
  if (f->Payload) f->Payload = m_buf + d.m_openPayloadOffset;
  return FinishOrCarry({0, d.m_openLength, d.m_openPayloadOffset, true, d.m_trimFrom, std::min(m_syncLen, m_join)});
}

inline Demuxer::Pass::Next Demuxer::Pass::SearchFrame() {
  const size_t remaining = m_total - m_damageFrom;
  if (remaining == 0) return Next::Stop;
  if (m_damageFrom > m_runStart) m_skipping = m_scanning = false;
  // Fewer than 16 bytes wait for more, unless they continue a run of
  // skipped bytes that the previous call already scanned (the whole
  // stream would have been scanned on through them).
  if (remaining < kMinParse && !m_draining && !m_scanning) return WaitWithShortRest();

  uint32_t acc = kEmpty;
  const size_t s = FindSyncMark(&acc);
  if (!s) return EndWithoutSyncMark();
  const size_t f = s >= m_syncLen ? s - m_syncLen : 0;
  if ((s - m_damageFrom > m_syncLen || m_skipping) && !Damage(m_damageFrom, s, kDamaged)) return Next::Stop;
  m_skipping = m_scanning = false;
  const bool inBuffer = f < m_join;
  if (inBuffer) MoveDown(f);

  switch (ParseHeaderAt(f, s, acc, inBuffer)) {
    case Parse::NeedMore: return WaitForHeader(f, s);
    case Parse::Reject:  // not a frame start: searched again from just after the mark
      m_damageFrom = f;
      m_pos = s;
      return Next::Search;
    case Parse::Skip:  // passed over: neither a frame nor damage
      m_pos = m_damageFrom = HeaderEnd(s, inBuffer);
      return Next::Search;
    case Parse::Frame: break;
  }
  if (!m_d.m_current) {  // given up from a copy of its header
    m_pos = m_damageFrom = s;
    return Next::Search;
  }
  return TakeFrame(f, s, inBuffer);
}

Demuxer::Pass::Next Demuxer::Pass::WaitWithShortRest() {
  if (!CarryTail(m_damageFrom)) Damage(m_damageFrom, m_total, kDamaged);
  return Next::Stop;
}

inline size_t Demuxer::Pass::FindSyncMark(uint32_t* acc) const {
  if (m_pos < m_join) {
    m_d.m_searchOffset = m_d.CallStart() + m_pos;
    const size_t k = m_d.FindSync(At(m_pos, true), m_join - m_pos, acc);
    if (k) return m_pos + k;
  }
  const size_t from = std::max(m_pos, m_join);
  if (from < m_total) {
    m_d.m_searchOffset = m_d.CallStart() + from;
    const size_t k = m_d.FindSync(m_data + (from - m_join), m_total - from, acc);
    if (k) return from + k;
  }
  return 0;
}

Demuxer::Pass::Next Demuxer::Pass::EndWithoutSyncMark() {
  if (m_draining) {
    Damage(m_damageFrom, m_total, kDamaged);
    return Next::Stop;
  }
  // The run goes on in the next piece. Its records of the whole cut length
  // are final now (no sync mark ends inside the data at hand); the rest
  // waits for the mark that ends it, and with it the last SyncLength - 1
  // bytes searched, which may begin that mark.
  const size_t a = m_damageFrom, cut = m_d.DamageCut();
  const size_t done = a + (m_total - a) / cut * cut;
  if (!Damage(a, done, kDamaged)) return Next::Stop;
  const size_t keepMark = m_syncLen > 0 ? m_syncLen - 1 : 0;
  const size_t scanFrom = std::max(m_pos, m_total > keepMark ? m_total - keepMark : 0);
  const size_t from = std::min(done, scanFrom);
  if (!CarryTail(from)) {
    Damage(done, m_total, kDamaged);  // no room to keep it: reported now
    return Next::Stop;
  }
  Demuxer& d = m_d;
  d.m_runPending = true;
  d.m_runReported = m_skipping || done > a;
  d.m_runFrom = static_cast<uint32_t>(done - from);
  d.m_runScanFrom = static_cast<uint32_t>(scanFrom - from);
  return Next::Stop;
}

inline Parse Demuxer::Pass::ParseHeaderAt(size_t f, size_t s, uint32_t acc, bool inBuffer) {
  if (inBuffer && !EnsureCopied(s + kMinParse) && !(SwitchToSide(f) && EnsureCopied(s + kMinParse)))
    return Parse::Reject;
  for (;;) {
    const Parse r = AskFormat(s, acc, inBuffer);
    if (r != Parse::NeedMore || !inBuffer || m_join + m_copied >= m_total) return r;
    // Grow the copy of B behind the carried header and try again.
    const size_t want = std::max<size_t>(m_copied * 2, m_copied + 256);
    const size_t end = std::min(m_total, std::min(m_base + m_cap, m_join + want));
    if (end <= m_join + m_copied) {
      if (SwitchToSide(f)) continue;  // parse it there
      return GiveUpUnkeptHeader(f, s) ? Parse::Frame : Parse::Reject;
    }
    EnsureCopied(end);
  }
}

inline Parse Demuxer::Pass::AskFormat(size_t s, uint32_t acc, bool inBuffer) {
  Demuxer& d = m_d;
  const uint8_t* start = At(s, inBuffer);
  const size_t region = RegionEnd(inBuffer) - s;
  d.m_sync = acc;
  d.m_current = nullptr;
  HeaderAnswer a;
  Parse r = d.ParseHeader({start, region, acc, d.CallStart() + s}, &a);
  if ((r == Parse::Frame && !d.m_current) || ((r == Parse::Frame || r == Parse::Skip) && a.header > region))
    r = Parse::Reject;  // the format broke its contract: not a frame
  if (r != Parse::Frame) d.DropCurrent();
  // The loop reads on after the header (or the bytes passed over).
  const size_t header = r == Parse::Frame || r == Parse::Skip ? a.header : 0;
  d.m_readPos = start + header;
  d.m_available = static_cast<int64_t>(region - header);
  d.m_needed = r == Parse::Frame ? a.needed : 0;
  return r;
}

Demuxer::Pass::Next Demuxer::Pass::WaitForHeader(size_t f, size_t s) {
  if (m_draining) {
    Damage(f, m_total, kTruncated);
    return Next::Stop;
  }
  if (CarryTail(f)) {
    m_d.m_scanPending = true;
    return Next::Stop;
  }
  // Too large to carry: not a frame we can ever take.
  m_damageFrom = f;
  m_pos = s;
  return Next::Search;
}

inline Demuxer::Pass::Next Demuxer::Pass::TakeFrame(size_t f, size_t s, bool inBuffer) {
  Demuxer& d = m_d;
  FSX_FrameInfo* cur = d.m_current;
  const size_t hdrEnd = HeaderEnd(s, inBuffer);
  if (!cur->Payload && d.m_needed == 0) {  // a header refused: no payload
    if (inBuffer) Keep(std::min(hdrEnd, m_join + m_copied));
    d.FinishCurrent();
    d.Queue();
    m_pos = m_damageFrom = s;
    return Next::Search;
  }
  if (inBuffer) MoveToSideIfItDoesNotFit(f, hdrEnd);
  // A frame of the capacity or more cannot be kept whole: it is given up
  // (lengths 0, the length bit) and the search goes on after its sync mark.
  if (TooLargeToKeep(f, hdrEnd, inBuffer)) return GiveUp(s);
  const size_t e = hdrEnd + d.m_needed;
  const size_t payloadAt = cur->Payload ? f + static_cast<size_t>(cur->Payload - cur->FrameStart) : e;
  return FinishOrCarry({f, e, payloadAt, inBuffer, 0, s});
}

void Demuxer::Pass::MoveToSideIfItDoesNotFit(size_t f, size_t hdrEnd) {
  Demuxer& d = m_d;
  const size_t needed = d.m_needed;
  if (needed >= d.m_capacity || hdrEnd + needed - m_base <= m_cap || hdrEnd + needed - f >= d.m_capacity) return;
  const uint8_t* old = At(f, true);
  const size_t span = m_join + m_copied - f;
  if (!SwitchToSide(f)) return;
  auto move = [&](const uint8_t*& p) {
    uintptr_t u = reinterpret_cast<uintptr_t>(p), o = reinterpret_cast<uintptr_t>(old);
    if (p && u >= o && u <= o + span) p = m_buf + (u - o);
  };
  move(d.m_current->FrameStart);
  move(d.m_current->Payload);
  move(d.m_readPos);
}

inline bool Demuxer::Pass::TooLargeToKeep(size_t f, size_t hdrEnd, bool inBuffer) const {
  const size_t capacity = m_d.m_capacity, needed = m_d.m_needed;
  return m_d.m_current->FrameLength >= capacity || needed >= capacity || hdrEnd + needed - f >= capacity ||
         (inBuffer && hdrEnd + needed - m_base > m_cap);
}

inline Demuxer::Pass::Next Demuxer::Pass::FinishOrCarry(const Growing& g) {
  Demuxer& d = m_d;
  const size_t la = d.LookAhead();
  if (g.e + la > m_total && !(m_draining && g.e <= m_total)) return CarryUnfinished(g);
  // Complete (and the bytes after it that the format looks at are here).
  if (g.inBuffer) {
    if (!EnsureCopied(g.e)) return GiveUp(g.retry);
    CopyLookAhead(g.e + la);
  }
  // Only error mode 2 searched its payload in the earlier pieces.
  const uint32_t searched = d.m_errorMode == 2 && d.m_current->Payload ? g.trimFrom : 0;
  m_pos = m_damageFrom = Complete(g.e, g.inBuffer, searched);
  return Next::Search;
}

Demuxer::Pass::Next Demuxer::Pass::CarryUnfinished(const Growing& g) {
  Demuxer& d = m_d;
  if (m_draining) {  // cut short by the end of the file
    d.DropCurrent();
    Damage(g.f, m_total, kTruncated);
    m_pos = m_damageFrom = m_total;
    return Next::Stop;
  }
  const size_t haveEnd = std::min(g.e, m_total);
  if (g.inBuffer && !EnsureCopied(haveEnd)) return GiveUp(g.retry);
  size_t cutEnd;
  if (TryTrim(g.payloadAt, haveEnd, g.inBuffer, g.trimFrom, &cutEnd)) {
    m_pos = m_damageFrom = cutEnd;
    return Next::Search;
  }
  // The frame goes on beyond the data (or only its look-ahead bytes are
  // missing): carry it from its first byte, when that fits behind the bytes
  // this call must keep.
  if (!CarryOpenFrame(g.f, g.e, g.payloadAt)) return GiveUp(g.retry);
  return Next::Stop;
}

Demuxer::Pass::Next Demuxer::Pass::GiveUp(size_t retry) {
  m_d.GiveUpCurrent();
  m_pos = m_damageFrom = retry;
  return Next::Search;
}

int Demuxer::Run(const uint8_t* data, size_t length, bool draining) {
  ClearQueues();
  m_accumulator = kEmpty;
  m_callJoin = m_carried;
  m_callLength = length;
  m_callDraining = draining;
  m_inCall = true;
  Pass pass(*this, data, length, draining);
  int r = pass.Go();
  m_inCall = false;
  m_callDraining = false;
  m_fed += length;
  m_accumulator = kEmpty;
  return r;
}

int Demuxer::Input(const uint8_t* data, uint32_t length) {
  if (!data || length == 0) return Result::Arg;
  int r = Run(data, length, false);
  if (r >= 0) ReleaseWithheld();
  EndCall(false, r >= 0);
  if (r < 0) return Result::Refused;
  return length > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(length);
}

void Demuxer::ReleaseWithheld() {
  // The loop carries a complete frame whose look-ahead bytes are missing as
  // a frame still open: its bytes, and the bytes after it, at the carried
  // place.
  if (!m_frameOpen || m_needed != 0 || !m_current || m_openLength > m_carried) return;
  FSX_FrameInfo* f = m_current;
  uint8_t* at = (m_tailInSide ? m_side.get() : m_buffer) + m_tailOffset;
  const uint8_t* payload = f->Payload ? at + m_openPayloadOffset : nullptr;
  if (WaitsForLookAhead(*f, payload)) return;
  f->FrameStart = at;
  f->Payload = payload;
  // As the completion of a frame accepted whole.
  m_pendingFlags &= ~(FSX_ERR_SKIPPED | FSX_ERR_LENGTH);
  Verify(f);
  f->ErrorFlags |= m_pendingFlags;
  m_pendingFlags = 0;
  Queue();
  // The bytes after it stay carried, to be searched for the next frame.
  m_frameOpen = false;
  m_tailOffset += m_openLength;
  m_carried -= m_openLength;
  m_openLength = m_openPayloadOffset = m_trimFrom = 0;
}

int Demuxer::ParseAll(const uint8_t* data, size_t length) {
  if (!data || length == 0) return Result::Arg;
  const int r = Run(data, length, true);
  EndCall(true, r >= 0);
  return r < 0 ? Result::Refused : Result::Ok;
}

int Demuxer::Reset(int mode) {
  m_calendar.Forget();  // the time zone may have changed since
  if (mode == 2) return 0;
  m_accumulator = kEmpty;
  m_available = 0;
  m_fed = 0;
  m_carried = 0;
  m_tailOffset = 0;
  m_needed = 0;
  m_frameOpen = false;
  m_openLength = 0;
  m_openPayloadOffset = 0;
  m_trimFrom = 0;
  m_runPending = false;
  m_runReported = false;
  m_runFrom = 0;
  m_runScanFrom = 0;
  m_scanPending = false;
  m_tailInSide = false;
  m_readPos = m_buffer;
  DropCurrent();
  ClearQueues();
  m_formatWord = 0;
  m_pendingFlags = 0;
  return 0;
}

int Demuxer::RemainData(uint8_t* target, uint32_t* inOutLength) const {
  if (!target) {
    if (!inOutLength) return Result::Arg;
    *inOutLength = 0;
    return Result::Ok;
  }
  if (!inOutLength) return Result::Arg;
  uint32_t n = std::min(*inOutLength, m_carried);
  if (n) std::memcpy(target, (m_tailInSide ? m_side.get() : m_buffer) + m_tailOffset, n);
  *inOutLength = n;
  return static_cast<int>(m_carried);
}

uint32_t Demuxer::FrameCount(int kind) const { return kind == 2 ? m_audio.Count() : m_video.Count(); }

void Demuxer::SetAudioFormat(FSX_FrameInfo* f, uint8_t code) {
  f->SampleRate = SampleRateOfCode(code);
  f->BitsPerSample = BitsPerSampleOfCodec(f->Codec);
}

}  // namespace fsx
