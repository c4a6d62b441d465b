// No input makes a call do more than linear work: streams built to make a
// search or a parser go round in circles (one repeated sync byte, endless
// start codes and magics, headers of zero-length frames, lengths that point
// back at themselves) are pushed to every demuxer whole, in small pieces and
// as a whole file, and through the interface (stream handle, file parse,
// index build, file walk). Each case must complete and hand out a bounded
// number of records whose lengths add up to no more than the bytes given.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/AviStreamDemuxer.h"
#include "formats/BlockStreamDemuxer.h"
#include "formats/JxmfDemuxer.h"
#include "formats/JxnkDemuxer.h"
#include "formats/ProgramStreamDemuxer.h"
#include "formats/StartCodeDemuxer.h"
#include "framesift.h"
#include "support/Chunking.h"
#include "support/JxmfWriter.h"
#include "support/StartCodeWriter.h"

namespace {

using fsxtest::Bytes;

constexpr uint32_t kCapacity = 65536;
// Stream sizes: large enough that work growing faster than the bytes
// would show, small enough for the sanitizer builds.
// (The thread sanitizer gains nothing from the single thread here.)
#if defined(__SANITIZE_THREAD__)
constexpr size_t kScale = 16;
#elif defined(__SANITIZE_ADDRESS__)
constexpr size_t kScale = 4;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr size_t kScale = 16;
#elif __has_feature(address_sanitizer)
constexpr size_t kScale = 4;
#else
constexpr size_t kScale = 1;
#endif
#else
constexpr size_t kScale = 1;
#endif
constexpr size_t kWhole = (512u << 10) / kScale;   // pushed whole
constexpr size_t kPieces = (128u << 10) / kScale;  // pushed in pieces of 61 bytes
constexpr size_t kFile = (256u << 10) / kScale;    // parsed as a whole file

// n bytes of the unit repeated (the last copy cut).
Bytes Repeat(const Bytes& unit, size_t n) {
  Bytes out;
  out.reserve(n);
  while (out.size() < n) out.insert(out.end(), unit.begin(), unit.begin() + std::min(unit.size(), n - out.size()));
  return out;
}

Bytes Text(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }

// A JXMF header that states a frame length of 0 (its checksum right).
Bytes JxmfZeroLength() {
  Bytes f = fsxtest::jxmf::Frame(fsxtest::jxmf::kPredicted).DeclaredLength(0).Build();
  f.resize(24);
  return f;
}

Bytes StartCodeZeroLength(uint8_t code) {
  fsxtest::StartCodeWriter w;
  if (code == 0xF0)
    w.Audio(14, 2, {}, 0);
  else if (code == 0xF1)
    w.Aux({}, 8, 0);
  else
    w.Predicted(code, {}, 0);
  return w.bytes();
}

struct Pattern {
  const char* name;
  Bytes unit;
};

std::vector<Pattern> Patterns() {
  return {
      {"zeros", {0x00}},
      {"ones", {0xFF}},
      {"prefix", {0x00, 0x00, 0x01}},
      {"key-codes", {0x00, 0x00, 0x01, 0xFD}},
      {"audio-codes", {0x00, 0x00, 0x01, 0xF0}},
      {"block-codes", {0x00, 0x00, 0x01, 0xF2}},
      {"pack-codes", {0x00, 0x00, 0x01, 0xBA}},
      {"video-pes-empty", {0x00, 0x00, 0x01, 0xE0, 0x00, 0x00}},
      {"jxmf-magic", Text("JXMF")},
      {"jxmf-zero-length", JxmfZeroLength()},
      {"jxnk-zero-length", {'J', 'X', 'N', 'K', 0, 0, 0, 0}},
      {"sc-zero-length", StartCodeZeroLength(0xFC)},
      {"sc-audio-zero-length", StartCodeZeroLength(0xF0)},
      {"sc-aux-zero-length", StartCodeZeroLength(0xF1)},
      {"avi-empty-chunks", {'0', '0', 'd', 'c', 0, 0, 0, 0}},
      {"avi-lists", Text("LIST\x04\x00\x00\x00movi")},
      {"riff", Text("RIFF\x00\x00\x00\x00"
                    "AVI ")},
  };
}

struct Format {
  const char* name;
  std::function<std::unique_ptr<fsx::Demuxer>(uint8_t*)> make;
  std::vector<std::string> patterns;  // the patterns that reach its parser
};

const FSX_FrameInfo kAviRecord = [] {
  FSX_FrameInfo r{};
  r.Width = 352;
  r.Height = 288;
  r.FrameRate = 25;
  r.SampleRate = 8000;
  r.BitsPerSample = 16;
  return r;
}();

std::vector<Format> Formats() {
  return {
      {"jxmf",
       [](uint8_t* b) { return std::make_unique<fsx::JxmfDemuxer>(b, kCapacity); },
       {"zeros", "jxmf-magic", "jxmf-zero-length"}},
      {"start-code",
       [](uint8_t* b) { return std::make_unique<fsx::StartCodeDemuxer>(b, kCapacity); },
       {"ones", "prefix", "key-codes", "audio-codes", "sc-zero-length", "sc-audio-zero-length", "sc-aux-zero-length"}},
      {"ps",
       [](uint8_t* b) { return std::make_unique<fsx::ProgramStreamDemuxer>(b, kCapacity); },
       {"prefix", "video-pes-empty", "audio-codes"}},
      {"jxnk",
       [](uint8_t* b) { return std::make_unique<fsx::JxnkDemuxer>(b, kCapacity); },
       {"jxnk-zero-length", "audio-codes", "sc-audio-zero-length"}},
      {"block",
       [](uint8_t* b) { return std::make_unique<fsx::BlockStreamDemuxer>(b, kCapacity); },
       {"prefix", "block-codes", "audio-codes", "sc-audio-zero-length"}},
      {"avi-1",
       [](uint8_t* b) { return std::make_unique<fsx::AviStreamDemuxer>(b, kCapacity, 1, &kAviRecord); },
       {"zeros", "avi-empty-chunks", "avi-lists", "riff", "audio-codes"}},
      {"avi-2",
       [](uint8_t* b) { return std::make_unique<fsx::AviStreamDemuxer>(b, kCapacity, 2, &kAviRecord); },
       {"avi-empty-chunks", "avi-lists", "sc-audio-zero-length", "audio-codes"}},
  };
}

// What the records of one feed added up to.
struct Tally {
  uint64_t records = 0;
  uint64_t bytes = 0;  // FrameLength over all records
};

void TakeAll(fsx::Demuxer& d, Tally* t) {
  while (const FSX_FrameInfo* f = d.NextAny()) {
    ++t->records;
    t->bytes += f->FrameLength;
  }
  // Frames taken in arrival order stay in their media queues until the next
  // input; the takers of each kind empty them.
  while (d.NextVideo()) {
  }
  while (d.NextAudio()) {
  }
}

// Records of a feed of n bytes: at most one per four bytes (no frame or
// sync mark is shorter), lengths adding up to no more than the bytes given
// plus one buffer of carried bytes reported again (each byte reported at
// most 'reports' times).
void ExpectBounded(const Tally& t, size_t n, size_t reports = 1) {
  EXPECT_LE(t.records, n / 4 + 8);
  EXPECT_LE(t.bytes, reports * n + kCapacity);
}

// The base's diagnostics of frames it cannot place go to standard error; keep the
// output of a million of them out of the test log.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    m_saved = dup(2);
#ifdef _WIN32
    const int null = open("NUL", O_WRONLY);
#else
    const int null = open("/dev/null", O_WRONLY);
#endif
    if (null >= 0) {
      dup2(null, 2);
      close(null);
    }
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (m_saved >= 0) {
      dup2(m_saved, 2);
      close(m_saved);
    }
  }

 private:
  int m_saved;
};

const Pattern& Find(const std::string& name) {
  static const std::vector<Pattern> all = Patterns();
  for (const Pattern& p : all)
    if (name == p.name) return p;
  static const Pattern none = {"none", {}};
  ADD_FAILURE() << "no pattern " << name;
  return none;
}

// The three feeds of one stream: whole, in small pieces, as a whole file.
struct Feeds {
  Tally whole, pieces, file;
  int input = 0, parse = 0;  // the lowest Input answer, the ParseAll answer
};

Feeds FeedAll(const Format& fmt, const Pattern& p, uint8_t* buffer) {
  QuietStderr quiet;
  Feeds out;
  {
    const Bytes s = Repeat(p.unit, kWhole);
    auto d = fmt.make(buffer);
    out.input = std::min(out.input, d->Input(s.data(), static_cast<uint32_t>(s.size())));
    TakeAll(*d, &out.whole);
  }
  {
    const Bytes s = Repeat(p.unit, kPieces);
    auto d = fmt.make(buffer);
    for (size_t at = 0; at < s.size(); at += 61) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(61, s.size() - at));
      out.input = std::min(out.input, d->Input(s.data() + at, n));
      TakeAll(*d, &out.pieces);
    }
  }
  {
    const Bytes s = Repeat(p.unit, kFile);
    auto d = fmt.make(buffer);
    out.parse = d->ParseAll(s.data(), s.size());
    TakeAll(*d, &out.file);
  }
  return out;
}

TEST(Hang, EveryDemuxerGoesThroughItsPatternsInLinearWork) {
  std::vector<uint8_t> buffer(kCapacity + 4);
  for (const Format& fmt : Formats()) {
    for (const std::string& name : fmt.patterns) {
      SCOPED_TRACE(std::string(fmt.name) + " / " + name);
      const Feeds f = FeedAll(fmt, Find(name), buffer.data());
      EXPECT_GE(f.input, -1);  // -1: a piece that could not be kept
      EXPECT_EQ(f.parse, 0);
      ExpectBounded(f.whole, kWhole);
      ExpectBounded(f.pieces, kPieces);
      ExpectBounded(f.file, kFile);
    }
  }
}

// Pack start codes without a packet between them: each one begins a scan for
// the end of its frame, which must not run on to the capacity again for every
// pack start code inside the part of the stream an earlier scan has passed.
// Every pack start code is rejected, and the input loop reports its four
// bytes both with the run of damage before it and with the run it begins, so
// the lengths add up to twice the bytes here.
TEST(Hang, ProgramStreamPackCodesInLinearWork) {
  std::vector<uint8_t> buffer(kCapacity + 4);
  const Format ps = {"ps", [](uint8_t* b) { return std::make_unique<fsx::ProgramStreamDemuxer>(b, kCapacity); }, {}};
  const Feeds f = FeedAll(ps, Find("pack-codes"), buffer.data());
  EXPECT_GE(f.input, -1);
  EXPECT_EQ(f.parse, 0);
  ExpectBounded(f.whole, kWhole, 2);
  ExpectBounded(f.pieces, kPieces, 2);
  ExpectBounded(f.file, kFile, 2);
}

int FSX_CALL CountCalls(const FSX_FrameInfo*, const FSX_IndexRecord*, void* user) {
  ++*static_cast<uint64_t*>(user);
  return 0;
}

TEST(Hang, TheInterfaceGoesThroughEveryPatternInLinearWork) {
  for (const char* name : {"zeros", "prefix", "key-codes", "jxmf-magic", "jxmf-zero-length", "jxnk-zero-length",
                           "sc-zero-length", "block-codes", "riff"}) {
    const Pattern& p = Find(name);
    SCOPED_TRACE(p.name);
    const Bytes s = Repeat(p.unit, kPieces);
    // A stream handle: detection, then the demuxer it chose.
    FSX_HANDLE h = nullptr;
    ASSERT_EQ(FSX_CreateStream(0, &h), 0);
    uint64_t records = 0;
    FSX_FrameInfo f;
    for (size_t at = 0; at < s.size(); at += 4093) {
      const int32_t n = static_cast<int32_t>(std::min<size_t>(4093, s.size() - at));
      const int r = FSX_InputData(h, s.data() + at, n);
      EXPECT_TRUE(r == n || r == -20) << r;
      while (FSX_GetMediaFrame(h, &f) == 0) ++records;
    }
    EXPECT_LE(records, s.size() / 4 + 8);
    EXPECT_EQ(FSX_Destroy(h), 0);

    // The file: parse, both indexes, the walk.
    const std::string file = fsxtest::TempFile(s);
    ASSERT_EQ(FSX_CreateFile(file.c_str(), &h), 0);
    const int parsed = FSX_ParseFile(h);
    EXPECT_TRUE(parsed == 0 || parsed == -20) << parsed;
    records = 0;
    while (FSX_GetMediaFrame(h, &f) == 0) ++records;
    EXPECT_LE(records, s.size() / 4 + 8);
    for (int mode : {0, 1}) {
      const int n = FSX_CreateFileIndexEx(h, nullptr, mode);
      EXPECT_GE(n, -12);
      EXPECT_LE(n, static_cast<int>(s.size() / 4 + 8));
    }
    EXPECT_EQ(FSX_Destroy(h), 0);
    uint64_t calls = 0;
    const int w = FSX_CallBack(file.c_str(), CountCalls, &calls);
    EXPECT_TRUE(w == 0 || w == -2) << w;
    EXPECT_LE(calls, s.size() / 4 + 8);
  }
}

}  // namespace
