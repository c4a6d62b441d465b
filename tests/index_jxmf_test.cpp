// The index of JXMF files: entries compared one by one with where the writer
// put each frame, in key-frame and every-frame mode, with junk and damaged
// frames; the summary; the builder choice from a file's head; files beyond
// 4 GiB.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <ostream>

#include "index/FileIndex.h"
#include "index/IndexCalendar.h"
#include "index_support.h"
#include "support/AviWriter.h"
#include "support/DirectFeed.h"
#include "support/StartCodeWriter.h"

namespace fsxtest::index {
namespace {

using namespace fsxtest::jxmf;
using JFrame = fsxtest::jxmf::Frame;

const uint32_t kT0 = PackTime(2013, 5, 17, 10, 20, 30);
uint32_t At(int second) { return PackTime(2013, 5, 17, 10, 21, second); }

// A recording of key, predicted, audio and auxiliary frames.
Layout Mixed() {
  Layout l;
  l.Add(kPredicted, 4, At(0));  // before the first key frame
  l.Add(kKey, 5, At(1), Rates::SizeThenCodec, 25);
  l.Add(kPredicted, 6, At(1)).Add(kBiPredicted, 7, At(1)).Add(kAudio, 0, At(1));
  l.Add(kCadenceKey, 8, At(2), Rates::CodecThenSize, 12);
  l.Add(kAux, 9, At(2)).Add(kAux55, 10, At(2));
  l.Add(kKey, 11, At(3), Rates::RecFF, 30);
  l.Add(kPredicted, 12, At(3)).Add(kAudio, 0, At(3));
  l.Add(kKey, 13, At(4), Rates::None);
  l.Add(kPredicted, 14, At(4), Rates::None, 0, 2000);  // keeps the last key frame 1024 bytes from the end
  return l;
}

// Junk of every kind between frames: short runs, runs longer than a read
// window, a damaged frame, and a damaged frame with a good frame inside.
Layout WithJunk() {
  Layout l;
  l.Junk(13);
  l.Add(kKey, 1, At(0), Rates::SizeThenCodec, 25);
  l.Junk(5000, 3);  // a whole window without a magic, then one with the magic inside
  l.Add(kPredicted, 2, At(0));
  l.Junk(Bytes{'J', 'X', 'M'});
  l.Add(kKey, 3, At(1), Rates::CodecThenSize, 25);
  l.Add(kKey, 4, At(2), Rates::SizeThenCodec, 25, 700, /*intact=*/false);
  l.Add(kKey, 5, At(3), Rates::SizeThenCodec, 25);
  // A damaged frame whose payload holds a whole good frame: the walk resumes
  // inside it, indexes the inner frame and goes on from the inner frame's end.
  const Bytes inner = JFrame(kKey).Sequence(6).Time(At(4)).Size80(0, 704, 576).Codec81(8, 25).Payload(300).Build();
  JFrame outer(kKey);
  outer.Sequence(60).Time(At(5)).Size80(0, 704, 576).Codec81(8, 25).BadHeaderSum();
  outer.Payload(Join({Pattern(41, 5), inner, Pattern(900, 6)}));
  const uint64_t innerAt = l.bytes().size() + outer.PayloadOffset() + 41;
  l.Junk(outer.Build());
  l.Mark({innerAt, static_cast<uint32_t>(inner.size()), kKey, 6, At(4), Rates::SizeThenCodec, 25, true});
  l.Junk(77);
  l.Add(kKey, 7, At(6), Rates::SizeThenCodec, 25);
  l.Add(kPredicted, 8, At(6), Rates::None, 0, 2000);
  return l;
}

struct Case {
  const char* name;
  Layout (*layout)();
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
const Case kCases[] = {
    {"gapless",
     [] {
       Layout l;
       uint32_t seq = 1;
       for (int g = 0; g < 6; ++g) {
         l.Add(kKey, seq++, At(g), Rates::SizeThenCodec, 25);
         for (int p = 0; p < 3; ++p) l.Add(kPredicted, seq++, At(g));
         l.Add(kAudio, 0, At(g));
       }
       return l;
     }},
    {"mixed", Mixed},
    {"junk", WithJunk},
};

class JxmfIndex : public ::testing::TestWithParam<Case> {};

TEST_P(JxmfIndex, EntriesAreTheFramesLaidDown) {
  const Layout l = GetParam().layout();
  const std::string path = l.File();
  for (int32_t mode : {0, 1, 7}) {
    const auto want = Expected(l, mode != 0);
    ASSERT_FALSE(want.empty());
    const Built b = BuildIndex(path, mode);
    EXPECT_EQ(b.count, static_cast<int>(want.size())) << "mode " << mode;
    EXPECT_EQ(Diff(want, b.entries), "") << "mode " << mode;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, JxmfIndex, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JxmfIndex, RecordingOfTheWriterIsIndexedByKeyFrame) {
  // The writer's own recording: a key frame, 3 predicted and an audio frame
  // per group; key frames carry 0x80 then 0x81 (rate 25).
  const Bytes bytes = Recording(8);
  const Built b = BuildIndex(TempFile(bytes), 0);
  ASSERT_EQ(b.count, 8);
  for (int i = 0; i < b.count; ++i) {
    const auto& e = b.entries[static_cast<size_t>(i)];
    EXPECT_EQ(e.frameNumber, static_cast<uint32_t>(4 * i));
    EXPECT_EQ(e.IFrameRate, 25);
    EXPECT_EQ(e.dateTime, PackTime(2013, 5, 17, 10, 20, i));
    ASSERT_LT(e.offset + 4u, bytes.size());
    EXPECT_EQ(std::string(bytes.begin() + e.offset, bytes.begin() + e.offset + 4), "JXMF");
    EXPECT_EQ(bytes[e.offset + 4], kKey);
    EXPECT_EQ(e.length, bytes[e.offset + 12] | (bytes[e.offset + 13] << 8));
  }
}

TEST(JxmfIndex, SummaryOfKeyFrameMode) {
  setenv("TZ", "UTC", 1);
  tzset();
  const Layout l = Mixed();
  fsx::FileIndex index;
  ASSERT_EQ(index.Open(l.File().c_str(), 0), 1);
  EXPECT_EQ(index.CurrentBuilder(), &index.Jxmf());
  fsx::IndexInfo info;
  ASSERT_EQ(index.WaitTimed(INT64_MAX, &info), 0);
  // Walk: 4 key frames and the 4 predicted frames after the first key frame.
  EXPECT_EQ(info.frameCount, 8u);
  EXPECT_EQ(info.audioFrameCount, 2u);
  // Head probe: the first 0xFD frame (704x576, codec byte 8 reported as 4,
  // rate 25) and the first audio frame (1 channel, codec 14, rate code 2).
  EXPECT_EQ(info.width, 704u);
  EXPECT_EQ(info.height, 576u);
  EXPECT_EQ(info.frameRate, 25u);
  EXPECT_EQ(info.videoCodec, 4u);
  EXPECT_EQ(info.channels, 1u);
  EXPECT_EQ(info.audioCodec, 14u);
  EXPECT_EQ(info.sampleRate, 8000u);
  EXPECT_EQ(info.bitsPerSample, 16u);
  // Tail probe: the last video frame is at At(4), the first key frame at At(1).
  EXPECT_EQ(info.clockSeconds, 3u);
  EXPECT_EQ(index.EntryCount(), 4u);
  EXPECT_TRUE(index.IsReady());
}

TEST(JxmfIndex, TailProbeEstimatesTheFrameCountFromSequenceNumbers) {
  setenv("TZ", "UTC", 1);
  tzset();
  Layout l;
  uint32_t seq = 100;
  for (int g = 0; g < 20; ++g) {
    l.Add(kKey, seq++, At(g), Rates::CodecThenSize, 25, 1500);
    for (int p = 0; p < 4; ++p) l.Add(kPredicted, seq++, At(g), Rates::None, 0, 1500);
  }
  fsx::FileIndex index;
  ASSERT_EQ(index.Open(l.File().c_str(), 0), 1);
  fsx::IndexInfo info;
  ASSERT_EQ(index.WaitTimed(INT64_MAX, &info), 0);
  // The walk's count replaced the estimate: 20 key + 4 x 20 - 0 predicted.
  EXPECT_EQ(info.frameCount, 100u);
  EXPECT_EQ(info.clockSeconds, 19u);  // last video frame's time - first key frame's
  EXPECT_EQ(info.nominalSeconds, 4u);
  int64_t first = 0;
  ASSERT_TRUE(fsx::IndexCalendar::ToSeconds(At(0), true, &first));
  EXPECT_EQ(info.firstTime, static_cast<uint32_t>(first));
  EXPECT_EQ(info.lastTime, static_cast<uint32_t>(first + 19));
}

TEST(JxmfIndex, BuildFailsWithoutEntries) {
  Layout l;
  for (uint32_t s = 1; s < 20; ++s) l.Add(kPredicted, s, kT0);
  FSX_HANDLE h = nullptr;
  ASSERT_EQ(FSX_CreateFile(l.File().c_str(), &h), 0);
  EXPECT_EQ(FSX_CreateFileIndexEx(h, nullptr, 0), 0);
  FSX_IndexRecord r{};
  EXPECT_EQ(FSX_GetIndexByOffset(h, 0, &r), -16);
  // The same file in every-frame mode lists the predicted frames.
  EXPECT_EQ(FSX_CreateFileIndexEx(h, nullptr, 1), static_cast<int>(Expected(l, true).size()));
  FSX_Destroy(h);
}

// ---- choice of builder -------------------------------------------------

Bytes At136(uint32_t code) {
  Bytes b(400, 0x11);
  b[136] = static_cast<uint8_t>(code >> 24), b[137] = static_cast<uint8_t>(code >> 16);
  b[138] = static_cast<uint8_t>(code >> 8), b[139] = static_cast<uint8_t>(code);
  return b;
}
Bytes CodeAt(size_t at, Bytes code, size_t size = 3000) {
  Bytes b(size, 0x11);
  std::copy(code.begin(), code.end(), b.begin() + static_cast<ptrdiff_t>(at));
  return b;
}

TEST(IndexBuilderChoice, FirstDecidingCodeOfTheHead) {
  enum Kind { StartCode, Type5, Null, Jxmf, Jxnk };
  struct Choice {
    const char* name;
    Bytes head;
    Kind kind;
    uint64_t start;
  };
  const Choice cases[] = {
      {"empty", {}, StartCode, 0},
      {"100 bytes", Bytes(100, 0), StartCode, 0},
      {"138 bytes ending in 00 00", Bytes(138, 0), StartCode, 0},
      {"139 bytes ending in 00 00 01", CodeAt(136, {0, 0, 1}, 139), StartCode, 0},
      {"FC at 136", At136(0x000001FC), StartCode, 136},
      {"F0 at 136", At136(0x000001F0), StartCode, 136},
      {"ASF header", CodeAt(0, {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66}), Null, 0},
      {"MPEG-4 VOP codes only", CodeAt(700, {0, 0, 1, 0xB6}), Null, 0},
      {"JXMF", CodeAt(321, {'J', 'X', 'M', 'F'}), Jxmf, 321},
      {"F0 then JXMF", Join({CodeAt(100, {0, 0, 1, 0xF0}, 500), CodeAt(0, {'J', 'X', 'M', 'F'})}), Jxmf, 100},
      {"start code frame", CodeAt(40, {0, 0, 1, 0xFB}), StartCode, 40},
      {"block", CodeAt(41, {0, 0, 1, 0xF2}), Type5, 41},
      {"JXNK", CodeAt(9, {'J', 'X', 'N', 'K'}), Jxnk, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fsx::FileIndex index;
    ASSERT_EQ(index.Open(TempFile(c.head).c_str(), 0), 1);
    EXPECT_EQ(index.Wait(), 0);
    const fsx::IndexBuilder* want[] = {&index.StartCode(), &index.Type5(), &index.Null(), &index.Jxmf(), &index.Jxnk()};
    EXPECT_EQ(index.CurrentBuilder(), want[c.kind]);
    EXPECT_EQ(index.StartOffset(), c.start);
    EXPECT_EQ(index.EntryCount(), 0u);
    EXPECT_FALSE(index.IsReady());
  }
}

// AVI files and program streams hold no frames of the recorder formats:
// no builder walks them, whatever codes lie in their data (a start-code
// frame's bytes in an AVI chunk, or in its index table).
TEST(IndexBuilderChoice, AviFilesAndProgramStreamsGetNoIndex) {
  fsxtest::StartCodeWriter frames;
  for (int i = 0; i < 3; ++i) frames.Key(0xFB, fsxtest::PayloadBytes(300, static_cast<uint32_t>(i)));
  fsxtest::AviWriter w("H264", 352, 288, 25, 8000);
  w.Chunk("00dc", fsxtest::PayloadBytes(900, 1))
      .Chunk("01wb", frames.bytes())
      .Chunk("00dc", fsxtest::PayloadBytes(700, 2));
  const Bytes avi = w.Finish();
  for (const Bytes& file :
       {avi, fsxtest::ReadClip("corpus/ff-vob-h264-mp2.vob"), fsxtest::ReadClip("corpus/ff-mpeg1-mp2.mpg"),
        fsxtest::ReadClip("corpus/mencoder-h264-pcm.avi")}) {
    fsx::FileIndex index;
    ASSERT_EQ(index.Open(TempFile(file).c_str(), 1), 1);
    EXPECT_EQ(index.Wait(), 0);
    EXPECT_EQ(index.CurrentBuilder(), &index.Null());
    EXPECT_EQ(index.EntryCount(), 0u);
  }
}

TEST(IndexBuilderChoice, AJxmfFileAfterAnAudioStartCodeIsWalkedFromThere) {
  Layout l;
  l.Junk(100).Raw({0, 0, 1, 0xF0}, {}, false).Junk(396);
  for (uint32_t s = 1; s <= 6; ++s) l.Add(kKey, s, At(static_cast<int>(s)), Rates::SizeThenCodec, 25);
  l.Add(kPredicted, 7, At(7), Rates::None, 0, 2000);
  ASSERT_EQ(l.frames().front().offset, 500u);
  const Built b = BuildIndex(l.File(), 0);
  EXPECT_EQ(Diff(Expected(l, false), b.entries), "");
}

TEST(IndexBuilderChoice, NoCodeKeepsThePreviousChoice) {
  Layout l;
  for (uint32_t s = 1; s <= 4; ++s) l.Add(kKey, s, At(0), Rates::SizeThenCodec, 25);
  l.Add(kPredicted, 5, At(0), Rates::None, 0, 2000);
  fsx::FileIndex index;
  ASSERT_EQ(index.Open(l.File().c_str(), 0), 1);
  ASSERT_EQ(index.Wait(), 0);
  EXPECT_EQ(index.EntryCount(), 4u);
  ASSERT_EQ(index.Open(TempFile(Bytes(5000, 0x11)).c_str(), 0), 1);
  ASSERT_EQ(index.Wait(), 0);
  EXPECT_EQ(index.CurrentBuilder(), &index.Jxmf());
  EXPECT_EQ(index.EntryCount(), 0u);
  EXPECT_FALSE(index.IsReady());
}

TEST(IndexBuilderChoice, MissingFileIsRefused) {
  fsx::FileIndex index;
  EXPECT_EQ(index.Open(nullptr, 0), 0);
  EXPECT_EQ(index.Open("/nonexistent/framesift-index", 0), 0);
  EXPECT_EQ(index.Wait(), 0);
  EXPECT_EQ(index.EntryCount(), 0u);
}

// ---- files beyond 2 and 4 GiB ------------------------------------------

// Frames of the longest plausible length one after the other, written as
// headers only (the payloads are holes): a key frame every 97 frames.
struct Chain {
  std::string path;
  std::vector<uint64_t> keyOffsets;
};
Chain SparseChain(uint64_t size) {
  constexpr uint32_t kLength = 512000;
  std::vector<std::pair<uint64_t, Bytes>> pieces;
  Chain c;
  uint32_t seq = 1;
  for (uint64_t at = 0; at + kLength <= size; at += kLength, ++seq) {
    const bool isKey = seq % 97 == 1;
    JFrame f(isKey ? kKey : kPredicted);
    f.Sequence(seq).Time(kT0).DeclaredLength(kLength);
    if (isKey) f.Size80(0, 704, 576).Codec81(8, 25);
    pieces.emplace_back(at, f.Build());
    if (isKey) c.keyOffsets.push_back(at);
  }
  c.path = SparseFile(pieces, size);
  return c;
}

TEST(JxmfIndexLargeFiles, SizesBeyond31And32BitsAreWalked) {
  const uint64_t kGiB = uint64_t{1} << 30;
  for (uint64_t size : {3 * kGiB, 5 * kGiB + 12345}) {
    SCOPED_TRACE(size);
    const Chain c = SparseChain(size);
    ASSERT_FALSE(c.path.empty());
    // Entries hold 32-bit offsets: the key frames that start below 4 GiB.
    std::vector<uint64_t> want;
    for (uint64_t at : c.keyOffsets)
      if (at < (uint64_t{1} << 32)) want.push_back(at);
    const Built b = BuildIndex(c.path, 0);
    RemoveFile(c.path);
    ASSERT_EQ(b.count, static_cast<int>(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(b.entries[i].offset, want[i]);
      EXPECT_EQ(b.entries[i].frameNumber, 97 * i);
      EXPECT_EQ(b.entries[i].length, 512000u);
    }
  }
}

// ---- calendar ------------------------------------------------------------

TEST(IndexCalendar, SecondsBetweenIsThePlainDifference) {
  setenv("TZ", "UTC", 1);
  tzset();
  struct Pair {
    uint32_t a, b, seconds;
  };
  const Pair cases[] = {
      {PackTime(2013, 5, 17, 10, 20, 30), PackTime(2013, 5, 17, 10, 20, 0), 30},
      {PackTime(2013, 5, 17, 10, 20, 0), PackTime(2013, 5, 17, 10, 20, 30), 0},
      {PackTime(2013, 5, 18, 0, 0, 0), PackTime(2013, 5, 17, 23, 59, 59), 1},
      {PackTime(2014, 1, 1, 0, 0, 0), PackTime(2013, 12, 31, 0, 0, 0), 86400},
      {PackTime(2050, 1, 1, 0, 0, 0), PackTime(2037, 1, 1, 0, 0, 0), 0},  // years above 2037 read as 2037
      {PackTime(2013, 5, 17, 10, 20, 30), PackTime(2013, 5, 17, 10, 20, 30), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(fsx::FileIndex::SecondsBetween(c.a, c.b), c.seconds) << c.a << " " << c.b;
}

TEST(IndexCalendar, PackIsTheReverseOfToSeconds) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  for (uint32_t packed :
       {PackTime(2013, 5, 17, 10, 20, 30), PackTime(2020, 12, 31, 23, 59, 59), PackTime(2001, 1, 1, 1, 1, 1)}) {
    int64_t t = 0;
    ASSERT_TRUE(fsx::IndexCalendar::ToSeconds(packed, false, &t));
    uint32_t back = 0;
    ASSERT_TRUE(fsx::IndexCalendar::Pack(t, &back));
    EXPECT_EQ(back, packed);
  }
  setenv("TZ", "UTC", 1);
  tzset();
}

}  // namespace
}  // namespace fsxtest::index
