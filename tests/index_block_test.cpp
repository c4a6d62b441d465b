// The index of block files: one entry per video block, compared with where
// the writer put each block, in both modes; junk and unknown units fail the
// build except in the last 1024 bytes; a block cut short by the end of the
// file is not indexed; the head/tail probe.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

#include "base/Platform.h"
#include "index/FileIndex.h"
#include "index/Type5IndexBuilder.h"
#include "index_support.h"
#include "support/BlockWriter.h"
#include "support/ScopedTz.h"
#include "support/StartCodeWriter.h"

namespace fsxtest::index {
namespace {

// Block headers hold seconds since 1970; index entries hold the packed
// date-time of the date fields the block's frames get. In a zone at UTC
// without daylight saving (the tests' "UTC0") those are the UTC fields.
uint32_t Packed(uint32_t seconds) {
  using namespace std::chrono;
  const sys_seconds t{std::chrono::seconds{seconds}};
  const sys_days day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss<std::chrono::seconds> hms{t - day};
  return static_cast<uint32_t>(hms.seconds().count()) | static_cast<uint32_t>(hms.minutes().count()) << 6 |
         static_cast<uint32_t>(hms.hours().count()) << 12 | unsigned{ymd.day()} << 17 | unsigned{ymd.month()} << 22 |
         static_cast<uint32_t>((int{ymd.year()} - 2000) & 63) << 26;
}

BlockHeader Header(uint32_t time, uint8_t rate = 25, uint16_t width = 352, uint16_t height = 288) {
  BlockHeader h;
  h.time = time;
  h.rate = rate;
  h.width = width;
  h.height = height;
  h.lowBits = 5;  // not read
  return h;
}

// A block file and the blocks it holds.
struct BlockFile {
  BlockWriter w;
  std::vector<FSX_IndexRecord> blocks;

  BlockFile& B(uint32_t time) {
    const size_t at = w.size();
    w.Block(static_cast<uint32_t>(blocks.size() + 1), PayloadBytes(900, time), Header(time));
    blocks.push_back({static_cast<uint32_t>(at), 0, 1024, 0, Packed(time)});
    return *this;
  }
  BlockFile& A(size_t payload = 320, int64_t declared = BlockWriter::kRealLength) {
    w.Audio(22, 2, PayloadBytes(payload, static_cast<uint32_t>(payload)), declared);
    return *this;
  }
  BlockFile& Raw(const Bytes& b) {
    w.Raw(b);
    return *this;
  }
};

BlockFile Recording() {
  BlockFile f;
  for (uint32_t i = 0; i < 12; ++i) {
    f.B(1000000000 + i).B(1000000000 + i);
    if (i % 3 == 0) f.A();
    if (i == 5) f.A(0);  // an empty audio frame is 16 bytes
  }
  return f;
}

struct Case {
  const char* name;
  BlockFile (*file)();
  bool ready;  // false: the build fails and no entry is handed out
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
const Case kCases[] = {
    {"gapless", Recording, true},
    {"short junk at the end", [] { return Recording().Raw(PayloadBytes(1023)); }, true},
    {"short junk at the end, 00 00 01 first",
     [] {
       return Recording().Raw(Bytes{0, 0, 1, 0xF3}).Raw(PayloadBytes(60));
     },
     false},
    {"block cut short at the end",
     [] {
       BlockFile f = Recording();
       f.w.Raw(Bytes(f.w.bytes().begin() + f.blocks.back().offset, f.w.bytes().end() - 1));
       return f;
     },
     true},
    {"audio frame cut short at the end", [] { return Recording().A(200, 300); }, true},
    {"100 bytes of junk in the middle",
     [] {
       BlockFile f = Recording();
       f.Raw(PayloadBytes(100));
       for (uint32_t i = 0; i < 4; ++i) f.B(2000000000 + i);
       return f;
     },
     false},
    {"unknown start code in the middle",
     [] {
       BlockFile f = Recording();
       StartCodeWriter sc;
       sc.Key(0xFD, PayloadBytes(100));
       f.Raw(sc.bytes());
       f.B(2000000000);
       return f;
     },
     false},
    {"1024 bytes of junk at the end", [] { return Recording().Raw(PayloadBytes(1024)); }, false},
};

class BlockIndex : public ::testing::TestWithParam<Case> {};

TEST_P(BlockIndex, EntriesAreTheBlocksLaidDown) {
  const ScopedTz tz("UTC0");
  const Case& c = GetParam();
  const BlockFile f = c.file();
  const std::string path = TempFile(f.w.bytes());
  for (int32_t mode : {0, 1, 9}) {
    FSX_HANDLE h = nullptr;
    ASSERT_EQ(FSX_CreateFile(path.c_str(), &h), 0);
    const int count = FSX_CreateFileIndexEx(h, nullptr, mode);
    if (c.ready) {
      EXPECT_EQ(count, static_cast<int>(f.blocks.size())) << "mode " << mode;
      EXPECT_EQ(Diff(f.blocks, Entries(h, count)), "") << "mode " << mode;
    } else {
      EXPECT_EQ(count, 0) << "mode " << mode;
      FSX_IndexRecord r{};
      EXPECT_EQ(FSX_GetIndexByOffset(h, 0, &r), -16);
    }
    FSX_Destroy(h);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, BlockIndex, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n;
  for (const char* c = info.param.name; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return n;
});

TEST(BlockIndex, WalkStartsAtTheFirstUnitAndStoresTheBlockTimes) {
  const ScopedTz tz("UTC0");
  // A preamble without codes, an audio frame, then blocks: the walk starts at
  // the audio frame.
  BlockFile f;
  f.Raw(PayloadBytes(333)).A();
  for (uint32_t i = 0; i < 5; ++i) f.B(1200000000 + 7 * i).A(40);
  fsx::FileIndex index;
  ASSERT_EQ(index.Open(TempFile(f.w.bytes()).c_str(), 0), 1);
  EXPECT_EQ(index.CurrentBuilder(), &index.Type5());
  EXPECT_EQ(index.StartOffset(), 333u);
  ASSERT_EQ(index.Wait(), 0);
  ASSERT_TRUE(index.IsReady());
  ASSERT_EQ(index.EntryCount(), 5u);
  for (uint32_t i = 0; i < 5; ++i) {
    fsx::IndexEntry e;
    ASSERT_EQ(index.GetEntry(i, &e), 0);
    EXPECT_EQ(e.offset, f.blocks[i].offset);
    EXPECT_EQ(e.dateTime, Packed(1200000000 + 7 * i));
  }
}

TEST(BlockIndex, SummaryOfTheBuildAndTheProbe) {
  const ScopedTz tz("UTC0");
  struct Audio {
    uint8_t codec, rateCode;
    uint32_t reported, rate, bits;
  };
  const Audio audios[] = {{10, 8, 22, 44100, 16}, {7, 3, 7, 11025, 8}, {30, 12, 30, 8000, 8}};
  for (const Audio& a : audios) {
    SCOPED_TRACE(a.codec);
    BlockWriter w;
    w.Audio(a.codec, a.rateCode, PayloadBytes(100)).Audio(3, 9, PayloadBytes(100));
    w.Block(1, PayloadBytes(1024), Header(1300000000, 12, 640, 480));
    for (uint32_t i = 2; i < 27; ++i) w.Block(i, PayloadBytes(1024, i), Header(1300000000 + i / 25));
    // The blocks of the last tail window, whose first block counts.
    const uint32_t last = 1300000100;
    for (uint32_t i = 27; i <= 30; ++i) w.Block(i, PayloadBytes(1024), Header(last));
    fsx::FileIndex index;
    ASSERT_EQ(index.Open(TempFile(w.bytes()).c_str(), 0), 1);
    fsx::IndexInfo info;
    ASSERT_EQ(index.WaitTimed(INT64_MAX, &info), 0);
    EXPECT_EQ(info.frameCount, 0u);  // the build counts no frames
    EXPECT_EQ(info.videoCodec, 0u);
    EXPECT_EQ(info.frameRate, 12u);
    EXPECT_EQ(info.width, 640u);
    EXPECT_EQ(info.height, 480u);
    EXPECT_EQ(info.channels, 1u);
    EXPECT_EQ(info.audioCodec, a.reported);
    EXPECT_EQ(info.sampleRate, a.rate);
    EXPECT_EQ(info.bitsPerSample, a.bits);
    EXPECT_EQ(info.audioFrameCount, 0u);
    EXPECT_EQ(index.EntryCount(), 30u);

    // The probe alone: the first and the last block's date-times.
    fsx::Type5IndexBuilder b;
    fsx::os::File file;
    ASSERT_TRUE(file.Open(TempFile(w.bytes()).c_str()));
    uint32_t count = 1;
    fsx::MediaInfo m;
    b.Probe(file, count, m);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(m.firstDateTime, Packed(1300000000));
    EXPECT_EQ(m.lastDateTime, Packed(last));
  }
}

TEST(BlockIndex, ProbeOfFilesWithoutBlocks) {
  BlockFile audioOnly;
  for (int i = 0; i < 40; ++i) audioOnly.A(500);
  BlockFile headOnly;  // a block in the head, none in the tail windows
  headOnly.B(1300000000).Raw(PayloadBytes(9000));
  struct File {
    const char* name;
    Bytes bytes;
    uint32_t count;
  };
  const File files[] = {
      {"short", Bytes(4115, 0), 0}, {"audio only", audioOnly.w.bytes(), 0}, {"head only", headOnly.w.bytes(), 1}};
  for (const File& c : files) {
    SCOPED_TRACE(c.name);
    fsx::Type5IndexBuilder b;
    fsx::os::File file;
    ASSERT_TRUE(file.Open(TempFile(c.bytes).c_str()));
    uint32_t count = 1;
    fsx::MediaInfo m;
    b.Probe(file, count, m);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(m.firstDateTime, 0u);
    EXPECT_EQ(m.lastDateTime, 0u);
  }
}

}  // namespace
}  // namespace fsxtest::index
