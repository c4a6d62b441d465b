#include "index/FileIndex.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <new>

#include "base/AutoLock.h"
#include "base/Result.h"
#include "demux/SyncScan.h"
#include "index/IndexCalendar.h"
#include "layouts/ByteReader.h"
#include "stream/FormatDetector.h"
#include "stream/Formats.h"

namespace fsx {

namespace {

// Codes of the head scan, first byte most significant.
constexpr uint32_t kAudio = 0x000001F0;
constexpr uint32_t kMpeg4Vop = 0x000001B6;
constexpr size_t kFixedProbe = 136;  // where some start-code files put their first frame

bool IsStartCodeFrame(uint32_t code) { return code >= 0x000001FA && code <= 0x000001FD; }

// The longest wait told apart from no limit (the longest a time-out pair gives).
constexpr int64_t kLongestWaitMs = int64_t{INT32_MAX} * 1000;

}  // namespace

FileIndex::FileIndex() = default;

FileIndex::~FileIndex() {
  m_startCode.Stop();
  m_type5.Stop();
  m_null.Stop();
  m_jxmf.Stop();
  m_jxnk.Stop();
  Join();
  m_probe.Close();
  DropEntries();
}

IndexBuilder* FileIndex::BuilderOf(IndexKind kind) {
  switch (kind) {
    case IndexKind::Jxmf: return &m_jxmf;
    case IndexKind::StartCode: return &m_startCode;
    case IndexKind::Block: return &m_type5;
    case IndexKind::Jxnk: return &m_jxnk;
    case IndexKind::Empty: return &m_null;
    case IndexKind::None: break;
  }
  return nullptr;
}

bool FileIndex::Choose() {
  uint8_t head[kFixedProbe + 4];
  const ByteReader h(head, m_probe.ReadAt(0, head, sizeof head));
  if (h.Has(kFixedProbe, 4)) {  // only bytes actually read are compared
    const uint32_t code = h.Be32(kFixedProbe);
    if (IsStartCodeFrame(code) || code == kAudio) {
      m_builder = &m_startCode;
      m_info.startOffset = kFixedProbe;
      return true;
    }
  }

  std::unique_ptr<uint8_t[]> buffer;
  size_t size = kScanBytes;
  for (;;) {
    buffer.reset(new (std::nothrow) uint8_t[size + 1]);
    if (buffer) break;
    if (size <= kLeastScanBytes) return false;
    size /= 2;
  }
  const size_t got = m_probe.ReadAt(0, buffer.get(), size);

  // A format that detection finds and that has no file mark of its own (AVI
  // files and program streams) chooses its index at once: codes of the
  // recorder formats found in such files (in an AVI file's index table, in a
  // picture) are chance bytes, and a walk over them would give false entries
  // or none after a long time.
  const FormatDetector::Detected detected = FormatDetector::Scan(buffer.get(), got);
  if (detected.format && !detected.format->fileMark) {
    m_builder = BuilderOf(detected.format->index);
    m_info.startOffset = 0;
    return true;
  }

  // Else the first file mark of the formats in the file.
  const ByteReader v(buffer.get(), got);
  size_t start = 0;
  const Format* format = FirstFileMark(
      v, [](const Format& f) { return f.index != IndexKind::None; }, &start);
  IndexBuilder* chosen = format ? BuilderOf(format->index) : nullptr;
  // Audio frames (00 00 01 F0) before it: the index starts at the first; an
  // MPEG-4 picture (00 00 01 B6) before it without anything chosen: bare
  // MPEG-4 video, an empty index.
  const size_t before = chosen ? start + 3 : got;
  static constexpr ByteSet kAudioCode = ByteSet{}.Add(kAudio & 0xFF), kVopCode = ByteSet{}.Add(kMpeg4Vop & 0xFF);
  uint32_t acc = 0xFFFFFFFFu;
  const size_t audio = FindStartCode(buffer.get(), std::min(before, got), kAudioCode, &acc);
  acc = 0xFFFFFFFFu;
  const bool sawVop = !chosen && FindStartCode(buffer.get(), got, kVopCode, &acc) != 0;
  if (audio) start = audio - 4;
  if (!chosen && sawVop) {
    chosen = &m_null;
    start = 0;
  }
  if (chosen) m_builder = chosen;
  if (chosen || audio) m_info.startOffset = start;
  return true;
}

int FileIndex::Open(const char* fileName, int32_t indexMode) {
  if (!fileName) return 0;
  std::unique_lock<std::mutex> state(m_state);
  if (m_probe.IsOpen() && m_fileName == fileName) return 1;  // under way, or ended without a completed wait
  // A build of another file may still run: let it end and release its worker.
  m_ended.wait(state, [this] { return BuildDone(); });
  Join();

  AutoLock index(m_indexLock);
  m_probe.Close();
  m_probeOpen.store(false);
  const uint64_t start = m_info.startOffset;
  m_info = MediaInfo{};
  m_info.startOffset = start;
  try {
    m_fileName = fileName;
  } catch (...) {  // out of memory
    m_fileName.clear();
    return 0;
  }
  if (!m_probe.Open(fileName)) return 0;
  // The build walks the file as it is now: bytes written behind its end
  // while it is probed and walked are not walked.
  m_buildSize = m_probe.Size();
  if (m_buildSize == UINT64_MAX) m_buildSize = 0;  // size unknown: nothing is walked
  if (!Choose()) {
    m_probe.Close();
    return 0;
  }
  m_probeOpen.store(true);
  m_info.frameCount = 1;
  m_builder->Probe(m_probe, m_info.frameCount, m_info);
  m_indexMode = indexMode;
  m_building.store(true, std::memory_order_release);
  if (StartWorker() != 0) {
    // No build runs: nothing of an earlier build may be reported for it.
    m_building.store(false, std::memory_order_release);
    m_probe.Close();
    m_probeOpen.store(false);
    DropEntries();
    m_startFailed = true;
    return 0;
  }
  m_startFailed = false;
  return 1;
}

int FileIndex::Run() {
  bool starved = false;
  {
    AutoLock index(m_indexLock);
    try {
      // The build reads the file that Open opened and probed, as it was
      // then: a file renamed over its name meanwhile is not read.
      const uint64_t size = m_buildSize;
      std::vector<IndexEntry>().swap(m_entries);
      m_count.store(0, std::memory_order_release);
      const int r = m_builder->Build(m_probe, m_info.startOffset, m_entries, m_info.frameCount, m_info.firstDateTime,
                                     m_info.lastDateTime, size, m_indexMode);
      // A file that shrank while it was walked no longer holds the frames
      // past its new end: their entries go (the walk ended where the reads
      // did).
      const uint64_t now = m_probe.Size();
      if (r == 0 && now < size) {
        while (!m_entries.empty() && m_builder->FrameEnd(m_entries.back()) > now) m_entries.pop_back();
      }
      m_builtSize = now < size ? now : size;
      if (r == 0 && !m_entries.empty()) {
        m_info.audioFrameCount = m_builder->AudioFrames();
        const size_t n = m_entries.size();
        m_count.store(n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n), std::memory_order_release);
        m_ready.store(true, std::memory_order_release);
      } else {
        DropEntries();
      }
    } catch (...) {  // out of memory: the entries cannot be kept
      DropEntries();
      starved = true;
    }
  }
  {
    std::lock_guard<std::mutex> state(m_state);
    m_starved = starved;
    m_building.store(false, std::memory_order_release);
  }
  m_ended.notify_all();
  return 0;
}

int FileIndex::WaitTimed(int64_t timeoutMs, IndexInfo* info) {
  std::unique_lock<std::mutex> state(m_state);
  if (m_startFailed) return Result::Map;
  if (!BuildDone()) {
    const auto done = [this] { return BuildDone(); };
    if (timeoutMs < 0) return Result::Timeout;
    if (timeoutMs >= kLongestWaitMs) {
      m_ended.wait(state, done);
    } else if (!m_ended.wait_for(state, std::chrono::milliseconds(timeoutMs), done)) {
      return Result::Timeout;
    }
  }
  // Collect the ended build: summary, probe file, worker. A file cut
  // after its walk ended no longer holds the frames past its new end.
  DropEntriesPast(m_probe.Size());
  if (info) GetInfo(info);
  m_probe.Close();
  m_probeOpen.store(false);
  Join();
  return m_starved ? Result::Map : Result::Ok;
}

int FileIndex::GetEntry(uint32_t position, IndexEntry* out) {
  if (!out) return Result::Arg;
  AutoLock index(m_indexLock);
  if (position >= m_entries.size()) return Result::Arg;
  *out = m_entries[position];
  return Result::Ok;
}

int FileIndex::GetInfo(IndexInfo* info) {
  if (!info || !m_probeOpen.load()) return 0;
  AutoLock index(m_indexLock);
  const MediaInfo& m = m_info;
  info->frameCount = m.frameCount;
  if (m.frameRate != 0) info->nominalSeconds = m.frameCount / m.frameRate;
  info->clockSeconds = SecondsBetween(m.lastDateTime, m.firstDateTime);
  int64_t t = 0;
  if (IndexCalendar::ToSeconds(m.firstDateTime, true, &t)) info->firstTime = static_cast<uint32_t>(t);
  if (IndexCalendar::ToSeconds(m.lastDateTime, true, &t)) info->lastTime = static_cast<uint32_t>(t);
  info->width = m.width;
  info->height = m.height;
  info->frameRate = m.frameRate;
  info->channels = m.channels;
  info->bitsPerSample = m.bitsPerSample;
  info->sampleRate = m.sampleRate;
  info->audioFrameCount = m.audioFrameCount;
  info->videoCodec = m.videoCodec;
  info->audioCodec = m.audioCodec;
  return 1;
}

int FileIndex::Locate(uint32_t value, int kind, uint32_t out[4], int32_t* rate) {
  AutoLock index(m_indexLock);
  if (!IsReady()) return 0;
  if (kind != 1 && kind != 2) return 1;
  const size_t n = m_entries.size();
  if (!out || n == 0) return 0;
  const auto millis = [this](size_t i) { return SecondsBetween(m_entries[i].dateTime, m_info.firstDateTime) * 1000u; };
  size_t found = n;
  if (kind == 2) {
    if (value > m_info.frameCount) return 0;
    for (size_t i = 0; i + 1 < n && found == n; ++i) {
      if (m_entries[i].frameNumber <= value && value < m_entries[i + 1].frameNumber) found = i;
    }
    if (found == n) return 0;
  } else {
    IndexInfo info;
    // Without a summary (no probe file) or nominal seconds the play time
    // cannot be placed.
    if (!GetInfo(&info) || info.nominalSeconds == 0) return 0;
    const uint32_t target = value * info.clockSeconds / info.nominalSeconds;
    for (size_t i = 0; i + 1 < n && found == n; ++i) {
      if (millis(i) <= target && target < millis(i + 1)) found = i;
    }
    if (found == n) found = n - 1;
  }
  const IndexEntry& e = m_entries[found];
  if (rate) *rate = e.IFrameRate;
  out[0] = e.offset;
  out[1] = e.length;
  out[2] = e.frameNumber;
  out[3] = millis(found);
  return 1;
}

void FileIndex::DropEntriesPast(uint64_t end) {
  AutoLock index(m_indexLock);
  if (end >= m_builtSize || m_entries.empty()) return;
  m_builtSize = end;
  while (!m_entries.empty() && m_builder->FrameEnd(m_entries.back()) > end) m_entries.pop_back();
  if (m_entries.empty()) {
    DropEntries();
    return;
  }
  m_count.store(static_cast<uint32_t>(std::min<size_t>(m_entries.size(), UINT32_MAX)), std::memory_order_release);
}

void FileIndex::DropEntries() {
  {
    AutoLock index(m_indexLock);
    std::vector<IndexEntry>().swap(m_entries);
    m_count.store(0, std::memory_order_release);
  }
  m_ready.store(false, std::memory_order_release);
}

int FileIndex::Clear() {
  DropEntries();
  return 1;
}

uint32_t FileIndex::SecondsBetween(uint32_t a, uint32_t b) { return IndexCalendar::SecondsBetween(a, b); }

}  // namespace fsx
