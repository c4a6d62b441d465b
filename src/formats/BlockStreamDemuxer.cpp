#include "formats/BlockStreamDemuxer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/Platform.h"
#include "base/Result.h"
#include "demux/SyncScan.h"
#include "layouts/ByteReader.h"
#include "layouts/PackedDate.h"
#include "layouts/RecordCodes.h"

namespace fsx {

namespace {

constexpr uint32_t kEmpty = 0xFFFFFFFFu;
constexpr uint32_t kCheckBytes = 4;  // bytes after a unit that must begin a start code

void PutLe(uint8_t* p, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The last bytes of the unit start codes 00 00 01 F2 and 00 00 01 F0.
constexpr ByteSet kUnitCodes = ByteSet{}.Add(0xF2).Add(0xF0);

// Whether the n bytes (n <= 4) begin 00 00 01 F2 or 00 00 01 F0.
bool BeginsUnitCode(const uint8_t* b, size_t n) {
  static const uint8_t kLead[3] = {0x00, 0x00, 0x01};
  for (size_t i = 0; i < n; ++i) {
    if (i < 3 ? b[i] != kLead[i] : (b[i] != 0xF2 && b[i] != 0xF0)) return false;
  }
  return true;
}

}  // namespace

BlockStreamDemuxer::BlockStreamDemuxer(uint8_t* buffer, uint32_t capacity)
    : Demuxer(buffer, capacity), m_cutter(*this, kSubCapacity, kSubGrowLimit) {
  m_out.reset(new (std::nothrow) uint8_t[kOutCapacity]);
  m_units.reset(new (std::nothrow) uint8_t[kUnitArea]);
}

bool BlockStreamDemuxer::TakeStarved() {
  const bool cutter = m_cutter.TakeStarved();
  return Demuxer::TakeStarved() || cutter || !m_cutter.Ready() || !m_out || !m_units;
}

BlockStreamDemuxer::~BlockStreamDemuxer() = default;

FrameNode* BlockStreamDemuxer::AcquireNode() { return m_video.Acquire(); }

void BlockStreamDemuxer::QueueNode(FrameNode* node) {
  (node->info.MediaType == FSX_MEDIA_AUDIO ? m_audio : m_video).PushBack(node);
  AppendArrival(node);
}

void BlockStreamDemuxer::MoveFrames(const uint8_t* from, size_t n, const uint8_t* to) {
  MoveFramePointers(from, n, to);
}

// ---- unit fields -------------------------------------------------------------

void BlockStreamDemuxer::SetRecordingTime(uint32_t seconds, LocalTimeCache& calendar, FSX_FrameInfo* f) {
  // The stored value is read as UTC fields, and those fields as local
  // standard time.
  os::DateFields utc;
  int64_t t = 0;
  if (!calendar.UtcTime(seconds, &utc) || !calendar.MakeTime(utc, 0, &t)) return;
  os::DateFields local;
  if (!calendar.Convert(t, &local)) return;
  f->Timestamp = ToTimestamp(t);
  f->Year = static_cast<uint16_t>(local.year);
  f->Month = static_cast<uint16_t>(local.month);
  f->Day = static_cast<uint16_t>(local.day);
  f->Hour = static_cast<uint16_t>(local.hour);
  f->Minute = static_cast<uint16_t>(local.minute);
  f->Second = static_cast<uint16_t>(local.second);
}

uint32_t BlockStreamDemuxer::PackDate(const FSX_FrameInfo& f) {
  PackedDate d;
  d.year = f.Year;
  d.month = f.Month;
  d.day = f.Day;
  d.hour = f.Hour;
  d.minute = f.Minute;
  d.second = f.Second;
  return d.Pack();
}

uint32_t BlockStreamDemuxer::PackedRecordingTime(uint32_t seconds, LocalTimeCache& calendar) {
  FSX_FrameInfo f{};
  SetRecordingTime(seconds, calendar, &f);
  return f.Year ? PackDate(f) : 0;
}

void BlockStreamDemuxer::DescribeBlock(const uint8_t* h, FSX_FrameInfo* f) {
  const ByteReader r(h, kHeaderLength);
  const uint32_t size = r.Le16(6);
  f->MediaType = FSX_MEDIA_VIDEO;
  f->StreamType = StreamType::Block;
  f->Codec = Codec::Mpeg4;
  f->FrameRate = static_cast<uint8_t>(r.U8(5) >> 3);
  f->Width = static_cast<uint16_t>(16 * ((size >> 3) & 0x3F));
  f->Height = static_cast<uint16_t>(16 * ((size >> 9) & 0x7F));
  f->FrameNumber = r.Le32(12);
  f->FrameStart = h;
  f->Payload = h + kHeaderLength;
  f->PayloadLength = kBlockPayload;
  f->FrameLength = kHeaderLength + kBlockPayload;
}

void BlockStreamDemuxer::DescribeAudio(const uint8_t* h, FSX_FrameInfo* f) {
  const ByteReader r(h, kHeaderLength);
  const uint32_t length = r.Le16(6);
  f->MediaType = FSX_MEDIA_AUDIO;
  f->StreamType = StreamType::Block;
  f->Codec = r.U8(4);
  f->Channels = 1;
  SetAudioFormat(f, r.U8(5));
  f->FrameStart = h;
  f->Payload = h + kHeaderLength;
  f->PayloadLength = length;
  f->FrameLength = kHeaderLength + length;
}

// ---- the unit loop -------------------------------------------------------------

// One call over the logical stream: the carried bytes C = m_buffer[0, join)
// followed by the piece B = data[0, len). Offsets count from the first
// carried byte. A unit that begins in B is read where it is; one that
// begins in C is copied whole into the unit area, so that the frames of
// this call never point into the stream buffer but for damaged-data records
// of carried bytes (which have the bytes of B behind them copied there), and
// what cannot be judged yet goes behind those for the next call.
//
// Bytes that belong to no unit (junk between units, a unit not followed by
// a start code, which is searched again from just after its code) are a run
// of damage: every start code ends the run, which is reported in records of
// exactly its bytes, cut at multiples of half the buffer from its first
// byte; a run that reaches the end of a piece stays open, carried, until
// the next start code or the end of the data. So the records never depend
// on the split either. A unit cut short by the end of the data is reported
// as a truncated record of its bytes.
//
// Room: C is at most one unit and the 3 bytes after it (the unit waiting
// for the bytes that judge it), or what is open of a run of damage (less
// than half the buffer) and the 3 bytes that may begin a start code, so the
// units that begin in C span less than two of the longest units, and the
// unit area holds them all. A unit that cannot be held with the 4 bytes
// after it (longer than the capacity less 4) is given up wherever it lies,
// so that whether it is taken never depends on where the host split the
// stream.
class BlockStreamDemuxer::Pass {
 public:
  Pass(BlockStreamDemuxer& d, const uint8_t* data, size_t len, bool draining)
      : m_d(d), m_buf(d.m_buffer), m_cap(d.m_capacity), m_data(data), m_len(len), m_draining(draining) {}

  int Go();

 private:
  static constexpr uint32_t kTruncated = FSX_ERR_SKIPPED | FSX_ERR_LENGTH;
  static constexpr size_t kNoRun = ~size_t{0};

  uint8_t At(size_t i) const { return i < m_join ? m_buf[i] : m_data[i - m_join]; }
  void Read(size_t i, uint8_t* out, size_t n) const {
    for (size_t k = 0; k < n; ++k) out[k] = At(i + k);
  }
  // Copies the bytes [from, from + n) to out (which may overlap C only at
  // or below 'from').
  void CopyOut(size_t from, size_t n, uint8_t* out) const;
  // Next unit start code at or after 'from': the offset of its first byte,
  // or m_total when there is none.
  size_t FindCode(size_t from) const;
  // The bytes [s, e) contiguous: in B, or copied into the unit area. Null
  // when they do not fit.
  const uint8_t* Contiguous(size_t s, size_t e);
  // Carries [from, m_total) to the next call, behind the bytes damaged-data
  // records of this call point into (or in the side area).
  bool Carry(size_t from);
  // Reports the open run of damage up to 'end' (a start code, or the end of
  // the data) and closes it. False when no node could be had.
  bool CloseRun(size_t end);
  // Reports [a, b) in records of at most 'cut' bytes from a.
  bool Report(size_t a, size_t b, uint32_t flags, size_t cut);
  // One record of [a, b), its bytes contiguous.
  bool Record(size_t a, size_t b, uint32_t flags);
  // The end of a piece without a start code: the run's records of the
  // whole cut length now, the rest carried open.
  int KeepRunOpen(size_t pos);

  BlockStreamDemuxer& m_d;
  uint8_t* m_buf;
  size_t m_cap;
  const uint8_t* m_data;
  size_t m_len;
  bool m_draining;
  size_t m_join = 0;
  size_t m_total = 0;
  size_t m_unitsUsed = 0;  // bytes of the unit area that units of this call use
  size_t m_copied = 0;     // bytes of B copied behind C (for records of carried bytes)
  size_t m_keepEnd = 0;    // buffer bytes [0, m_keepEnd) that records of this call point into
  size_t m_run = kNoRun;   // where the open run of damage begins (its bytes not yet reported)
};

void BlockStreamDemuxer::Pass::CopyOut(size_t from, size_t n, uint8_t* out) const {
  size_t done = 0;
  if (from < m_join) {
    done = std::min(n, m_join - from);
    std::memmove(out, m_buf + from, done);
  }
  if (done < n) std::memcpy(out + done, m_data + (from + done - m_join), n - done);
}

size_t BlockStreamDemuxer::Pass::FindCode(size_t from) const {
  // One accumulator through the carried bytes and the piece: a code may
  // begin in the one and end in the other.
  uint32_t acc = kEmpty;
  if (from < m_join) {
    const size_t k = FindStartCode(m_buf + from, m_join - from, kUnitCodes, &acc);
    if (k) return from + k - 4;
  }
  const size_t at = std::max(from, m_join);
  if (at < m_total) {
    const size_t k = FindStartCode(m_data + (at - m_join), m_total - at, kUnitCodes, &acc);
    if (k) return at + k - 4;
  }
  return m_total;
}

const uint8_t* BlockStreamDemuxer::Pass::Contiguous(size_t s, size_t e) {
  if (s >= m_join) return m_data + (s - m_join);
  const size_t n = e - s;
  if (n > kUnitArea - m_unitsUsed) return nullptr;  // not reached: see Room above
  uint8_t* out = m_d.m_units.get() + m_unitsUsed;
  CopyOut(s, n, out);
  m_unitsUsed += n;
  return out;
}

bool BlockStreamDemuxer::Pass::Carry(size_t from) {
  BlockStreamDemuxer& d = m_d;
  const size_t n = m_total - from;
  d.m_carried = 0;
  d.m_tailOffset = 0;
  d.m_tailInSide = false;
  if (n > m_cap) return false;
  uint8_t* to;
  if (m_keepEnd + n <= m_cap) {
    to = m_buf + m_keepEnd;
    d.m_tailOffset = static_cast<uint32_t>(m_keepEnd);
  } else {
    to = d.SideArea();
    if (!to) return false;
    d.m_tailInSide = true;
  }
  if (n) CopyOut(from, n, to);
  d.m_carried = static_cast<uint32_t>(n);
  return true;
}

bool BlockStreamDemuxer::Pass::Record(size_t a, size_t b, uint32_t flags) {
  const uint8_t* p;
  if (a >= m_join) {
    p = m_data + (a - m_join);
  } else {
    // Carried bytes: the bytes of B behind them join them in the buffer.
    if (b > m_join + m_copied) {
      if (b > m_cap) {  // no room (not reached with records of the cut length): the two parts apart
        return Record(a, m_join, flags) && Record(m_join, b, flags);
      }
      std::memcpy(m_buf + m_join + m_copied, m_data + m_copied, b - m_join - m_copied);
      m_copied = b - m_join;
    }
    p = m_buf + a;
    m_keepEnd = std::max(m_keepEnd, b);
  }
  return m_d.EmitDamage(p, b - a, flags);
}

bool BlockStreamDemuxer::Pass::Report(size_t a, size_t b, uint32_t flags, size_t cut) {
  for (size_t p = a; p < b;) {
    const size_t q = b - p > cut ? p + cut : b;
    if (!Record(p, q, flags)) return false;
    p = q;
  }
  return true;
}

bool BlockStreamDemuxer::Pass::CloseRun(size_t end) {
  const size_t run = m_run;
  m_run = kNoRun;
  return run == kNoRun || Report(run, std::max(run, end), FSX_ERR_SKIPPED, m_d.DamageCut());
}

int BlockStreamDemuxer::Pass::KeepRunOpen(size_t pos) {
  BlockStreamDemuxer& d = m_d;
  // [pos, m_total) holds no start code: the run goes on (it begins here
  // when none was open). The start code that ends it begins no earlier
  // than the last 3 bytes, so its records of the whole cut length before
  // them are final; the rest waits for that code.
  if (m_run == kNoRun) m_run = pos;
  const size_t a = m_run, cut = d.DamageCut();
  const size_t scanFrom = std::max(pos, m_total >= 3 ? m_total - 3 : 0);
  const size_t done = scanFrom > a ? a + (scanFrom - a) / cut * cut : a;
  if (!Report(a, done, FSX_ERR_SKIPPED, cut)) return -1;
  const size_t from = done;
  if (!Carry(from)) return Report(done, m_total, FSX_ERR_SKIPPED, cut) ? 0 : -1;  // reported now
  d.m_runPending = true;
  d.m_runFrom = static_cast<uint32_t>(done - from);
  d.m_runScanFrom = static_cast<uint32_t>(scanFrom - from);
  return 0;
}

int BlockStreamDemuxer::Pass::Go() {
  BlockStreamDemuxer& d = m_d;
  if (d.m_tailInSide)
    std::memcpy(m_buf, d.m_side.get() + d.m_tailOffset, d.m_carried);
  else if (d.m_carried && d.m_tailOffset)
    std::memmove(m_buf, m_buf + d.m_tailOffset, d.m_carried);
  m_join = d.m_carried;
  m_total = m_join + m_len;
  d.m_carried = 0;
  d.m_tailOffset = 0;
  d.m_tailInSide = false;

  size_t pos = 0;
  if (d.m_runPending) {  // an open run of damage goes on where its search stopped
    m_run = std::min<size_t>(d.m_runFrom, m_join);
    pos = std::min<size_t>(d.m_runScanFrom, m_join);
  }
  d.m_runPending = false;
  d.m_runFrom = d.m_runScanFrom = 0;

  for (;;) {
    const size_t s = FindCode(pos);
    if (s == m_total) {
      if (!m_draining) return KeepRunOpen(pos);
      if (m_run == kNoRun && pos < m_total) m_run = pos;  // the run ends with the data
      return CloseRun(m_total) ? 0 : -1;
    }
    // The bytes before the start code belong to no unit.
    if (m_run == kNoRun && s > pos) m_run = pos;
    if (!CloseRun(s)) return -1;
    if (m_total - s < kHeaderLength) {  // the header is not complete yet
      if (m_draining) return Report(s, m_total, kTruncated, SIZE_MAX) ? 0 : -1;
      if (!Carry(s)) d.RestartSub();
      return 0;
    }
    uint8_t h[kHeaderLength];
    Read(s, h, sizeof h);
    FSX_FrameInfo unit{};
    if (h[3] == 0xF2)
      DescribeBlock(h, &unit);
    else
      DescribeAudio(h, &unit);
    const size_t e = s + unit.FrameLength;
    if (unit.FrameLength + kCheckBytes > m_cap) {
      // It could never be held with the bytes that judge it: given up like a
      // unit that is not followed by a start code, whole or in pieces.
      if (!d.FeedUnit(unit, false)) return -1;
      m_run = s;
      pos = s + 4;
      continue;
    }
    // The unit is judged by the 4 bytes after it: it waits for them, unless
    // the data ends before them.
    if (m_total < e + kCheckBytes && !m_draining) {
      if (Carry(s)) return 0;
      // Not reached: the unit and the bytes after it fit in the buffer.
      if (!d.FeedUnit(unit, false)) return -1;
      m_run = s;
      pos = s + 4;
      continue;
    }
    if (m_total < e) {  // cut short by the end of the data
      if (!d.FeedUnit(unit, false)) return -1;
      return Report(s, m_total, kTruncated, SIZE_MAX) ? 0 : -1;
    }
    uint8_t after[kCheckBytes] = {};
    const size_t n = std::min<size_t>(kCheckBytes, m_total - e);
    Read(e, after, n);
    const uint8_t* bytes = BeginsUnitCode(after, n) ? Contiguous(s, e) : nullptr;
    if (!bytes) {
      // Not followed by a start code (or too large to hold): rejected; its
      // bytes are damage, searched again from right after its start code.
      if (!d.FeedUnit(unit, false)) return -1;
      m_run = s;
      pos = s + 4;
      continue;
    }
    unit.FrameStart = bytes;
    unit.Payload = bytes + kHeaderLength;
    if (unit.MediaType == FSX_MEDIA_VIDEO) d.StampTime(ByteReader(h, sizeof h).Le32(8), &unit);
    if (!d.FeedUnit(unit, true)) return -1;
    pos = e;
  }
}

// ---- the second stage ------------------------------------------------------------

void BlockStreamDemuxer::StampTime(uint32_t seconds, FSX_FrameInfo* f) {
  if (!m_timeCached || m_timeSeconds != seconds) {
    m_timeFields = FSX_FrameInfo{};
    SetRecordingTime(seconds, m_calendar, &m_timeFields);
    m_timeSeconds = seconds;
    m_timeCached = true;
  }
  f->Timestamp = m_timeFields.Timestamp;
  f->Year = m_timeFields.Year;
  f->Month = m_timeFields.Month;
  f->Day = m_timeFields.Day;
  f->Hour = m_timeFields.Hour;
  f->Minute = m_timeFields.Minute;
  f->Second = m_timeFields.Second;
}

void BlockStreamDemuxer::RestartSub() { m_cutter.Restart(); }

bool BlockStreamDemuxer::BeginsRecording(const FSX_FrameInfo& unit) {
  // The video of a recording begins with its MPEG-4 headers: a visual
  // object sequence, video object or video object layer start code.
  const uint8_t* p = unit.Payload;
  if (!p || unit.PayloadLength < 4 || p[0] != 0 || p[1] != 0 || p[2] != 1) return false;
  return p[3] == 0xB0 || p[3] <= 0x2F;
}

void BlockStreamDemuxer::FeedBlock(const FSX_FrameInfo& unit) {
  m_cutter.SetTemplate(unit);
  m_cutter.Feed(unit.Payload, kBlockPayload);
}

bool BlockStreamDemuxer::FeedUnit(const FSX_FrameInfo& unit, bool accepted) {
  if (unit.MediaType == FSX_MEDIA_VIDEO) {
    const uint32_t number = unit.FrameNumber;
    const bool consecutive = number == m_formatWord || number == m_formatWord + 1;
    if (accepted && m_inRun && !consecutive && BeginsRecording(unit)) {
      // The video starts again with its headers: this block starts a new
      // run. When the numbering went back, a recording starts again
      // (recordings joined end to end) and the picture in progress is the
      // last of the one before, complete; after a gap it lacks the blocks
      // lost and goes with the restart.
      if (number < m_formatWord) m_cutter.Finish();
      m_inRun = false;
    }
    if (accepted && !m_inRun) {  // a new run starts with a fresh stream
      RestartSub();
      m_inRun = true;
      m_formatWord = number;
    }
    if (accepted && (number == m_formatWord || number == m_formatWord + 1)) {
      m_formatWord = number;
      FeedBlock(unit);
    } else {
      // A gap in the numbering or a rejected block: the frame in progress
      // is lost; the next block starts a new run.
      m_inRun = false;
      m_formatWord = 0;
      RestartSub();
    }
    return true;
  }
  if (!accepted) {  // the stream around a rejected unit cannot be trusted
    RestartSub();
    return true;
  }
  if (unit.PayloadLength == 0) return true;  // an empty audio frame holds nothing to hand out
  FrameNode* node = m_audio.Acquire();
  if (!node) return false;
  node->info = unit;
  QueueNode(node);
  return true;
}

int BlockStreamDemuxer::Run(const uint8_t* data, size_t length, bool draining) {
  if (!m_cutter.Ready() || !m_out || !m_units) return -1;
  // Frames not taken are dropped by the next input; then the cutter's
  // unfinished frame moves to its buffer's start.
  ClearQueues();
  m_cutter.Compact();
  m_timeCached = false;  // each call converts its first recording time afresh
  Pass pass(*this, data, length, draining);
  const int r = pass.Go();
  if (draining) {
    // The end of the data is the end of the stream: the frame the last
    // blocks of the run hold is complete, and the next data starts a new
    // run.
    m_cutter.Finish();
    m_inRun = false;
    m_carried = 0;
    m_tailOffset = 0;
  }
  return r;
}

int BlockStreamDemuxer::Input(const uint8_t* data, uint32_t length) {
  if (!data || length == 0) return Result::Arg;
  if (Run(data, length, false) < 0) return Result::Refused;
  return length > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(length);
}

int BlockStreamDemuxer::ParseAll(const uint8_t* data, size_t length) {
  if (!data || length == 0) return Result::Arg;
  return Run(data, length, true) < 0 ? Result::Refused : Result::Ok;
}

int BlockStreamDemuxer::Reset(int mode) {
  if (mode == 2) return 0;
  Demuxer::Reset(mode);
  m_inRun = false;
  // The cutter's unfinished frame points into bytes that are gone after a
  // reset.
  m_cutter.Restart();
  m_cutter.Compact();
  m_cutter.AllowDiagnostic();
  return 0;
}

void BlockStreamDemuxer::PrepareFile() {
  const uint32_t last = m_formatWord;  // the run's last block number
  Demuxer::Reset(1);
  m_formatWord = last;
  // The cutter's unfinished picture lies in its own buffer; the waiting
  // frames went.
  m_cutter.Compact();
}

// ---- hand-out ------------------------------------------------------------------------

uint32_t BlockStreamDemuxer::WrapHeader(const FSX_FrameInfo& f, uint8_t* out) {
  const uint32_t p = f.PayloadLength;
  out[0] = 0x00;
  out[1] = 0x00;
  out[2] = 0x01;
  if (f.MediaType == FSX_MEDIA_AUDIO) {
    out[3] = 0xF0;
    out[4] = 12;
    out[5] = 2;
    PutLe(out + 6, p, 2);
    return 8;
  }
  if (f.MediaType != FSX_MEDIA_VIDEO) return 0;
  if (f.SubType == SubType::Key) {
    const uint32_t date = PackDate(f);
    out[3] = 0xFB;
    out[4] = 0;
    out[5] = static_cast<uint8_t>((f.FrameRate & 0x1F) | 0x40);
    out[6] = static_cast<uint8_t>(f.Width / 8);
    out[7] = static_cast<uint8_t>(f.Height / 8);
    PutLe(out + 8, date, 4);
    PutLe(out + 12, p, 4);
    return 16;
  }
  if (f.SubType == SubType::Predicted) {
    out[3] = 0xFA;
    PutLe(out + 4, p, 4);
    return 8;
  }
  return 0;
}

bool BlockStreamDemuxer::HandsOut(const FSX_FrameInfo& f, Kind kind) {
  // Frames of another kind in the audio queue go out as they are.
  if (kind == Kind::Audio && f.MediaType != FSX_MEDIA_AUDIO) return true;
  if (f.MediaType == FSX_MEDIA_DAMAGED) return kind != Kind::Audio;  // handed out as they are
  if (kind == Kind::Video && (f.MediaType != FSX_MEDIA_VIDEO || f.PayloadLength == 0)) return false;
  if (kind == Kind::Any && f.MediaType != FSX_MEDIA_VIDEO && f.MediaType != FSX_MEDIA_AUDIO) return false;
  // Wrap's limits.
  return f.PayloadLength <= kMaxWrapped - kHeaderLength && (f.PayloadLength == 0 || f.Payload);
}

void BlockStreamDemuxer::Wrap(FSX_FrameInfo* f) {
  const uint32_t p = f->PayloadLength;
  const uint32_t header = WrapHeader(*f, m_out.get());
  if (p) std::memcpy(m_out.get() + header, f->Payload, p);
  f->FrameStart = m_out.get();
  f->Payload = m_out.get() + header;
  f->FrameLength = p + header;
}

FSX_FrameInfo* BlockStreamDemuxer::HandOut(Kind kind) {
  if (!m_out) return nullptr;
  for (;;) {
    FSX_FrameInfo* f = kind == Kind::Video   ? Demuxer::NextVideo()
                       : kind == Kind::Audio ? Demuxer::NextAudio()
                                             : Demuxer::NextAny();
    if (!f) {
      // Drained: the unfinished frame moves to the start of the cutter's
      // buffer, unless frames of the other queue still point into it.
      if (m_video.Count() == 0 && m_audio.Count() == 0) m_cutter.Compact();
      return nullptr;
    }
    // A frame that cannot be handed out here is passed over, so that the
    // frames behind it are still taken.
    if (!HandsOut(*f, kind)) continue;
    if ((kind == Kind::Audio && f->MediaType != FSX_MEDIA_AUDIO) || f->MediaType == FSX_MEDIA_DAMAGED) return f;
    Wrap(f);
    return f;
  }
}

uint32_t BlockStreamDemuxer::FrameCount(int kind) const {
  if (!m_out) return 0;
  if (kind == 2) return m_audio.CountIf([](const FSX_FrameInfo& f) { return HandsOut(f, Kind::Audio); });
  return m_video.CountIf([](const FSX_FrameInfo& f) { return HandsOut(f, Kind::Video); });
}

FSX_FrameInfo* BlockStreamDemuxer::NextVideo() { return HandOut(Kind::Video); }
FSX_FrameInfo* BlockStreamDemuxer::NextAudio() { return HandOut(Kind::Audio); }
FSX_FrameInfo* BlockStreamDemuxer::NextAny() { return HandOut(Kind::Any); }

FSX_FrameInfo* BlockStreamDemuxer::NextKeyFrame() {
  FSX_FrameInfo* f = Demuxer::NextKeyFrame();
  if (!f && m_video.Count() == 0 && m_audio.Count() == 0) m_cutter.Compact();
  return f;
}

}  // namespace fsx
