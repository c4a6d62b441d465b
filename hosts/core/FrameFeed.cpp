#include "hosts/core/FrameFeed.h"

#include <algorithm>
#include <cstring>

#include "hosts/core/Scratch.h"

namespace hosts {

namespace {

// One call of FSX_InputData at most (it takes a signed 32-bit length).
constexpr size_t kMaxPiece = 64u << 20;
// The bytes of a sync mark, which a damaged-data record counts with the
// frame after it.
constexpr uint64_t kMark = 4;

// Where the first n bytes at p occur in [from, to) of bytes; -1 when not.
int64_t Find(const uint8_t* bytes, uint64_t from, uint64_t to, const uint8_t* p, size_t n) {
  for (uint64_t j = from; j + n <= to; ++j)
    if (!std::memcmp(bytes + j, p, n)) return static_cast<int64_t>(j);
  return -1;
}

// A handle, destroyed with this object.
struct OwnedHandle {
  FSX_HANDLE handle = nullptr;
  ~OwnedHandle() {
    if (handle) FSX_Destroy(handle);
  }
};

}  // namespace

FrameFeed::FrameFeed() = default;

FrameFeed::~FrameFeed() {
  if (m_handle) FSX_Destroy(m_handle);
}

bool FrameFeed::Open() {
  if (m_handle) return true;
  m_scratch = std::make_unique<Scratch>();
  if (m_scratch->Name().empty() || FSX_CreateFile(m_scratch->Name().c_str(), &m_handle) != 0) m_handle = nullptr;
  if (!m_handle && FSX_CreateStream(kStreamBuffer, &m_handle) != 0) m_handle = nullptr;
  return m_handle != nullptr;
}

bool FrameFeed::Push(const uint8_t* p, size_t n, const OnFrame& onFrame) {
  if (!m_handle || m_refused) return false;
  if (!m_recognised && (!m_gather.empty() || n < kFirstPiece)) {
    m_gather.insert(m_gather.end(), p, p + n);
    if (m_gather.size() < kFirstPiece) return true;
    std::vector<uint8_t> gathered;
    gathered.swap(m_gather);
    const bool pushed = PushNow(gathered.data(), gathered.size(), onFrame);
    gathered.clear();
    if (m_gather.empty()) m_gather.swap(gathered);  // its memory serves while the format is unknown
    return pushed;
  }
  return PushNow(p, n, onFrame);
}

bool FrameFeed::PushNow(const uint8_t* p, size_t n, const OnFrame& onFrame) {
  while (n > 0) {
    const size_t piece = std::min(n, kMaxPiece);
    if (!PushPiece(p, static_cast<uint32_t>(piece), onFrame)) return false;
    p += piece;
    n -= piece;
  }
  return true;
}

bool FrameFeed::PushPiece(const uint8_t* p, uint32_t n, const OnFrame& onFrame) {
  m_at.pieceOffset = m_read;
  m_at.piece = p;
  m_at.pieceLength = n;
  m_read += n;
  if (m_at.pieceOffset == 0) {
    m_reading.Head(p, n);
    if (IsAviFile(p, n)) {
      m_container = Container::Avi;
      m_slots = std::make_unique<AviSlots>(m_wholeFile);
    }
  }
  if (m_streamType == 0 || m_streamType == kStreamProgram) m_programStreams.Feed(p, n);
  int r = FSX_InputData(m_handle, p, static_cast<int32_t>(n));
  if (r == FSX_EUNKNOWN) {
    // Pieces one after the other make one range.
    if (!m_unrecognised.empty() && m_unrecognised.back().offset + m_unrecognised.back().length == m_at.pieceOffset)
      m_unrecognised.back().length += n;
    else
      m_unrecognised.push_back({m_at.pieceOffset, n});
    m_at.cursor = m_read;
    return true;
  }
  if (r < 0) {
    m_refused = r;
    return false;
  }
  m_recognised = true;
  Take(onFrame);
  Carry(p, n);
  return true;
}

void FrameFeed::Carry(const uint8_t* p, uint32_t n) {
  // The bytes the handle carries to the next piece are the last ones
  // pushed: the end of this piece, after the end of the bytes carried
  // before when it carries more than the piece.
  uint8_t probe = 0;
  uint32_t length = 1;
  int got = FSX_GetRemainData(m_handle, &probe, &length);
  const uint32_t carried = got > 0 ? static_cast<uint32_t>(got) : 0;
  const size_t kept = m_carry.size() - m_carryBegin;
  if (carried <= n) {
    m_carry.assign(p + (n - carried), p + n);
    m_carryBegin = 0;
  } else if (carried - n <= kept) {
    m_carryBegin += kept - (carried - n);
    // Moved to the front once the bytes dropped are the larger part, so
    // that a frame carried over many small pieces costs its length.
    if (m_carryBegin > m_carry.size() / 2) {
      m_carry.erase(m_carry.begin(), m_carry.begin() + static_cast<ptrdiff_t>(m_carryBegin));
      m_carryBegin = 0;
    }
    m_carry.insert(m_carry.end(), p, p + n);
  } else {
    // More than was pushed since the last frame was known: the library's own copy.
    m_carry.resize(carried);
    m_carryBegin = 0;
    length = carried;
    FSX_GetRemainData(m_handle, m_carry.data(), &length);
  }
  m_at.carriedLength = carried;
  m_at.carriedOffset = m_read - carried;
  m_at.carried = carried ? m_carry.data() + m_carryBegin : nullptr;
}

Frame FrameFeed::Locate(const FSX_FrameInfo& f, Place& at) const {
  Frame frame{f, at.cursor, false, {}};
  bool gathered = false;
  bool found = [&] {
    const uint8_t* p = f.FrameStart;
    if (!p) return true;  // no bytes: where the last frame ended
    if (at.piece && p >= at.piece && p < at.piece + at.pieceLength) {
      frame.offset = at.pieceOffset + static_cast<uint64_t>(p - at.piece);
      return true;
    }
    // A block stream's pictures and audio are gathered from several places
    // and handed out behind a header of their own: only their payload is
    // in the file.
    // (Their frames tell it from the first on: the pictures carry stream
    // type 0 or 1, which no other format but AVI gives its pictures, the
    // audio frames 5.)
    const bool gatheredKind =
        m_container != Container::Avi &&
        (f.MediaType == FSX_MEDIA_VIDEO ? f.StreamType <= 1
                                        : f.MediaType == FSX_MEDIA_AUDIO && f.StreamType == kStreamBlock);
    // Copied into the stream buffer: its first bytes are among the carried
    // ones (from the sync mark that a damaged-data record before it ends
    // with).
    size_t want = std::min<size_t>(std::max<uint32_t>(f.FrameLength, 4), 32);
    const uint64_t mark = at.cursor > kMark ? at.cursor - kMark : 0;
    if (at.carried && !gatheredKind) {
      uint64_t from = mark > at.carriedOffset ? mark - at.carriedOffset : 0;
      for (uint64_t j = from; j < at.carriedLength; ++j) {
        size_t n = std::min<size_t>(want, at.carriedLength - j);
        if (!std::memcmp(at.carried + j, p, n)) {
          frame.offset = at.carriedOffset + j;
          return true;
        }
      }
    }
    // Not among them: look a little way into the piece, from where the last
    // frame ended; for frames gathered from several places of the file,
    // where their payload begins.
    if (at.piece && at.cursor >= at.pieceOffset && !gatheredKind) {
      uint64_t from = at.cursor - at.pieceOffset;
      uint64_t to = std::min<uint64_t>(at.pieceLength, from + 65536);
      int64_t i = Find(at.piece, from, to, p, want);
      if (i < 0 && f.Payload && f.PayloadLength) {
        i = Find(at.piece, from, to, f.Payload, std::min<size_t>(f.PayloadLength, 32));
        gathered = i >= 0;
      }
      if (i >= 0) {
        frame.offset = at.pieceOffset + static_cast<uint64_t>(i);
        return true;
      }
    }
    if (!gatheredKind) return false;
    // A frame gathered from several places of the file (block streams):
    // where its payload begins, after the last payload of its kind (such
    // frames come in the order they are closed, audio before the picture
    // whose blocks it stands between), and near it: key pictures begin with
    // the same header group, so a far match is another picture. The
    // payload's first bytes may end the block they begin in, so shorter
    // heads are tried after longer ones.
    const bool audio = f.MediaType == FSX_MEDIA_AUDIO;
    uint64_t& kindCursor = audio ? at.audioCursor : at.videoCursor;
    if (at.piece && f.Payload && f.PayloadLength) {
      const uint64_t from = kindCursor > at.pieceOffset ? kindCursor - at.pieceOffset : 0;
      const uint64_t to = std::min<uint64_t>(at.pieceLength, from + (audio ? 65536 : at.videoNear));
      for (size_t head : {size_t{64}, size_t{32}, size_t{16}, size_t{8}}) {
        int64_t i = Find(at.piece, from, to, f.Payload, std::min<size_t>(f.PayloadLength, head));
        if (i < 0) continue;
        frame.offset = at.pieceOffset + static_cast<uint64_t>(i);
        // The payload takes at least its length in the file (a picture's is
        // spread over blocks, with their headers and audio between them): the
        // next one of its kind begins after that (less the header group of a
        // key picture after it, which the picture before it holds too: at
        // most 64 bytes), within about a quarter as much again.
        kindCursor = frame.offset + (f.PayloadLength > 64 ? f.PayloadLength - 64 : 1);
        if (!audio) at.videoNear = f.PayloadLength / 4 + 2048;
        gathered = true;
        return true;
      }
    }
    return false;
  }();
  frame.exact = found && !gathered;
  // A frame gathered from several pieces of the file is longer there than
  // its record says: the next one is searched for from just after its start.
  if (found) at.cursor = std::max(at.cursor, frame.offset + (gathered ? 1 : f.FrameLength));
  return frame;
}

uint64_t FrameFeed::TakeTail(FSX_HANDLE handle, uint64_t skip, const OnFrame& onFrame) {
  // The frames after the first 'skip' lie in the carried tail.
  Place at;
  at.piece = m_at.carried;
  at.pieceOffset = m_at.carriedOffset;
  at.pieceLength = m_at.carriedLength;
  at.cursor = std::max(m_at.cursor, m_at.carriedOffset);
  at.videoCursor = m_at.videoCursor;
  at.audioCursor = m_at.audioCursor;
  at.videoNear = m_at.videoNear;
  // The frames point into the handle's copy of the file (but for what the
  // library gathered elsewhere), so where one of them lies in the carried
  // bytes places the others there too: also those that begin before frames
  // handed out ahead of them (a program stream's video frame after the
  // audio packets inside it) and those too short to be found by their bytes.
  uintptr_t base = 0;
  int tries = 0;
  FSX_FrameInfo f;
  uint64_t seen = 0;
  while (FSX_GetMediaFrame(handle, &f) == 0) {
    if (seen++ < skip) continue;
    if (!base && tries < 4 && f.FrameStart && f.FrameLength >= 8) {
      ++tries;
      base = TailBase(f, at.cursor - at.pieceOffset);
    }
    const uintptr_t p = reinterpret_cast<uintptr_t>(f.FrameStart);
    Frame frame;
    if (base && f.FrameStart && p >= base && p - base <= at.pieceLength &&
        f.FrameLength <= at.pieceLength - (p - base)) {
      frame = Frame{f, at.pieceOffset + (p - base), true, {}};
      at.cursor = std::max(at.cursor, frame.offset + f.FrameLength);
    } else {
      frame = Locate(f, at);
    }
    LearnStreamType(f);
    Hand(frame, at, onFrame);
  }
  return seen;
}

uintptr_t FrameFeed::TailBase(const FSX_FrameInfo& f, uint64_t from) const {
  // Where the frame's first bytes occur first in the carried bytes from
  // where the last frame ended, if its whole bytes stand there (the search
  // compares a bounded prefix at each place, so that bytes of one value
  // throughout cost no more).
  if (f.FrameLength > m_at.carriedLength) return 0;
  const size_t want = std::min<size_t>(f.FrameLength, 32);
  for (uint64_t j = from; j + f.FrameLength <= m_at.carriedLength; ++j) {
    if (m_at.carried[j] != f.FrameStart[0] || std::memcmp(m_at.carried + j, f.FrameStart, want)) continue;
    if (std::memcmp(m_at.carried + j, f.FrameStart, f.FrameLength)) return 0;
    return reinterpret_cast<uintptr_t>(f.FrameStart) - static_cast<uintptr_t>(j);
  }
  return 0;
}

void FrameFeed::DrainWhole(const OnFrame& onFrame) {
  // The library's parse of the whole file: its frames after the ones
  // already taken finish the file.
  if (m_wholeFile.empty()) return;
  OwnedHandle file;
  if (FSX_CreateFile(m_wholeFile.c_str(), &file.handle) != 0 || FSX_ParseFile(file.handle) != 0) return;
  if (TakeTail(file.handle, m_taken, onFrame) >= m_taken) m_at.carriedLength = 0;
}

bool FrameFeed::DrainEnd(const OnFrame& onFrame) {
  // The carried bytes become the scratch file, which the handle parses
  // whole: the end of the data is the end of the stream. The handle keeps
  // what it learnt of the stream before them (its format and its clock), so
  // their frames come out as in the parse of the whole file.
  if (!m_scratch || !m_scratch->Fill(m_at.carried, m_at.carriedLength) || FSX_ParseFile(m_handle) != 0) return false;
  TakeTail(m_handle, 0, onFrame);
  m_at.carriedLength = 0;
  return true;
}

void FrameFeed::Finish(const OnFrame& onFrame) {
  if (!m_gather.empty() && m_handle && !m_refused) {
    std::vector<uint8_t> gathered;
    gathered.swap(m_gather);
    PushNow(gathered.data(), gathered.size(), onFrame);
  }
  // Only when the carried bytes cannot be parsed as a file is the whole
  // file parsed again. (A block stream's last picture, open in its
  // assembly, is closed by the parse of the carried bytes: the handle keeps
  // it; an AVI frame chunk is taken once it is whole, so what an AVI file
  // carries at its end is a chunk cut short, as in the whole file.)
  if (m_read && m_recognised && m_at.carriedLength && !DrainEnd(onFrame)) DrainWhole(onFrame);
  if (m_at.carriedLength) m_tail = {m_at.carriedOffset, m_at.carriedLength};
}

void FrameFeed::LearnStreamType(const FSX_FrameInfo& f) {
  if (!m_streamType) m_streamType = DetectedStreamType(f, m_container);
}

void FrameFeed::Hand(Frame& frame, const Place& at, const OnFrame& onFrame) {
  if (m_slots && frame.exact && frame.info.MediaType == FSX_MEDIA_VIDEO && frame.info.FrameStart)
    frame.slot = m_slots->Place(frame.offset, frame.info.FrameLength, {at.piece, at.pieceOffset, at.pieceLength});
  m_reading.Observe(frame.info);
  onFrame(frame);
}

void FrameFeed::Take(const OnFrame& onFrame) {
  FSX_FrameInfo f;
  while (FSX_GetMediaFrame(m_handle, &f) == 0) {
    Frame frame = Locate(f, m_at);
    LearnStreamType(f);
    ++m_taken;
    Hand(frame, m_at, onFrame);
  }
}

}  // namespace hosts
