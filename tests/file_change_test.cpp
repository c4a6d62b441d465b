// Files that change while the library reads them, and names that lead to
// no regular file. A recorder overwrites, rotates and goes on writing the
// files a host reads; here the file is changed between two reads of the
// library (through the platform layer's read hook, which also cuts every
// read into small pieces), at every read of FSX_ParseFile, of the index
// build and of the walk, for a file of every format:
//   - shortened (to nothing, or into a frame): the operation answers as for
//     the file cut short where its reads ended;
//   - grown by more frames: the operation sees the file as it was when it
//     began;
//   - replaced by another recording renamed over its name: the operation
//     reads on the file it opened.
// FIFOs, directories and devices answer their error at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/Platform.h"
#include "framesift.h"
#include "index_support.h"
#include "support/Chunking.h"
#include "support/DirectFeed.h"
#include "support/JxmfWriter.h"
#include "support/Recordings.h"
#include "support/ReplaceFile.h"
#include "support/TestFrames.h"
#include "support/WalkCalls.h"

namespace {

using fsxtest::Append;
using fsxtest::Bytes;
using fsxtest::Frame;
namespace jx = fsxtest::jxmf;

using fsxtest::Format;
using fsxtest::JxmfRecording;

// ---- changing a file between two reads ---------------------------------------

enum class Change { Shrink, Grow, Replace };

// Every read of the library is cut into pieces of 'piece' bytes; before the
// read of number 'at' (counting from 1; 0: never) the file changes.
struct Script {
  Script(std::string file, size_t pieceBytes, int before, Change what, uint64_t cut)
      : path(std::move(file)), piece(pieceBytes), at(before), change(what), cutTo(cut) {}
  std::string path;
  size_t piece = 1024;
  int at = 0;
  Change change = Change::Shrink;
  uint64_t cutTo = 0;
  Bytes more;   // Grow: appended
  Bytes other;  // Replace: renamed over the path
  std::atomic<int> reads{0};
  std::atomic<uint64_t> changedAt{UINT64_MAX};  // offset of the read the change came before
};

Script* g_script = nullptr;

void Apply(Script& s) {
  switch (s.change) {
    case Change::Shrink: std::filesystem::resize_file(s.path, s.cutTo); break;
    case Change::Grow: {
      std::FILE* f = std::fopen(s.path.c_str(), "ab");
      ASSERT_NE(f, nullptr);
      std::fwrite(s.more.data(), 1, s.more.size(), f);
      std::fclose(f);
      break;
    }
    case Change::Replace: fsxtest::ReplaceFile(fsxtest::TempFile(s.other), s.path); break;
  }
}

size_t OnRead(uint64_t offset, size_t) {
  Script& s = *g_script;
  if (++s.reads == s.at) {
    s.changedAt = offset;
    Apply(s);
  }
  return s.piece;
}

// Runs body with the script in force; answers the number of reads made.
template <typename Body>
int WithScript(Script& s, Body body) {
  g_script = &s;
  fsx::os::SetReadHook(&OnRead);
  body();
  fsx::os::SetReadHook(nullptr);
  g_script = nullptr;
  return s.reads.load();
}

// Where the file is cut in the shrink cases: nothing left, inside the
// first third, mid-file, one byte short.
std::vector<uint64_t> CutPoints(size_t size) { return {0, size / 3 + 5, size / 2, size - 1}; }

std::string Copy(const Bytes& b) { return fsxtest::TempFile(b); }

// ---- the three operations ------------------------------------------------------

struct Parsed {
  int result = -100;
  std::vector<Frame> frames;
};

Parsed Parse(const std::string& path) {
  Parsed p;
  p.frames = fsxtest::ParseNamedFile(path, &p.result);
  return p;
}

std::string Diff(const Parsed& want, const Parsed& got) {
  std::string d = want.result != got.result
                      ? "result " + std::to_string(got.result) + ", want " + std::to_string(want.result) + "\n"
                      : "";
  return d + fsxtest::Diff(want.frames, got.frames);
}

using fsxtest::index::Built;

// The index of every frame, built on a new file handle.
Built Index(const std::string& path) { return fsxtest::index::BuildIndex(path, 1); }

std::string Describe(const std::vector<FSX_IndexRecord>& entries) {
  std::ostringstream o;
  for (const auto& e : entries)
    o << "{" << e.offset << " #" << e.frameNumber << " " << e.length << " " << e.IFrameRate << " " << e.dateTime
      << "} ";
  return o.str();
}

std::string Diff(const Built& want, const Built& got) {
  const std::string count = want.count != got.count
                                ? "count " + std::to_string(got.count) + ", want " + std::to_string(want.count) + "\n"
                                : "";
  return count + fsxtest::index::Diff(want.entries, got.entries);
}

// The entries of a build whose frames end at or before 'end'. Block
// entries give the block's payload length; the block holds its 16-byte
// header too.
Built Within(const Built& full, uint64_t end, bool block) {
  Built b;
  for (const auto& e : full.entries)
    if (uint64_t{e.offset} + e.length + (block ? 16 : 0) <= end) b.entries.push_back(e);
  b.count = static_cast<int>(b.entries.size());
  return b;
}

using Walked = fsxtest::WalkCalls;

Walked Walk(const std::string& path) {
  Walked w;
  w.result = FSX_CallBack(path.c_str(), fsxtest::RecordWalkCall, &w);
  return w;
}

std::string Diff(const Walked& want, const Walked& got) {
  std::string d;
  if (want.result != got.result) d += "result " + std::to_string(got.result) + "\n";
  if (want.ends != got.ends) d += "end calls " + std::to_string(got.ends) + "\n";
  if (Describe(want.positions) != Describe(got.positions))
    d += "positions " + Describe(got.positions) + "\nwant " + Describe(want.positions) + "\n";
  return d + fsxtest::Diff(want.frames, got.frames);
}

// ---- the cases -----------------------------------------------------------------

class FileChange : public testing::TestWithParam<Format> {
 protected:
  // The file grown by, or replaced with, the second recording before each
  // read: op answers as for the file unchanged.
  template <typename Op>
  void AsIfUnchanged(Op op) {
    const auto whole = op(Copy(GetParam().first));
    for (Change c : {Change::Grow, Change::Replace}) {
      SCOPED_TRACE(c == Change::Grow ? "grown" : "replaced");
      AtEveryRead(c, 0, op, [&](const Script&) { return whole; });
    }
  }

  // Runs op on a fresh copy of the first recording with the file changed
  // before each of its reads in turn (and once with no change), and checks
  // the answer against want(script) after each.
  template <typename Op, typename Want>
  void AtEveryRead(Change change, uint64_t cutTo, Op op, Want want) {
    const Format& f = GetParam();
    const size_t piece = f.first.size() / 6 + 1;
    int reads = 0;
    for (int at = 1; at == 1 || at <= reads + 1; ++at) {
      Script s(Copy(f.first), piece, at, change, cutTo);
      s.more = f.second;
      s.other = f.second;
      decltype(op(s.path)) got;
      const int made = WithScript(s, [&] { got = op(s.path); });
      if (at == 1) reads = made;
      SCOPED_TRACE("change before read " + std::to_string(at) + " of " + std::to_string(reads) + " (at offset " +
                   std::to_string(s.changedAt.load()) + ")");
      EXPECT_EQ(Diff(want(s), got), "");
    }
  }
};

TEST_P(FileChange, ParseFileOfAShrinkingFileEndsWhereItsReadsEnded) {
  const Format& f = GetParam();
  for (uint64_t cut : CutPoints(f.first.size())) {
    SCOPED_TRACE("cut to " + std::to_string(cut));
    AtEveryRead(Change::Shrink, cut, Parse, [&](const Script& s) {
      // The bytes read before the change stay read; the reads after it end
      // at the new end.
      const uint64_t changedAt = s.changedAt.load();
      const uint64_t kept = changedAt == UINT64_MAX ? f.first.size() : std::max(cut, changedAt);
      if (kept == 0) return Parsed{-12, {}};  // as an empty file
      return Parse(Copy(Bytes(f.first.begin(), f.first.begin() + static_cast<long>(kept))));
    });
  }
}

TEST_P(FileChange, ParseFileSeesTheFileAsItWasWhenItBegan) {
  const Parsed whole = Parse(Copy(GetParam().first));
  ASSERT_EQ(whole.result, 0);
  ASSERT_FALSE(whole.frames.empty());
  AsIfUnchanged(Parse);
}

TEST_P(FileChange, IndexOfAShrinkingFileKeepsTheFramesStillInIt) {
  const Format& f = GetParam();
  const Built full = Index(Copy(f.first));
  if (f.indexed) {
    ASSERT_GT(full.count, 0);
  }
  const bool block = std::string(f.name) == "block";
  for (uint64_t cut : CutPoints(f.first.size())) {
    SCOPED_TRACE("cut to " + std::to_string(cut));
    AtEveryRead(Change::Shrink, cut, Index,
                [&](const Script& s) { return s.changedAt.load() == UINT64_MAX ? full : Within(full, cut, block); });
  }
}

TEST_P(FileChange, IndexSeesTheFileAsItWasWhenItBegan) { AsIfUnchanged(Index); }

TEST_P(FileChange, WalkOfAShrinkingFileAnswersAsForTheFileCutThere) {
  const Format& f = GetParam();
  const Walked whole = Walk(Copy(f.first));
  if (f.walked) {
    ASSERT_GT(whole.frames.size(), 3u);
  }
  for (uint64_t cut : CutPoints(f.first.size())) {
    SCOPED_TRACE("cut to " + std::to_string(cut));
    const Walked cutShort = Walk(Copy(Bytes(f.first.begin(), f.first.begin() + static_cast<long>(cut))));
    AtEveryRead(Change::Shrink, cut, Walk,
                [&](const Script& s) { return s.changedAt.load() == UINT64_MAX ? whole : cutShort; });
  }
}

TEST_P(FileChange, WalkSeesTheFileAsItWasWhenItBegan) { AsIfUnchanged(Walk); }

INSTANTIATE_TEST_SUITE_P(Formats, FileChange, testing::ValuesIn(fsxtest::Recordings()),
                         [](const testing::TestParamInfo<Format>& i) { return std::string(i.param.name); });

// The frames of the walk and of the parse of a JXMF file cut inside its
// fifth frame are the four frames before the cut, byte for byte as written.
TEST(FileChange, FramesBeforeTheCutAreTheFramesWritten) {
  std::vector<Bytes> written;
  Bytes file;
  for (int i = 0; i < 8; ++i) {
    written.push_back(jx::Frame(jx::kPredicted)
                          .Sequence(static_cast<uint32_t>(i + 1))
                          .Check88(jx::Check::Crc32)
                          .Payload(1500, static_cast<uint8_t>(i))
                          .Build());
    Append(&file, written.back());
  }
  const uint64_t cut = 4 * written[0].size() + written[0].size() / 2;
  Script s(Copy(file), 700, 3, Change::Shrink, cut);
  Parsed parsed;
  WithScript(s, [&] { parsed = Parse(s.path); });
  ASSERT_EQ(parsed.result, 0);
  const std::vector<Frame> good = fsxtest::Good(parsed.frames);
  ASSERT_EQ(good.size(), 4u);
  for (size_t i = 0; i < good.size(); ++i) EXPECT_EQ(good[i].frame, written[i]) << "frame " << i;
  // The cut frame's bytes come out as damaged data, as at the end of any file.
  EXPECT_EQ(fsxtest::DamagedBytes(parsed.frames), cut - 4 * written[0].size());

  Script again(Copy(file), 700, 4, Change::Shrink, cut);
  Walked walked;
  WithScript(again, [&] { walked = Walk(again.path); });
  ASSERT_EQ(walked.frames.size(), 4u);
  for (size_t i = 0; i < walked.frames.size(); ++i) {
    EXPECT_EQ(walked.frames[i].frame, written[i]) << "frame " << i;
    EXPECT_EQ(walked.positions[i].offset, i * written[0].size());
  }
  EXPECT_EQ(walked.ends, 1);
}

// A host reading a frame's payload after the file shrank reads the bytes
// of the file as the parse read them.
TEST(FileChange, PayloadsStayReadableAfterTheFileIsGone) {
  const Bytes file = JxmfRecording(3);
  const std::string path = Copy(file);
  FSX_HANDLE h = nullptr;
  ASSERT_EQ(FSX_CreateFile(path.c_str(), &h), 0);
  ASSERT_EQ(FSX_ParseFile(h), 0);
  std::filesystem::resize_file(path, 0);
  std::filesystem::remove(path);
  FSX_FrameInfo f;
  size_t frames = 0;
  while (FSX_GetMediaFrame(h, &f) == 0) {
    ASSERT_NE(f.FrameStart, nullptr);
    const uint64_t at = static_cast<uint64_t>(
        std::search(file.begin(), file.end(), f.FrameStart, f.FrameStart + f.FrameLength) - file.begin());
    EXPECT_LT(at, file.size()) << "frame " << frames << " is not the file's bytes";
    ++frames;
  }
  EXPECT_EQ(frames, 12u);
  FSX_Destroy(h);
}

// ---- names that lead to no regular file ---------------------------------------

#ifndef _WIN32  // FIFOs, symbolic links and /dev/zero

// Runs call on a thread of its own and answers its result, or -1000 when
// it has not returned within five seconds (the thread is then left behind).
template <typename Call>
int AtOnce(Call call) {
  auto done = std::make_shared<std::promise<int>>();
  std::future<int> result = done->get_future();
  std::thread([done, call] { done->set_value(call()); }).detach();
  if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return -1000;
  return result.get();
}

int FSX_CALL Ignore(const FSX_FrameInfo*, const FSX_IndexRecord*, void*) { return 0; }

TEST(NotAFile, FifoDirectoryAndDeviceAnswerAtOnce) {
  const std::string base = Copy(JxmfRecording(0));
  const std::string fifo = base + ".fifo", dir = base + ".dir";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  for (const std::string& name : {fifo, dir, std::string("/dev/zero")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(AtOnce([&] {
                FSX_HANDLE h = nullptr;
                const int r = FSX_CreateFile(name.c_str(), &h);
                if (h) FSX_Destroy(h);
                return r;
              }),
              -13);
    EXPECT_EQ(AtOnce([&] { return FSX_CallBack(name.c_str(), Ignore, nullptr); }), 1);

    // A handle made for a file whose name then leads elsewhere (a link
    // turned to point at the FIFO, the directory or the device).
    const std::string link = base + ".link";
    std::filesystem::remove(link);
    std::filesystem::create_symlink(base, link);
    FSX_HANDLE h = nullptr;
    ASSERT_EQ(FSX_CreateFile(link.c_str(), &h), 0);
    std::filesystem::remove(link);
    std::filesystem::create_symlink(name, link);
    EXPECT_EQ(AtOnce([&] { return FSX_ParseFile(h); }), -13);
    EXPECT_EQ(FSX_GetLastError(h), -13);
    EXPECT_EQ(AtOnce([&] { return FSX_CreateFileIndexEx(h, nullptr, 0); }), -12);
    FSX_Destroy(h);
    std::filesystem::remove(link);
  }
  ::unlink(fifo.c_str());
  ::rmdir(dir.c_str());
}
#endif

}  // namespace
