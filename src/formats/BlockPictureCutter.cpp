#include "formats/BlockPictureCutter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "demux/FrameQueue.h"
#include "demux/SyncScan.h"
#include "formats/Mpeg4Frames.h"
#include "layouts/RecordCodes.h"

namespace fsx {

namespace {

constexpr uint32_t kEmpty = 0xFFFFFFFFu;
constexpr uint32_t kPicture = Mpeg4Frames::kPicture;
constexpr uint32_t kInfoHeader = Mpeg4Frames::kInfoHeader;
constexpr uint32_t kAviAudio = 0x30317762u;  // "01wb"
constexpr uint64_t kNone = Mpeg4Frames::kNone;
constexpr ByteSet kCodes = Mpeg4Frames::kCodes;

// The sync codes of the start-code path in one piece, in order. The
// accumulator of the search (acc = acc << 8 | byte, emptied at each mark) is
// stepped by the vector searches: the next start code and the next "01wb"
// after the scan point, the earlier of which is the next mark. A candidate
// that begins inside the mark just taken is searched again after it.
// Positions are the index just past a mark's last byte.
class MarkSearch {
 public:
  // acc: the accumulator after the stream's bytes before data.
  MarkSearch(const uint8_t* data, size_t length, uint32_t acc) : m_data(data), m_length(length), m_fromAcc(acc) {}

  // The next mark: its end and its code; false when the piece holds no more.
  bool Next(size_t* end, uint32_t* code) {
    if (m_codeEnd == kUnknown) {
      uint32_t a = m_fromAcc;
      const size_t k = m_from < m_length ? FindStartCode(m_data + m_from, m_length - m_from, kCodes, &a) : 0;
      m_codeEnd = k ? m_from + k : kNoMark;
      m_codeValue = a;
    }
    if (m_audioEnd == kUnknown) {
      uint32_t a = m_fromAcc;
      const size_t k = m_from < m_length ? FindMagic32(m_data + m_from, m_length - m_from, kAviAudio, &a) : 0;
      m_audioEnd = k ? m_from + k : kNoMark;
    }
    const size_t at = std::min(m_codeEnd, m_audioEnd);
    if (at == kNoMark) return false;
    *end = at;
    *code = at == m_codeEnd ? m_codeValue : kAviAudio;
    m_from = at;
    m_fromAcc = kEmpty;
    if (m_codeEnd < at + 4) m_codeEnd = kUnknown;
    if (m_audioEnd < at + 4) m_audioEnd = kUnknown;
    return true;
  }

  // The accumulator after the piece's last byte (once Next found no more).
  uint32_t Accumulator() const {
    uint32_t acc = m_fromAcc;
    for (size_t i = m_length - m_from > 4 ? m_length - 4 : m_from; i < m_length; ++i) acc = (acc << 8) | m_data[i];
    return acc;
  }

 private:
  static constexpr size_t kUnknown = 0, kNoMark = ~size_t{0};
  const uint8_t* m_data;
  size_t m_length;
  size_t m_from = 0;   // bytes before it are searched
  uint32_t m_fromAcc;  // the accumulator there
  size_t m_codeEnd = kUnknown, m_audioEnd = kUnknown;
  uint32_t m_codeValue = 0;
};

}  // namespace

BlockPictureCutter::BlockPictureCutter(Sink& sink, uint32_t capacity, uint32_t limit)
    : m_sink(sink), m_capacity(capacity), m_growLimit(std::max(limit, capacity)), m_frameLimit(capacity) {
  m_owned.reset(new (std::nothrow) uint8_t[size_t{capacity} + 4]);
  m_buffer = m_owned.get();
}

BlockPictureCutter::~BlockPictureCutter() { DropCurrent(); }

bool BlockPictureCutter::TakeStarved() {
  const bool s = m_starved;
  m_starved = false;
  return s;
}

void BlockPictureCutter::DropCurrent() {
  if (m_current) FrameQueue::Recycle(FrameNode::FromInfo(m_current));
  m_current = nullptr;
}

bool BlockPictureCutter::Room(uint64_t end) { return end <= m_capacity || Grow(end); }

bool BlockPictureCutter::Grow(uint64_t end) {
  if (!m_owned || end > m_growLimit) return false;
  uint64_t size = m_capacity;
  while (size < end) size *= 2;
  size = std::min<uint64_t>(size, m_growLimit);
  // The buffer holds its capacity and 4 bytes more, as the first one.
  uint8_t* grown = new (std::nothrow) uint8_t[static_cast<size_t>(size) + 4];
  if (!grown) {
    m_starved = true;
    return false;
  }
  uint8_t* const old = m_buffer;
  std::memcpy(grown, old, m_used);
  // Every frame waiting points into the old buffer or outside it; those
  // of this input are all the sink's (earlier ones were dropped).
  m_sink.MoveFrames(old, size_t{m_capacity} + 4, grown);
  const uintptr_t from = reinterpret_cast<uintptr_t>(old), to = from + m_capacity + 4;
  auto move = [&](const uint8_t*& p) {
    const uintptr_t u = reinterpret_cast<uintptr_t>(p);
    if (p && u >= from && u <= to) p = grown + (u - from);
  };
  if (m_current) {
    move(m_current->FrameStart);
    move(m_current->Payload);
  }
  m_owned.reset(grown);
  m_buffer = grown;
  m_capacity = static_cast<uint32_t>(size);
  return true;
}

void BlockPictureCutter::Finish() {
  if (!m_current) return;
  // No piece at hand: the frame's bytes are in the kept region.
  m_data = nullptr;
  m_length = 0;
  m_pieceStart = m_abs;
  CloseAt(m_abs, 0);
  m_region = false;
}

void BlockPictureCutter::Compact() {
  if (m_current && !m_frameLost && m_region && m_frameStart >= m_regionStart) {
    const uint32_t from = m_regionOffset + static_cast<uint32_t>(m_frameStart - m_regionStart);
    const uint32_t n = m_regionLength - static_cast<uint32_t>(m_frameStart - m_regionStart);
    if (from) std::memmove(m_buffer, m_buffer + from, n);
    m_regionStart = m_frameStart;
    m_regionOffset = 0;
    m_regionLength = n;
    m_used = n;
  } else {
    m_region = false;
    m_used = 0;
  }
}

void BlockPictureCutter::Restart() {
  // The stream starts afresh. Only the unfinished frame goes: frames closed
  // already stay queued, and the buffer bytes they use stay theirs.
  DropCurrent();
  m_frameLost = false;
  m_region = false;
  m_abs = 0;
  m_acc = kEmpty;
  m_syncCount = 0;
  m_headersSeen = false;
  m_historyLength = 0;
  m_template = FSX_FrameInfo{};
}

uint8_t BlockPictureCutter::ByteAt(uint64_t abs) const {
  if (abs >= m_pieceStart) {
    uint64_t i = abs - m_pieceStart;
    return i < m_length ? m_data[i] : 0;
  }
  uint64_t back = m_pieceStart - abs;
  return back <= m_historyLength ? m_history[m_historyLength - back] : 0;
}

uint32_t BlockPictureCutter::Be32At(uint64_t abs) const {
  return (uint32_t{ByteAt(abs)} << 24) | (uint32_t{ByteAt(abs + 1)} << 16) | (uint32_t{ByteAt(abs + 2)} << 8) |
         ByteAt(abs + 3);
}

const uint8_t* BlockPictureCutter::Bytes(uint64_t start, uint64_t end) {
  if (end - start >= m_frameLimit) return nullptr;  // a frame never reaches the first capacity
  if (start >= m_pieceStart) return m_data + (start - m_pieceStart);
  // The frame began before this piece: its bytes are in the kept region,
  // or, when it began in the last bytes of the previous piece, in the history.
  if (!m_region || start < m_regionStart || start > m_regionStart + m_regionLength) {
    if (m_pieceStart - start > m_historyLength) return nullptr;
    const uint32_t n = static_cast<uint32_t>(m_pieceStart - start);
    if (!Room(uint64_t{m_used} + n)) return nullptr;
    std::memcpy(m_buffer + m_used, m_history + (m_historyLength - n), n);
    m_region = true;
    m_regionStart = start;
    m_regionOffset = m_used;
    m_regionLength = n;
    m_used += n;
  }
  const uint64_t have = m_regionStart + m_regionLength;
  if (end > have) {
    if (m_regionOffset + m_regionLength != m_used || have < m_pieceStart) return nullptr;
    const uint64_t need = end - m_regionStart;
    if (!Room(m_regionOffset + need)) return nullptr;
    std::memcpy(m_buffer + m_used, m_data + (have - m_pieceStart), static_cast<size_t>(end - have));
    m_regionLength = static_cast<uint32_t>(need);
    m_used = m_regionOffset + m_regionLength;
  }
  return m_buffer + m_regionOffset + (start - m_regionStart);
}

bool BlockPictureCutter::CloseAt(uint64_t q, uint32_t code) {
  // A key picture's node is taken first: when none can be had, nothing is
  // closed.
  const uint64_t group =
      code == kPicture ? Mpeg4Frames::GroupStart(q, 0, [this](uint64_t i) { return Be32At(i); }) : kNone;
  FSX_FrameInfo* next = nullptr;
  if (group != kNone) {
    m_headersSeen = true;
    if (!(next = TemplateFrame(true))) return false;
  }
  CloseCurrent(q);
  if (code == 0) return true;  // the end of the data: nothing opens
  if (!next && !(next = TemplateFrame(false))) return false;
  OpenAt(next, code, group != kNone ? group : q, q);
  return true;
}

FSX_FrameInfo* BlockPictureCutter::TemplateFrame(bool key) {
  FrameNode* n = m_sink.AcquireNode();
  if (!n) return nullptr;
  FSX_FrameInfo* f = &n->info;
  if (!key) {
    f->SubType = SubType::Predicted;
    return f;
  }
  f->SubType = SubType::Key;
  f->Width = m_template.Width;
  f->Height = m_template.Height;
  f->FrameRate = m_template.FrameRate;
  f->Year = m_template.Year;
  f->Month = m_template.Month;
  f->Day = m_template.Day;
  f->Hour = m_template.Hour;
  f->Minute = m_template.Minute;
  f->Second = m_template.Second;
  f->Timestamp = m_template.Timestamp;
  f->ScanMode = 2;
  return f;
}

void BlockPictureCutter::CloseCurrent(uint64_t q) {
  if (!m_current) return;
  FSX_FrameInfo* f = m_current;
  m_current = nullptr;
  const uint8_t* b = m_frameLost ? nullptr : Bytes(m_frameStart, q);
  if (b) {
    Mpeg4Frames::Describe(f, b, q - m_frameStart, {m_headersSeen, false, nullptr, &m_toldErrorFrame});
  } else {  // its bytes could not be kept: the host sees that a frame was lost
    f->FrameStart = f->Payload = nullptr;
    f->FrameLength = f->PayloadLength = 0;
    f->ErrorFlags |= FSX_ERR_LENGTH;
  }
  m_sink.QueueNode(FrameNode::FromInfo(f));
}

void BlockPictureCutter::OpenAt(FSX_FrameInfo* next, uint32_t code, uint64_t start, uint64_t q) {
  next->MediaType = code == kPicture ? FSX_MEDIA_VIDEO : code == kInfoHeader ? FSX_MEDIA_AUX : FSX_MEDIA_AUDIO;
  if (m_syncCount == 1) {
    // The input's second sync code: its frame begins at the code itself (a
    // key picture's header group stays in the frame before it).
    start = q;
    if (next->MediaType == FSX_MEDIA_VIDEO && next->SubType == SubType::Key) next->StreamType = StreamType::Avi;
  }
  ++m_syncCount;
  m_current = next;
  m_frameStart = start;
  m_frameLost = false;
}

void BlockPictureCutter::KeepCurrent() {
  if (!m_current || m_frameLost) {
    m_region = false;
    return;
  }
  const uint64_t end = m_pieceStart + m_length;
  bool kept;
  if (m_frameStart >= m_pieceStart) {
    const uint64_t n = end - m_frameStart;
    kept = n < m_frameLimit && Room(uint64_t{m_used} + n);
    if (kept) {
      std::memcpy(m_buffer + m_used, m_data + (m_frameStart - m_pieceStart), static_cast<size_t>(n));
      m_region = true;
      m_regionStart = m_frameStart;
      m_regionOffset = m_used;
      m_regionLength = static_cast<uint32_t>(n);
      m_used += m_regionLength;
    }
  } else {
    kept = Bytes(m_frameStart, end) != nullptr;
  }
  if (!kept) {
    m_frameLost = true;
    m_region = false;
  }
}

void BlockPictureCutter::Feed(const uint8_t* data, size_t length) {
  // The owner takes the frames and compacts the buffer between inputs.
  m_data = data;
  m_length = length;
  m_pieceStart = m_abs;
  m_syncCount = 0;
  MarkSearch marks(data, length, m_acc);
  size_t end;
  uint32_t code;
  while (marks.Next(&end, &code)) CloseAt(m_pieceStart + end - 4, code);  // no node: the frame is not closed
  m_acc = marks.Accumulator();
  KeepCurrent();
  RememberLastBytes(data, length);
  m_abs += length;
  m_data = nullptr;
  m_length = 0;
}

void BlockPictureCutter::RememberLastBytes(const uint8_t* data, size_t length) {
  if (length >= sizeof(m_history)) {
    std::memcpy(m_history, data + length - sizeof(m_history), sizeof(m_history));
    m_historyLength = sizeof(m_history);
    return;
  }
  const uint32_t keep = std::min<uint32_t>(m_historyLength, static_cast<uint32_t>(sizeof(m_history) - length));
  std::memmove(m_history, m_history + (m_historyLength - keep), keep);
  std::memcpy(m_history + keep, data, length);
  m_historyLength = keep + static_cast<uint32_t>(length);
}

}  // namespace fsx
