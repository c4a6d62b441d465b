#include "stream/FileWalk.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "base/Platform.h"
#include "base/Result.h"
#include "demux/Demuxer.h"
#include "layouts/ByteReader.h"
#include "layouts/JxmfLayout.h"
#include "layouts/RecordCodes.h"
#include "layouts/StartCodeLayout.h"
#include "stream/FormatDetector.h"
#include "stream/StreamObject.h"

namespace fsx {

namespace {

uint32_t Low32(uint64_t v) { return static_cast<uint32_t>(v); }

constexpr size_t kJxmfBlock = 4096;
constexpr size_t kJxmfHeader = jxmf::kHeader;
constexpr size_t kJxmfTrailer = jxmf::kTrailer;
constexpr uint64_t kJxmfMinLeft = 36;
constexpr size_t kSearchBlock = 65536;
constexpr size_t kStartCodeHeader = 16;
// What a damaged-data call of the start-code walk carries in ErrorFlags.
constexpr uint32_t kGapFlags = 0xFFFFFFECu;
// A gap longer than a record's length field is reported in parts.
constexpr uint64_t kGapPart = 0x7FFFFFFFu;

bool IsWalkedJxmfType(uint8_t t) {
  using jxmf::Type;
  return t == Type::Key || t == Type::Kind55 || t == Type::Predicted || t == Type::BiPredicted ||
         t == Type::CadenceKey || t == Type::Audio || t == Type::Aux;
}

enum class Outcome {
  Go,       // go on
  Skipped,  // the frame gave nothing to hand out (JXMF): go on after it
  Gone,     // the file shrank before the frame could be read whole: not a frame
  Starved,  // memory ran out: the walk ends there (the end-of-walk call follows)
  Ended,    // the walk is over: the end-of-walk call follows
  Stopped,  // the callback stopped the walk: no more calls
};

class Walker {
 public:
  // size: the file's size when the walk began (bytes written behind it
  // meanwhile are not walked).
  Walker(os::File& file, uint64_t size, FSX_FrameCallback callback, void* userData, StreamObject& so, uint8_t* buffer,
         uint8_t* window)
      : m_file(file), m_size(size), m_callback(callback), m_user(userData), m_so(so), m_buffer(buffer),
        m_window(window) {}

  Outcome JxmfWalk(uint64_t start);
  Outcome StartCodeWalk(uint64_t start);

 private:
  bool Call(const FSX_FrameInfo* frame, const FSX_IndexRecord* record) {
    return m_callback(frame, record, m_user) >= 0;
  }
  // Reads the frame at 'at', parses it alone and calls the host with what
  // comes out, after the gap from gapFrom to it when there is one (only
  // once the frame could be read, so no gap reaches past the end of a file
  // that shrank). A JXMF frame that gives nothing is skipped; a start-code
  // frame is reported even then, with a null frame.
  Outcome Deliver(uint64_t at, uint32_t length, const FSX_IndexRecord& record, bool skipEmpty, uint64_t gapFrom);
  // After a read that came short of the size the walk knows: true when the
  // file shrank, and the walk goes on with its new size, as over a file cut
  // there; false for a read error.
  bool Shrunk() {
    const uint64_t now = m_file.Size();
    if (now >= m_size) return false;
    m_size = now;
    return true;
  }
  // One damaged-data call per gap (in parts only beyond 2 GiB).
  Outcome ReportGap(uint64_t from, uint64_t to);

  os::File& m_file;
  uint64_t m_size;
  FSX_FrameCallback m_callback;
  void* m_user;
  StreamObject& m_so;
  uint8_t* m_buffer;  // FileWalk::kReadBuffer bytes
  uint8_t* m_window;  // kSearchBlock bytes (start-code walks)
};

Outcome Walker::Deliver(uint64_t at, uint32_t length, const FSX_IndexRecord& record, bool skipEmpty, uint64_t gapFrom) {
  Demuxer* d = m_so.CurrentDemuxer();
  if (!d || length == 0 || length > FileWalk::kReadBuffer) return Outcome::Ended;
  // The previous frame's bytes and frames go.
  d->Reset(1);
  if (m_file.ReadAt(at, m_buffer, length) < length) return Shrunk() ? Outcome::Gone : Outcome::Ended;
  if (gapFrom < at && ReportGap(gapFrom, at) == Outcome::Stopped) return Outcome::Stopped;
  // The frame is the whole stream: nothing waits for more bytes.
  const int parsed = d->ParseAll(m_buffer, length);
  if (d->TakeStarved() || parsed < 0) return Outcome::Starved;  // what it gave may be incomplete
  const FSX_FrameInfo* f = m_so.NextAny();
  if (!f && skipEmpty) return Outcome::Skipped;
  return Call(f, &record) ? Outcome::Go : Outcome::Stopped;
}

Outcome Walker::ReportGap(uint64_t from, uint64_t to) {
  while (from < to) {
    uint64_t n = std::min(to - from, kGapPart);
    FSX_FrameInfo f{};
    f.MediaType = FSX_MEDIA_DAMAGED;
    f.SubType = SubType::Damaged;
    f.Codec = Codec::Unknown;
    f.FrameLength = Low32(n);
    f.ErrorFlags = kGapFlags;
    FSX_IndexRecord r{};
    r.offset = Low32(from);
    if (!Call(&f, &r)) return Outcome::Stopped;
    from += n;
  }
  return Outcome::Go;
}

Outcome Walker::JxmfWalk(uint64_t pos) {
  uint8_t block[kJxmfBlock];
  for (;;) {
    if (pos >= m_size || m_size - pos < kJxmfMinLeft) return Outcome::Ended;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kJxmfBlock, m_size - pos));
    size_t n = m_file.ReadAt(pos, block, want);
    if (n < want && Shrunk()) continue;
    if (n <= 4) return Outcome::Ended;  // a read error
    // The magic must lie wholly in the block; the last 4 positions are
    // examined again at the start of the next block.
    const size_t examined = n - 4;
    const ByteReader b(block, n);
    size_t i = 0;
    while (i < examined && b.Be32(i) != jxmf::kMagic) ++i;
    if (i == examined) {
      pos += examined;
      continue;
    }
    const uint64_t start = pos + i;
    pos = start + 1;  // where the search goes on when this is not a frame
    uint8_t header[kJxmfHeader];
    if (m_file.ReadAt(start, header, kJxmfHeader) < kJxmfHeader) {
      Shrunk();
      continue;
    }
    const ByteReader h(header, sizeof header);
    if (!jxmf::HeaderSumHolds(h)) continue;
    const uint32_t length = h.Le32(jxmf::kLength);
    // The frame must hold its header, its records and its trailer, and end
    // inside the file.
    if (length < jxmf::LeastLength(h.U8(jxmf::kExtLength)) || length > FileWalk::kJxmfMaxLength) continue;
    if (length > m_size - start) continue;
    uint8_t trailer[kJxmfTrailer];
    if (m_file.ReadAt(start + length - kJxmfTrailer, trailer, kJxmfTrailer) < kJxmfTrailer) {
      Shrunk();
      continue;
    }
    if (!jxmf::ClosesFrame(ByteReader(trailer, sizeof trailer), 0)) continue;
    pos = start + length;
    if (!IsWalkedJxmfType(h.U8(jxmf::kType))) continue;
    FSX_IndexRecord record{};
    record.offset = Low32(start);
    record.length = length;
    record.dateTime = h.Le32(jxmf::kDateTime);
    Outcome o = Deliver(start, length, record, true, start);
    if (o == Outcome::Gone) pos = start + 1;  // cut short by the file's new end: not a frame
    if (o == Outcome::Ended || o == Outcome::Stopped || o == Outcome::Starved) return o;
  }
}

Outcome Walker::StartCodeWalk(uint64_t pos) {
  uint8_t* const window = m_window;
  uint64_t winPos = 0;  // the window holds the file's bytes [winPos, winPos + winLen)
  size_t winLen = 0;
  uint64_t lastEnd = pos;
  for (;;) {
    if (pos >= m_size || m_size - pos < kStartCodeHeader) break;
    if (pos < winPos || pos - winPos + kStartCodeHeader > winLen) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(kSearchBlock, m_size - pos));
      winLen = m_file.ReadAt(pos, window, want);
      winPos = pos;
      if (winLen < want && Shrunk()) continue;
      if (winLen < kStartCodeHeader) return Outcome::Ended;  // a read error
    }
    // The next 00 00 01 in the window.
    const uint8_t* w = window + (pos - winPos);
    const size_t n = winLen - static_cast<size_t>(pos - winPos);
    size_t i = 0;
    bool found = false;
    while (i + 3 <= n) {
      const void* q = std::memchr(w + i + 2, 0x01, n - i - 2);
      if (!q) {
        i = n - 2;
        break;
      }
      size_t k = static_cast<size_t>(static_cast<const uint8_t*>(q) - w);
      if (w[k - 1] == 0 && w[k - 2] == 0) {
        i = k - 2;
        found = true;
        break;
      }
      i = k - 1;
    }
    if (!found) {
      pos += i;  // the last 2 bytes may begin a prefix
      continue;
    }
    const uint64_t at = pos + i;
    if (at >= m_size || m_size - at < kStartCodeHeader) break;  // no frame can begin here or later
    uint8_t h[kStartCodeHeader];
    if (i + kStartCodeHeader <= n) {
      std::memcpy(h, w + i, kStartCodeHeader);
    } else if (m_file.ReadAt(at, h, kStartCodeHeader) < kStartCodeHeader) {
      if (!Shrunk()) return Outcome::Ended;
      winLen = 0;  // read again from pos within the file's new size
      continue;
    }
    const uint64_t length = startcode::FrameLength(ByteReader(h, sizeof h));
    if (length == 0 || length > FileWalk::kReadBuffer || length > m_size - at) {
      pos = at + 1;  // not a frame: the search goes on one byte further
      continue;
    }
    FSX_IndexRecord record{};
    record.offset = Low32(at);
    record.length = static_cast<uint32_t>(length);
    Outcome o = Deliver(at, static_cast<uint32_t>(length), record, false, lastEnd);
    if (o == Outcome::Gone) {
      // Cut short by the file's new end: not a frame. The window may hold
      // bytes the file no longer has: read again from where the search goes on.
      pos = at + 1;
      winLen = 0;
      continue;
    }
    if (o == Outcome::Ended || o == Outcome::Stopped || o == Outcome::Starved) return o;
    pos = lastEnd = at + length;
  }
  // The bytes after the last frame, as far as the file now has them.
  Shrunk();
  if (lastEnd < m_size && ReportGap(lastEnd, m_size) == Outcome::Stopped) return Outcome::Stopped;
  return Outcome::Ended;
}

}  // namespace

int FileWalk::Walk(const char* fileName, FSX_FrameCallback callback, void* userData, int64_t offset, const void* key) {
  if (!fileName || !callback || offset < 0) return Result::Refused;
  os::File file;
  if (!file.Open(fileName)) return Result::Nothing;
  const uint64_t start = static_cast<uint64_t>(offset);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kReadBuffer]);
  if (!buffer) return Result::Nothing;
  // The walk sees the file as it is when it begins, and decides the format
  // from the bytes the file still holds after the probe read (it may have
  // shrunk meanwhile).
  uint64_t size = file.Size();
  if (size == UINT64_MAX) size = 0;
  size_t probe = file.ReadAt(start, buffer.get(), kReadBuffer);
  const uint64_t now = file.Size();
  if (now < size) {
    size = now;
    probe = static_cast<size_t>(std::min<uint64_t>(probe, now > start ? now - start : 0));
  }
  const WalkKind kind = probe ? FormatDetector::WalkFormat(buffer.get(), probe) : WalkKind::None;
  if (kind == WalkKind::Refused) return Result::WalkFormat;

  Outcome o = Outcome::Ended;
  if (kind == WalkKind::Jxmf || kind == WalkKind::StartCode) {
    // Everything the walk needs is had before the first call: memory that
    // runs out here answers 1 with no call made.
    const bool startCode = kind == WalkKind::StartCode;
    std::unique_ptr<uint8_t[]> window(startCode ? new (std::nothrow) uint8_t[kSearchBlock] : nullptr);
    StreamObject* so = !startCode || window ? StreamObject::Create(0) : nullptr;
    if (!so) return Result::Nothing;
    so->AddRef();
    so->SetKey(key);
    // The walk knows the layout: the format's demuxer parses every frame.
    const Format* format = WalkedFormat(kind);
    Detected d;
    d.format = format;
    d.streamType = format->streamType;
    so->Choose(format->streamType, format->make ? format->make(so->Buffer(), so->Capacity(), d) : nullptr);
    if (!so->CurrentDemuxer() || so->CurrentDemuxer()->TakeStarved()) {
      so->Release();
      return Result::Nothing;
    }
    Walker w(file, size, callback, userData, *so, buffer.get(), window.get());
    o = startCode ? w.StartCodeWalk(start) : w.JxmfWalk(start);
    so->Release();
  }
  file.Close();
  if (o != Outcome::Stopped) callback(nullptr, nullptr, userData);
  return o == Outcome::Starved ? Result::Nothing : Result::Ok;
}

}  // namespace fsx
