// Helpers of the index tests: files laid down frame by frame with the JXMF
// writer (remembering where each frame went), the index a handle reports,
// sparse files and the process's thread count.
#pragma once

#include <thread>

#include <dirent.h>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// After windows.h, whose types it uses.
#include <tlhelp32.h>
#endif
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framesift.h"
#include "support/Chunking.h"
#include "support/JxmfWriter.h"

namespace fsxtest::index {

using jxmf::Bytes;

// Rate records of a video frame, in file order.
enum class Rates { None, SizeThenCodec, CodecThenSize, RecFF };

// One frame as it was laid down.
struct Laid {
  uint64_t offset;
  uint32_t length;
  uint8_t type;
  uint32_t sequence;
  uint32_t time;
  Rates rates;
  uint8_t rate;
  bool intact;  // header checksum and length as written
};

// A file laid down piece by piece.
class Layout {
 public:
  Layout& Add(uint8_t type, uint32_t sequence, uint32_t time, Rates rates = Rates::None, uint8_t rate = 25,
              size_t payload = 700, bool intact = true) {
    jxmf::Frame f(type);
    f.Sequence(sequence).Time(time);
    if (rates == Rates::SizeThenCodec) f.Size80(0, 704, 576).Codec81(8, rate);
    if (rates == Rates::CodecThenSize) f.Codec81(8, rate).Size80(0, 704, 576);
    if (rates == Rates::RecFF) f.RecFF(0, 704, 576, rate, 0);
    if (type == jxmf::kAudio) f.Audio83(1, 14, 2);
    f.Check88(jxmf::Check::Crc32).Payload(payload, static_cast<uint8_t>(sequence));
    if (!intact) f.BadHeaderSum();
    return Raw(f.Build(), {0, 0, type, sequence, time, rates, rate, intact});
  }
  // Bytes that are not a frame (junk, or a frame's bytes not to be expected).
  Layout& Junk(const Bytes& b) { return Raw(b, {}, false); }
  Layout& Junk(size_t n, uint8_t seed = 7) { return Junk(jxmf::Pattern(n, seed)); }

  // A frame inside bytes already laid down (at an offset of its own).
  Layout& Mark(const Laid& laid) {
    m_frames.push_back(laid);
    return *this;
  }

  const Bytes& bytes() const { return m_bytes; }
  const std::vector<Laid>& frames() const { return m_frames; }
  std::string File() const { return TempFile(m_bytes); }

  Layout& Raw(const Bytes& b, Laid laid, bool record = true) {
    laid.offset = m_bytes.size();
    laid.length = static_cast<uint32_t>(b.size());
    if (record) m_frames.push_back(laid);
    m_bytes.insert(m_bytes.end(), b.begin(), b.end());
    return *this;
  }

 private:
  Bytes m_bytes;
  std::vector<Laid> m_frames;
};

inline bool IsKey(uint8_t t) { return t == jxmf::kKey || t == jxmf::kCadenceKey; }

// The index a file of these frames should get: frames that start at least
// 1024 bytes before the end and fit; key-frame mode lists key frames with the
// rate of an 0x80/0x81 pair, every-frame mode every video, audio and
// auxiliary frame (0xFD frames with the rate of their first 0x81 or 0xFF
// record). Frame numbers count from the first listed-kind frame's sequence.
inline std::vector<FSX_IndexRecord> Expected(const Layout& l, bool everyFrame) {
  std::vector<FSX_IndexRecord> out;
  const uint64_t size = l.bytes().size();
  bool haveFirst = false;
  uint32_t first = 0;
  for (const Laid& f : l.frames()) {
    if (!f.intact || size - f.offset < 1024 || size - f.offset < f.length) continue;
    const bool listed = everyFrame ? f.type != jxmf::kAux55 : IsKey(f.type);
    if (!listed) continue;
    if (!haveFirst) first = f.sequence;
    haveFirst = true;
    int32_t rate = 0;
    if (!everyFrame) {
      rate = (f.rates == Rates::SizeThenCodec || f.rates == Rates::CodecThenSize) ? f.rate : 0;
    } else if (f.type == jxmf::kKey) {
      rate = f.rates == Rates::None ? 0 : f.rate;
    } else {
      rate = f.type == jxmf::kAudio ? -1 : f.type == jxmf::kAux ? -2 : 0;
    }
    out.push_back({static_cast<uint32_t>(f.offset), f.sequence - first, f.length, rate, f.time});
  }
  return out;
}

// Every entry a handle reports (count from the build).
inline std::vector<FSX_IndexRecord> Entries(FSX_HANDLE h, int count) {
  std::vector<FSX_IndexRecord> out;
  for (int i = 0; i < count; ++i) {
    FSX_IndexRecord r{};
    if (FSX_GetIndexByOffset(h, static_cast<uint32_t>(i), &r) != 0) break;
    out.push_back(r);
  }
  return out;
}

// Builds the index of a file on a new handle and reads it back.
struct Built {
  int count = -100;
  std::vector<FSX_IndexRecord> entries;
};
inline Built BuildIndex(const std::string& path, int32_t mode) {
  Built b;
  FSX_HANDLE h = nullptr;
  if (FSX_CreateFile(path.c_str(), &h) != 0) return b;
  b.count = FSX_CreateFileIndexEx(h, nullptr, mode);
  b.entries = Entries(h, b.count);
  FSX_Destroy(h);
  return b;
}

inline std::string Describe(const FSX_IndexRecord& r) {
  return "{offset " + std::to_string(r.offset) + ", frame " + std::to_string(r.frameNumber) + ", length " +
         std::to_string(r.length) + ", rate " + std::to_string(r.IFrameRate) + ", time " + std::to_string(r.dateTime) +
         "}";
}

// A readable difference of two entry lists (empty when equal).
inline std::string Diff(const std::vector<FSX_IndexRecord>& want, const std::vector<FSX_IndexRecord>& got) {
  std::string d;
  if (want.size() != got.size())
    d += "count " + std::to_string(got.size()) + ", want " + std::to_string(want.size()) + "\n";
  for (size_t i = 0; i < want.size() && i < got.size(); ++i) {
    const auto& a = want[i];
    const auto& b = got[i];
    if (a.offset != b.offset || a.frameNumber != b.frameNumber || a.length != b.length ||
        a.IFrameRate != b.IFrameRate || a.dateTime != b.dateTime)
      d += "entry " + std::to_string(i) + ": " + Describe(b) + ", want " + Describe(a) + "\n";
  }
  return d;
}

// A sparse file of the given size holding the pieces at their offsets;
// removed by the caller (RemoveFile) as soon as it is no longer needed.
inline std::string SparseFile(const std::vector<std::pair<uint64_t, Bytes>>& pieces, uint64_t size) {
  std::string path = TempFile({});
  int fd = ::open(path.c_str(), O_WRONLY);
  if (fd < 0) return {};
  bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  for (const auto& [at, b] : pieces)
    ok = ok && ::pwrite(fd, b.data(), b.size(), static_cast<off_t>(at)) == static_cast<ssize_t>(b.size());
  ::close(fd);
  return ok ? path : std::string{};
}
inline void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

// Threads of this process (entries of /proc/self/task; on Windows, of a
// thread snapshot).
#ifdef _WIN32
inline int ThreadCount() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 e;
  e.dwSize = sizeof e;
  int n = 0;
  for (BOOL more = Thread32First(snap, &e); more; more = Thread32Next(snap, &e))
    if (e.th32OwnerProcessID == GetCurrentProcessId()) ++n;
  CloseHandle(snap);
  return n;
}
#else
inline int ThreadCount() {
  DIR* d = ::opendir("/proc/self/task");
  if (!d) return -1;
  int n = 0;
  while (dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') ++n;
  ::closedir(d);
  return n;
}
#endif

// The thread count once threads that were just joined have left the list.
inline int ThreadCountAtRest() {
  // A sanitizer's runtime starts a helper thread with the first thread of
  // the process: make it exist before the count is taken.
  static const bool warmed = [] {
    std::thread([] {}).join();
    ::usleep(20000);
    return true;
  }();
  (void)warmed;
  int n = ThreadCount();
  for (int i = 0; i < 100; ++i) {
    ::usleep(1000);
    const int m = ThreadCount();
    if (m == n) break;
    n = m;
  }
  return n;
}

// The thread count once it has come down to at most want: a joined thread
// may still be listed for a moment while the kernel finishes its exit. Gives
// up (answering the count) after about two seconds.
inline int ThreadCountSettled(int want) {
  int n = ThreadCount();
  for (int i = 0; i < 2000 && n > want; ++i) {
    ::usleep(1000);
    n = ThreadCount();
  }
  return n;
}

}  // namespace fsxtest::index
