#include "formats/AviStreamDemuxer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "demux/SyncScan.h"
#include "formats/VideoHeaders.h"

namespace fsx {

namespace {

constexpr uint32_t kEmpty = 0xFFFFFFFFu;
constexpr uint32_t kPicture = 0x000001B6u;
constexpr uint32_t kAudioHeader = 0x000001F0u;
constexpr uint32_t kInfoHeader = 0x000001F1u;
constexpr uint32_t kAviAudio = 0x30317762u;  // "01wb"
constexpr uint64_t kNone = ~uint64_t{0};
// Where the chunk path gives up looking for the 'movi' list at the start of
// a file and starts at byte 2048.
constexpr uint64_t kHeaderWindow = 65536;

// Little-endian fields of a frame's first bytes; 0 where the frame is shorter.
uint32_t Le16(const uint8_t* p, uint64_t n, uint64_t at) {
  return at + 2 <= n ? uint32_t{p[at]} | (uint32_t{p[at + 1]} << 8) : 0;
}
uint32_t U8(const uint8_t* p, uint64_t n, uint64_t at) { return at < n ? p[at] : 0; }

uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

bool Is(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

}  // namespace

AviStreamDemuxer::AviStreamDemuxer(uint8_t* buffer, uint32_t capacity, int mode, const FSX_FrameInfo* record)
    : Demuxer(buffer, capacity), m_mode(mode), m_frameLimit(capacity) {
  if (record) m_record = *record;
}

void AviStreamDemuxer::AllowGrowth(std::unique_ptr<uint8_t[]> buffer, uint32_t limit) {
  if (m_mode != 1 || buffer.get() != m_buffer) return;
  m_owned = std::move(buffer);
  m_growLimit = std::max(limit, m_capacity);
}

bool AviStreamDemuxer::Room(uint64_t end) { return end <= m_capacity || Grow(end); }

bool AviStreamDemuxer::Grow(uint64_t end) {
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
  // of this input are all on the arrival list (earlier ones were dropped).
  const uintptr_t from = reinterpret_cast<uintptr_t>(old), to = from + m_capacity + 4;
  auto move = [&](const uint8_t*& p) {
    const uintptr_t u = reinterpret_cast<uintptr_t>(p);
    if (p && u >= from && u <= to) p = grown + (u - from);
  };
  for (FrameLink* l = m_arrival.next; l != &m_arrival; l = l->next) {
    FSX_FrameInfo& f = FrameNode::FromArrivalLink(l)->info;
    move(f.FrameStart);
    move(f.Payload);
  }
  if (m_current) {
    move(m_current->FrameStart);
    move(m_current->Payload);
  }
  move(m_readPos);
  m_owned.reset(grown);
  m_buffer = grown;
  m_capacity = static_cast<uint32_t>(size);
  return true;
}

int AviStreamDemuxer::Input(const uint8_t* data, uint32_t length) {
  if (!data) return 0;
  if (m_mode == 3 || m_mode == 4) return RunChunks(data, length, false);
  return RunStartCodes(data, length, false);
}

int AviStreamDemuxer::ParseAll(const uint8_t* data, size_t length) {
  if (!data || length == 0) return -13;
  int r = (m_mode == 3 || m_mode == 4) ? RunChunks(data, length, true) : RunStartCodes(data, length, true);
  return r < 0 ? -1 : 0;
}

int AviStreamDemuxer::Reset(int mode) {
  Demuxer::Reset(mode);
  if (mode == 2) return 0;
  m_abs = 0;
  m_acc = kEmpty;
  m_syncCount = 0;
  m_headersSeen = false;
  m_historyLength = 0;
  m_frameLost = false;
  m_region = false;
  m_used = 0;
  m_started = false;
  m_skip = 0;
  return 0;
}

void AviStreamDemuxer::QueueFrame(FrameNode* node) {
  if (!node) return;
  (node->info.MediaType == FSX_MEDIA_AUDIO ? m_audio : m_video).PushBack(node);
  AppendArrival(node);
}

void AviStreamDemuxer::DropWaiting() {
  ClearQueues();
  if (m_mode == 1) Restart(1);
}

void AviStreamDemuxer::Finish() {
  if (!m_current || m_mode == 3 || m_mode == 4) return;
  // No piece at hand: the frame's bytes are in the kept region.
  m_data = nullptr;
  m_length = 0;
  m_pieceStart = m_abs;
  CloseAt(m_abs, 0);
  m_region = false;
  if (m_mode == 1) {
    m_carried = m_used;
  } else {
    m_carried = 0;
    m_tailOffset = 0;
  }
}

void AviStreamDemuxer::Restart(int mode) {
  if (mode == 1) {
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
    m_carried = m_used;
    m_tailOffset = 0;
    return;
  }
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
  m_started = false;
  m_skip = 0;
}

void AviStreamDemuxer::PushFrame(FSX_FrameInfo* f) {
  FrameNode* n = FrameNode::FromInfo(f);
  (f->MediaType == FSX_MEDIA_AUDIO ? m_audio : m_video).PushBack(n);
  AppendArrival(n);
}

// ---- start-code path -------------------------------------------------------

uint8_t AviStreamDemuxer::ByteAt(uint64_t abs) const {
  if (abs >= m_pieceStart) {
    uint64_t i = abs - m_pieceStart;
    return i < m_length ? m_data[i] : 0;
  }
  uint64_t back = m_pieceStart - abs;
  return back <= m_historyLength ? m_history[m_historyLength - back] : 0;
}

uint32_t AviStreamDemuxer::Be32At(uint64_t abs) const {
  return (uint32_t{ByteAt(abs)} << 24) | (uint32_t{ByteAt(abs + 1)} << 16) | (uint32_t{ByteAt(abs + 2)} << 8) |
         ByteAt(abs + 3);
}

const uint8_t* AviStreamDemuxer::Bytes(uint64_t start, uint64_t end) {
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

void AviStreamDemuxer::Describe(FSX_FrameInfo* f, const uint8_t* b, uint64_t n) {
  f->FrameStart = b;
  f->Payload = b;
  if (m_headersSeen) {
    f->FrameLength = f->PayloadLength = static_cast<uint32_t>(n);
  } else {
    // The diagnostic goes to standard error, never into the host's output.
    std::fputs("find error frame\n", stderr);
    f->ErrorFlags = FSX_ERR_LENGTH;
    f->PayloadLength = 0;
  }
  switch (f->MediaType) {
    case FSX_MEDIA_AUX: {
      const uint32_t kind = U8(b, n, 4), present = U8(b, n, 5);
      f->SubType = kind;
      f->ExtValue2 = present;
      if (kind == 1 || kind == 2) {
        if (present) {
          f->ExtValue1 = Le16(b, n, 6);
          f->Width = static_cast<uint16_t>(16 * Le16(b, n, 8));
          f->Height = static_cast<uint16_t>(16 * Le16(b, n, 10));
        }
        f->Payload = b + std::min<uint64_t>(12, n);
        f->PayloadLength = f->FrameLength > 12 ? f->FrameLength - 12 : 0;
      } else if (kind == 6) {
        if (present) {
          f->Year = static_cast<uint16_t>(Le16(b, n, 6));
          f->Month = static_cast<uint16_t>(Le16(b, n, 8));
          f->Width = static_cast<uint16_t>(Le16(b, n, 10));
          f->Height = static_cast<uint16_t>(Le16(b, n, 12));
          f->Hour = static_cast<uint16_t>(U8(b, n, 14));
          f->Minute = static_cast<uint16_t>(U8(b, n, 15));
          f->Second = static_cast<uint16_t>(U8(b, n, 16));
        }
        f->PayloadLength = f->FrameLength;
      } else {
        f->ExtValue2 = 0;
        f->PayloadLength = 2;
      }
      break;
    }
    case FSX_MEDIA_AUDIO: {
      f->Channels = 1;
      f->Payload = b + std::min<uint64_t>(8, n);
      if (m_mode == 2) {  // an AVI chunk header: the low half of its size
        f->Codec = 15;
        f->SampleRate = m_record.SampleRate;
        f->BitsPerSample = m_record.BitsPerSample;
        const uint32_t length = Le16(b, n, 4);
        if (length < 32) {
          f->FrameLength = 0;
          f->MediaType = FSX_MEDIA_AUX;
        } else {
          f->PayloadLength = length;
        }
      } else {
        f->Codec = U8(b, n, 4);
        f->PayloadLength = Le16(b, n, 6);
        SetAudioFormat(f, static_cast<uint8_t>(U8(b, n, 5)));
      }
      break;
    }
    default:
      f->Codec = 1;
      break;
  }
  // The payload never runs past the frame's bytes (the next sync code may
  // come before the end the header announces).
  const uint64_t room = n - static_cast<uint64_t>(f->Payload - b);
  if (f->PayloadLength > room) {
    f->PayloadLength = static_cast<uint32_t>(room);
    f->ErrorFlags |= FSX_ERR_LENGTH;
  }
}

bool AviStreamDemuxer::CloseAt(uint64_t q, uint32_t code) {
  // The header group before a picture: once a video object layer header
  // has been met looking back, the earliest video object or visual object
  // sequence header before it within 60 bytes starts the group.
  uint64_t group = kNone;
  if (code == kPicture) {
    bool layer = false;
    for (uint64_t k = 0; k < 60 && k <= q; ++k) {
      const uint32_t v = Be32At(q - k);
      if (v == 0x00000120u) {
        layer = true;
      } else if (layer && (v == 0x00000100u || v == 0x00000101u || v == 0x000001B0u)) {
        group = q - k;
      }
    }
  }
  FSX_FrameInfo* next = nullptr;
  if (group != kNone) {
    m_headersSeen = true;
    FrameNode* n = m_video.Acquire();
    if (!n) return false;
    next = &n->info;
    next->SubType = 0;
    if (m_mode == 1) {
      next->Width = m_template.Width;
      next->Height = m_template.Height;
      next->FrameRate = m_template.FrameRate;
      next->Year = m_template.Year;
      next->Month = m_template.Month;
      next->Day = m_template.Day;
      next->Hour = m_template.Hour;
      next->Minute = m_template.Minute;
      next->Second = m_template.Second;
      next->Timestamp = m_template.Timestamp;
      next->ScanMode = 2;
    } else {
      next->Width = m_record.Width;
      next->Height = m_record.Height;
      next->FrameRate = m_record.FrameRate;
    }
  }
  if (m_current) {
    FSX_FrameInfo* f = m_current;
    m_current = nullptr;
    const uint8_t* b = m_frameLost ? nullptr : Bytes(m_frameStart, q);
    if (b) {
      Describe(f, b, q - m_frameStart);
    } else {  // its bytes could not be kept: the host sees that a frame was lost
      f->FrameStart = f->Payload = nullptr;
      f->FrameLength = f->PayloadLength = 0;
      f->ErrorFlags |= FSX_ERR_LENGTH;
    }
    PushFrame(f);
  }
  if (code == 0) return true;  // the end of the data: nothing opens
  if (!next) {
    FrameNode* n = m_video.Acquire();
    if (!n) return false;
    next = &n->info;
    next->SubType = 1;
  }
  next->MediaType = code == kPicture ? FSX_MEDIA_VIDEO : code == kInfoHeader ? FSX_MEDIA_AUX : FSX_MEDIA_AUDIO;
  uint64_t start = group != kNone ? group : q;
  if (m_syncCount == 1) {
    // The stream's second sync code: its frame begins at the code itself
    // (a key picture's header group stays in the frame before it).
    start = q;
    if (next->MediaType == FSX_MEDIA_VIDEO && next->SubType == 0) next->StreamType = 1;
  }
  ++m_syncCount;
  m_current = next;
  m_frameStart = start;
  m_frameLost = false;
  return true;
}

void AviStreamDemuxer::KeepCurrent() {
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

int AviStreamDemuxer::RunStartCodes(const uint8_t* data, size_t length, bool draining) {
  if (m_mode != 1) {
    // Frames not taken are dropped; the unfinished frame moves to the
    // buffer start.
    ClearQueues();
    m_used = 0;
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
    }
  }
  m_data = data;
  m_length = length;
  m_pieceStart = m_abs;
  // The accumulator of the sync search (acc = acc << 8 | byte, emptied at
  // each mark) is stepped by the vector searches: the next start code and
  // the next "01wb" after the scan point, the earlier of which is the next
  // mark. A candidate that begins inside the mark just taken is searched
  // again after it. Positions are the index just past a mark's last byte.
  static constexpr ByteSet kCodes = ByteSet{}.Add(kPicture & 0xFF).Add(kAudioHeader & 0xFF).Add(kInfoHeader & 0xFF);
  constexpr size_t kUnknown = 0, kNoMark = ~size_t{0};
  size_t from = 0;                // bytes before it are searched
  uint32_t fromAcc = m_acc;       // the accumulator there
  size_t codeEnd = kUnknown, audioEnd = kUnknown;
  uint32_t codeValue = 0;
  for (;;) {
    if (codeEnd == kUnknown) {
      uint32_t a = fromAcc;
      const size_t k = from < length ? FindStartCode(data + from, length - from, kCodes, &a) : 0;
      codeEnd = k ? from + k : kNoMark;
      codeValue = a;
    }
    if (audioEnd == kUnknown) {
      uint32_t a = fromAcc;
      const size_t k = from < length ? FindMagic32(data + from, length - from, kAviAudio, &a) : 0;
      audioEnd = k ? from + k : kNoMark;
    }
    const size_t end = std::min(codeEnd, audioEnd);
    if (end == kNoMark) break;
    const uint32_t code = end == codeEnd ? codeValue : kAviAudio;
    CloseAt(m_pieceStart + end - 4, code);  // no node: the frame is not closed
    from = end;
    fromAcc = kEmpty;
    if (codeEnd < end + 4) codeEnd = kUnknown;
    if (audioEnd < end + 4) audioEnd = kUnknown;
  }
  uint32_t acc = fromAcc;
  for (size_t i = length - from > 4 ? length - 4 : from; i < length; ++i) acc = (acc << 8) | data[i];
  m_acc = acc;
  if (draining) {
    if (m_current) CloseAt(m_pieceStart + length, 0);
    m_region = false;
  } else {
    KeepCurrent();
  }
  // The stream's last bytes, for the look-back of the next piece.
  if (length >= sizeof(m_history)) {
    std::memcpy(m_history, data + length - sizeof(m_history), sizeof(m_history));
    m_historyLength = sizeof(m_history);
  } else {
    const uint32_t keep = std::min<uint32_t>(m_historyLength, static_cast<uint32_t>(sizeof(m_history) - length));
    std::memmove(m_history, m_history + (m_historyLength - keep), keep);
    std::memcpy(m_history + keep, data, length);
    m_historyLength = keep + static_cast<uint32_t>(length);
  }
  m_abs += length;
  if (m_mode == 1) {
    m_carried = m_used;
    m_tailOffset = 0;
  } else if (m_region && m_current) {
    m_carried = m_regionLength - static_cast<uint32_t>(m_frameStart - m_regionStart);
    m_tailOffset = m_regionOffset + static_cast<uint32_t>(m_frameStart - m_regionStart);
  } else {
    m_carried = 0;
    m_tailOffset = 0;
  }
  m_data = nullptr;
  m_length = 0;
  return 0;
}

// ---- chunk path ---------------------------------------------------------------

int AviStreamDemuxer::RunChunks(const uint8_t* data, size_t length, bool draining) {
  ClearQueues();
  DropCurrent();
  // The logical stream: the carried bytes C = buffer[0, join) and the piece.
  if (m_carried && m_tailOffset) std::memmove(m_buffer, m_buffer + m_tailOffset, m_carried);
  const uint64_t join = m_carried;
  const uint64_t total = join + length;
  uint64_t copied = 0;   // bytes of the piece copied behind C
  uint64_t keepEnd = 0;  // buffer bytes that frames of this call point into
  m_carried = 0;
  m_tailOffset = 0;
  auto byteAt = [&](uint64_t i) -> uint8_t { return i < join ? m_buffer[i] : data[i - join]; };
  auto peek = [&](uint64_t i, uint8_t* out, int n) {
    for (int k = 0; k < n; ++k) out[k] = byteAt(i + k);
  };
  uint64_t pos = 0;
  int answer = 0;

  if (!m_started) {
    // A file's chunks begin after its 'movi' list; where that is not found
    // in the first 64 KiB, 2048 bytes in. Other input starts at once.
    uint8_t head[4] = {};
    if (total < 4 && !draining) goto carry;
    peek(0, head, static_cast<int>(std::min<uint64_t>(4, total)));
    if (total >= 4 && Is(head, "RIFF")) {
      const uint64_t window = std::min(total, kHeaderWindow);
      uint64_t found = kNone;
      uint32_t a = kEmpty;
      for (uint64_t i = 12; i < window; ++i) {
        a = (a << 8) | byteAt(i);
        if (a == 0x6D6F7669u) {  // "movi"
          found = i + 1;
          break;
        }
      }
      if (found != kNone) {
        pos = found;
      } else if (total >= kHeaderWindow || draining) {
        pos = std::min<uint64_t>(2048, total);
      } else {
        goto carry;
      }
    }
    m_started = true;
  }

  for (;;) {
    if (m_skip) {
      const uint64_t n = std::min(m_skip, total - pos);
      pos += n;
      m_skip -= n;
      if (m_skip) break;
    }
    if (total - pos < 8) break;
    uint8_t h[8];
    peek(pos, h, 8);
    const uint32_t size = LoadLe32(h + 4);
    if (h[0] != '0') {
      if (Is(h, "LIST")) {  // a list's chunks follow its type
        if (total - pos < 12) break;
        pos += 12;
      } else if (Is(h, "idx1") || Is(h, "JUNK") || Is(h, "indx") || (h[0] == 'i' && h[1] == 'x')) {
        m_skip = uint64_t{size} + 8 + (size & 1);  // index and filler chunks hold no frames
      } else {
        pos += 1;
      }
      continue;
    }
    const bool video = Is(h, "00db") || Is(h, "00dc") || Is(h, "01db") || Is(h, "01dc");
    const bool audio = Is(h, "01wb") || Is(h, "01wc");
    if (!video && !audio) {
      pos += 1;
      continue;
    }
    const uint64_t chunk = uint64_t{size} + 8;
    FrameNode* node = (audio ? m_audio : m_video).Acquire();
    if (!node) {
      answer = -1;
      break;
    }
    FSX_FrameInfo* f = &node->info;
    const uint8_t* d = nullptr;
    if (chunk < m_capacity) {
      if (total - pos < chunk) {
        FrameQueue::Recycle(node);
        break;  // the chunk waits for the rest of its bytes
      }
      if (pos >= join) {
        d = data + (pos - join) + 8;
      } else if (pos + chunk <= m_capacity) {
        const uint64_t need = pos + chunk - join;  // bytes of the piece the chunk takes
        if (need > copied) {
          std::memcpy(m_buffer + join + copied, data + copied, static_cast<size_t>(need - copied));
          copied = need;
        }
        d = m_buffer + pos + 8;
        keepEnd = std::max(keepEnd, pos + chunk);
      }
    }
    if (!d) {
      // A chunk that cannot be held: the host sees that a frame was lost.
      f->MediaType = audio ? FSX_MEDIA_AUDIO : FSX_MEDIA_VIDEO;
      f->ErrorFlags = FSX_ERR_LENGTH;
      (audio ? m_audio : m_video).PushBack(node);
      AppendArrival(node);
      m_skip = chunk;
      continue;
    }
    if (audio) {
      f->MediaType = FSX_MEDIA_AUDIO;
      f->Codec = 31;
      f->Channels = 1;
      f->FrameStart = d;
      f->Payload = d + std::min<uint32_t>(8, size);
      f->FrameLength = size;
      f->PayloadLength = size > 8 ? size - 8 : 0;
      f->BitsPerSample = m_record.BitsPerSample;
      f->SampleRate = m_record.SampleRate;
      if (size < 32) {
        f->FrameLength = 0;
        f->MediaType = FSX_MEDIA_AUX;
      }
      m_audio.PushBack(node);
    } else {
      f->MediaType = FSX_MEDIA_VIDEO;
      f->Width = m_record.Width;
      f->Height = m_record.Height;
      f->FrameRate = m_record.FrameRate;
      f->FrameStart = f->Payload = d;
      f->FrameLength = f->PayloadLength = size;
      if (m_mode == 4) {
        f->Codec = 3;
        f->SubType = 0;
      } else {
        f->Codec = 4;
        f->SubType = 1;  // no slice found: handed out without a key flag
        for (uint32_t i = 0; i + 4 <= size;) {
          if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            const uint8_t type = d[i + 3] & 0x1F;
            if (type == 5 || (type == 1 && IsIntraSlice(d + i + 4, size - i - 4))) {
              f->IntraFlag = 1;
              f->SubType = 0;
              break;
            }
            if (type == 1) break;
            i += 4;
          } else {
            ++i;
          }
        }
      }
      m_video.PushBack(node);
    }
    AppendArrival(node);
    pos += chunk;
  }

carry:
  if (draining) return answer;
  {
    // Carry the rest, [pos, total), behind the bytes frames point into.
    uint64_t n = total - pos;
    if (keepEnd + n > m_capacity) {
      // A chunk begun here does not fit behind the one completed from the
      // carried bytes: it is reported lost and its bytes are passed over.
      // (Only a waiting chunk is that long; a few bytes of anything else
      // are dropped.)
      uint8_t h[8] = {};
      if (n >= 8) peek(pos, h, 8);
      const bool audio = Is(h, "01wb") || Is(h, "01wc");
      const bool video = Is(h, "00db") || Is(h, "00dc") || Is(h, "01db") || Is(h, "01dc");
      if (audio || video) {
        if (FrameNode* node = (audio ? m_audio : m_video).Acquire()) {
          node->info.MediaType = audio ? FSX_MEDIA_AUDIO : FSX_MEDIA_VIDEO;
          node->info.ErrorFlags = FSX_ERR_LENGTH;
          (audio ? m_audio : m_video).PushBack(node);
          AppendArrival(node);
        }
        m_skip = uint64_t{LoadLe32(h + 4)} + 8 - n;
      }
      n = 0;
    }
    if (n) {
      uint64_t done = 0;
      if (pos < join) {
        const uint64_t inBuffer = std::min(join + copied, total) - pos;
        std::memmove(m_buffer + keepEnd, m_buffer + pos, static_cast<size_t>(inBuffer));
        done = inBuffer;
      }
      const uint64_t from = pos + done - join;  // offset in the piece
      std::memcpy(m_buffer + keepEnd + done, data + from, static_cast<size_t>(n - done));
    }
    m_tailOffset = static_cast<uint32_t>(keepEnd);
    m_carried = static_cast<uint32_t>(n);
  }
  return answer;
}

}  // namespace fsx
