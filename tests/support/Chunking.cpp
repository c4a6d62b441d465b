/*
 * Runs bytes through the library as a stream or as a temporary file and turns the results into
 * frame lists that can be compared. A ChunkPlan decides the piece sizes, Feed passes the pieces to
 * a fresh handle and TakeAll drains it after each one, copying every frame through CopyFrame. The
 * file route writes the bytes with TempFile, parses them and drains the handle once. Good,
 * DamagedBytes and Diff then work on the copies alone, after the handle is gone.
 */
#include "support/Chunking.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <sstream>

#ifndef O_BINARY
// Where the flag is not defined it becomes 0 and leaves the open flags unchanged; on Windows it
// stops newline translation from altering the bytes.
#define O_BINARY 0
#endif

namespace fsxtest {

// The sizes add up to n, since each piece is cut to what is left. With sizes {3} and n = 8 the
// pieces are 3, 3 and 2.
std::vector<size_t> ChunkPlan::Pieces(size_t n) const {
  std::vector<size_t> out;
  if (first && n <= first) return {n};  // all of it in the first piece
  if (first) {
    // The copy has 'first' cleared, so the call below goes one level deep and follows the plain
    // plan for the remaining bytes.
    ChunkPlan rest = *this;
    rest.first = 0;
    out = rest.Pieces(n - first);
    out.insert(out.begin(), first);
    return out;
  }
  // A seed takes precedence over 'sizes'. The generator starts afresh on each call, so a plan
  // gives the same pieces every time it is asked within a run.
  if (seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<size_t> d(1, maxRandom ? maxRandom : 64);
    for (size_t done = 0; done < n;) {
      size_t k = std::min(d(rng), n - done);
      out.push_back(k);
      done += k;
    }
    return out;
  }
  size_t done = 0;
  for (size_t i = 0; done < n; ++i) {
    size_t k = sizes.empty() ? n : sizes[std::min(i, sizes.size() - 1)];
    // A size of 0 means all the rest, and without this the loop would never advance. SplitAt(10)
    // on 25 bytes relies on it to give 10 and 15.
    if (k == 0) k = n;
    k = std::min(k, n - done);
    out.push_back(k);
    done += k;
  }
  return out;
}

ChunkPlan Whole() { return {"whole", {}, 0, 0}; }
ChunkPlan Fixed(size_t size) { return {"fixed " + std::to_string(size), {size}, 0, 0}; }
ChunkPlan SplitAt(size_t offset) { return {"split at " + std::to_string(offset), {offset, 0}, 0, 0}; }
ChunkPlan Random(uint32_t seed, size_t maxPiece) {
  return {"random seed " + std::to_string(seed) + " max " + std::to_string(maxPiece), {}, seed, maxPiece};
}

ChunkPlan AfterFirst(size_t first, ChunkPlan plan) {
  plan.name = std::to_string(first) + " bytes, then " + plan.name;
  plan.first = first;
  return plan;
}

std::vector<ChunkPlan> StandardPlans() {
  return {Whole(), Fixed(1), Fixed(3), Fixed(7), Fixed(4096), Random(1234, 97), Random(99, 20000)};
}

// The pointers inside 'info' are copied as they are and may go stale once the handle moves on;
// later code should read 'frame' and 'payload' instead.
Frame CopyFrame(const FSX_FrameInfo& f) {
  Frame out;
  out.info = f;
  if (f.FrameStart && f.FrameLength) out.frame.assign(f.FrameStart, f.FrameStart + f.FrameLength);
  if (f.Payload && f.PayloadLength) out.payload.assign(f.Payload, f.Payload + f.PayloadLength);
  return out;
}

void TakeAll(FSX_HANDLE h, Take take, std::vector<Frame>* out) {
  FSX_FrameInfo f;
  if (take == Take::Any) {
    while (FSX_GetMediaFrame(h, &f) == 0) out->push_back(CopyFrame(f));
    return;
  }
  while (FSX_GetNextFrame(h, &f) == 0) out->push_back(CopyFrame(f));
  while (FSX_GetNextAudio(h, &f) == 0) out->push_back(CopyFrame(f));
}

std::vector<Frame> TakeAll(FSX_HANDLE h, Take take) {
  std::vector<Frame> out;
  TakeAll(h, take, &out);
  return out;
}

std::vector<Frame> Feed(const Bytes& bytes, const ChunkPlan& plan, const FeedOptions& opt) {
  std::vector<Frame> out;
  FSX_HANDLE h = nullptr;
  if (FSX_CreateStream(opt.bufferSize, &h) != 0) return out;
  // A mode of 0 is a real setting and is passed on; only negative values skip the call.
  if (opt.errorMode >= 0) FSX_EnableError(h, opt.errorMode);
  size_t at = 0;
  for (size_t k : plan.Pieces(bytes.size())) {
    // Each piece lives in its own allocation, freed after its frames are
    // taken, so a frame that points into an earlier piece is caught by ASan.
    Bytes piece(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + k));
    FSX_InputData(h, piece.data(), static_cast<int32_t>(piece.size()));
    TakeAll(h, opt.take, &out);
    at += k;
  }
  FSX_Destroy(h);
  return out;
}

// Portable: the system's temporary directory (TMPDIR on POSIX, the user's
// temporary folder on Windows) and a random name, created exclusively.
std::string TempFile(const Bytes& bytes, const std::string& suffix) {
  // Guards the generator and the removal list, which all threads of the process share.
  static std::mutex lock;
  static std::mt19937_64 rng{std::random_device{}() ^
                             static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
  static std::vector<std::string> toRemove;
  // Declared after the list on purpose: statics are destroyed in reverse order, so this destructor
  // runs while 'toRemove' still exists.
  static struct Cleanup {
    ~Cleanup() {
      for (auto& p : toRemove) std::remove(p.c_str());
    }
  } cleanup;
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) return {};
  std::lock_guard<std::mutex> hold(lock);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, "framesift-%016llx", static_cast<unsigned long long>(rng()));
    // Forward slashes on every system (Windows takes them too).
    const std::string path = (dir / (name + suffix)).generic_string();
    // O_EXCL makes the open fail when the name is taken, so an existing file is never overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0600);
    if (fd < 0) {
      // Only a name collision is worth another try with a new name; other errors give an empty
      // path at once.
      if (errno == EEXIST) continue;
      return {};
    }
    size_t done = 0;
    while (done < bytes.size()) {
      // A write may accept fewer bytes than asked, so the loop goes on from where the last one
      // ended.
      const auto w = ::write(fd, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
      if (w <= 0) break;
      done += static_cast<size_t>(w);
    }
    ::close(fd);
    toRemove.push_back(path);
    return path;
  }
  return {};
}

std::vector<Frame> ParseFileFrames(const Bytes& bytes, Take take) {
  int result = 0;
  // The result code is dropped, so a failed create or parse shows up here as an empty list; use
  // ParseNamedFile to tell the two apart.
  return ParseNamedFile(TempFile(bytes), &result, take);
}

std::vector<Frame> ParseNamedFile(const std::string& path, int* result, Take take) {
  std::vector<Frame> out;
  FSX_HANDLE h = nullptr;
  *result = FSX_CreateFile(path.c_str(), &h);
  if (*result != 0) return out;
  *result = FSX_ParseFile(h);
  // Frames are copied before the handle is destroyed, so the returned list does not depend on it.
  if (*result == 0) TakeAll(h, take, &out);
  FSX_Destroy(h);
  return out;
}

std::vector<Frame> Good(const std::vector<Frame>& frames) {
  std::vector<Frame> out;
  for (const auto& f : frames)
    if (!f.damaged()) out.push_back(f);
  return out;
}

uint64_t DamagedBytes(const std::vector<Frame>& frames) {
  uint64_t n = 0;
  for (const auto& f : frames)
    if (f.damaged()) n += f.info.FrameLength;
  return n;
}

// Diff compares these strings, so a field left out here is not compared at all. The pointers are
// omitted because they differ between equal runs. The int casts keep byte-sized values from
// printing as characters, and std::hex comes last because it would affect every later number.
static std::string Fields(const FSX_FrameInfo& f) {
  std::ostringstream o;
  o << "media " << f.MediaType << " sub " << f.SubType << " stream " << f.StreamType << " codec " << f.Codec << " len "
    << f.FrameLength << " payload " << f.PayloadLength << " number " << f.FrameNumber << " scan " << f.ScanMode
    << " rate " << int(f.FrameRate) << " variant " << int(f.CodecVariant) << " size " << f.Width << "x" << f.Height
    << " audio " << f.SampleRate << "/" << int(f.BitsPerSample) << "/" << int(f.Channels) << " date " << f.Year << "-"
    << f.Month << "-" << f.Day << " " << f.Hour << ":" << f.Minute << ":" << f.Second << "." << f.Millisecond << " ts "
    << f.Timestamp << " ext " << f.ExtValue1 << "," << f.ExtValue2 << "," << f.ExtValue3 << " intra " << f.IntraFlag
    << " flags 0x" << std::hex << f.ErrorFlags;
  return o.str();
}

// Frames are paired by position, so one frame lost in the middle shifts all the later pairs and
// can report each of them. For a pair only the first kind of difference is given: fields, then
// frame bytes, then payload.
std::string Diff(const std::vector<Frame>& a, const std::vector<Frame>& b) {
  std::ostringstream o;
  size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (i >= a.size()) {
      o << "extra frame " << i << ": " << Fields(b[i].info) << "\n";
      continue;
    }
    if (i >= b.size()) {
      o << "missing frame " << i << ": " << Fields(a[i].info) << "\n";
      continue;
    }
    std::string fa = Fields(a[i].info), fb = Fields(b[i].info);
    if (fa != fb)
      o << "frame " << i << " fields differ:\n  want " << fa << "\n  got  " << fb << "\n";
    else if (a[i].frame != b[i].frame)
      o << "frame " << i << " bytes differ\n";
    else if (a[i].payload != b[i].payload)
      o << "frame " << i << " payload bytes differ\n";
  }
  return o.str();
}

}  // namespace fsxtest
