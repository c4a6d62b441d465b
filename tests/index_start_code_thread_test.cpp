// Builds of start-code and block file indexes on the worker thread: waits
// with time-outs until the build has ended, and handles destroyed while
// their build runs, also while another thread waits for it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "index_support.h"
#include "support/BlockWriter.h"
#include "support/StartCodeWriter.h"

namespace fsxtest::index {
namespace {

struct IndexedFile {
  std::string path;
  int keyEntries;  // entries in key-frame mode
  int allEntries;  // entries in every-frame mode
};

// Many small frames: a build that takes a moment.
const IndexedFile& StartCodeFile() {
  static const IndexedFile f = [] {
    StartCodeWriter w;
    int keys = 0, all = 0;
    for (int g = 0; g < 3000; ++g) {
      KeyHeader h;
      h.date = PackDate(2015, 6, 1, 12, g / 60 % 60, g % 60);
      w.Key(g % 2 ? 0xFB : 0xFD, h, PayloadBytes(90, static_cast<uint32_t>(g)));
      w.Predicted(0xFC, PayloadBytes(40)).Audio(14, 2, PayloadBytes(30)).Predicted(0xFA, PayloadBytes(50));
      if (g < 2990) w.Raw(PayloadBytes(25));  // junk between groups (junk in the last 1 KiB ends the walk)
      keys += 1;
      all += 4;
    }
    return IndexedFile{TempFile(w.bytes()), keys, all};
  }();
  return f;
}

const IndexedFile& BlockFile() {
  static const IndexedFile f = [] {
    BlockWriter w;
    int blocks = 0;
    for (uint32_t i = 1; i <= 6000; ++i, ++blocks) {
      w.Block(i, PayloadBytes(1024, i));
      if (i % 4 == 0) w.Audio(22, 2, PayloadBytes(200));
    }
    return IndexedFile{TempFile(w.bytes()), blocks, blocks};
  }();
  return f;
}

// Start-code frames never end: a key frame, then 8 GiB of zeros passed over
// byte by byte (up to the 4 GiB the entries can address).
const std::string& EndlessStartCodeFile() {
  static const std::string path = [] {
    StartCodeWriter w;
    w.Key(0xFD, PayloadBytes(100));
    return SparseFile({{0, w.bytes()}}, uint64_t{8} << 30);
  }();
  return path;
}

int Create(FSX_HANDLE h, int32_t seconds, int32_t micros, int32_t mode) {
  const FSX_Timeout t{seconds, micros};
  return FSX_CreateFileIndexEx(h, &t, mode);
}

class IndexBuildThreads : public ::testing::TestWithParam<const IndexedFile& (*)()> {};

TEST_P(IndexBuildThreads, TimedWaitsSeeTheOneBuildEnd) {
  const IndexedFile& f = GetParam()();
  FSX_HANDLE h = nullptr;
  ASSERT_EQ(FSX_CreateFile(f.path.c_str(), &h), 0);
  for (int32_t mode : {0, 1}) {
    const int want = mode ? f.allEntries : f.keyEntries;
    int r = Create(h, 0, 0, mode);
    for (int i = 0; r == -15 && i < 20000; ++i) r = Create(h, 0, 1000, mode);  // the same build
    EXPECT_EQ(r, want) << "mode " << mode;
    EXPECT_EQ(FSX_WaitForCreateIndexComplete(h), want);
    FSX_IndexRecord last{};
    EXPECT_EQ(FSX_GetIndexByOffset(h, static_cast<uint32_t>(want - 1), &last), 0);
    EXPECT_NE(last.length, 0u);
  }
  FSX_Destroy(h);
}

TEST_P(IndexBuildThreads, DestroyDuringTheBuild) {
  const IndexedFile& f = GetParam()();
  for (int i = 0; i < 4; ++i) {
    FSX_HANDLE h = nullptr;
    ASSERT_EQ(FSX_CreateFile(f.path.c_str(), &h), 0);
    const int r = Create(h, 0, 0, i % 2);
    EXPECT_TRUE(r == -15 || r == (i % 2 ? f.allEntries : f.keyEntries)) << r;
    EXPECT_EQ(FSX_Destroy(h), 0);
  }
  // Another thread waits on the build while the handle is destroyed: its
  // references keep the index alive until its wait ends.
  for (int i = 0; i < 4; ++i) {
    FSX_HANDLE h = nullptr;
    ASSERT_EQ(FSX_CreateFile(f.path.c_str(), &h), 0);
    std::atomic<bool> started{false};
    std::thread waiter([&] {
      const int r = Create(h, 0, 0, 0);
      started = true;
      EXPECT_TRUE(r == -17 || r == -15 || r == f.keyEntries) << r;
      const int w = FSX_WaitForCreateIndexComplete(h);
      EXPECT_TRUE(w == -17 || w == f.keyEntries) << w;
    });
    while (!started) std::this_thread::yield();
    EXPECT_EQ(FSX_Destroy(h), 0);
    waiter.join();
  }
}

INSTANTIATE_TEST_SUITE_P(Files, IndexBuildThreads, ::testing::Values(&StartCodeFile, &BlockFile),
                         [](const auto& info) { return info.index == 0 ? "StartCode" : "Block"; });

TEST(IndexBuildThreads, DestroyStopsAWalkOverJunk) {
  ASSERT_FALSE(EndlessStartCodeFile().empty());
  for (int32_t mode : {0, 1}) {
    FSX_HANDLE h = nullptr;
    ASSERT_EQ(FSX_CreateFile(EndlessStartCodeFile().c_str(), &h), 0);
    EXPECT_EQ(Create(h, 0, 0, mode), -15);
    EXPECT_EQ(Create(h, 0, 20000, mode), -15);
    FSX_IndexRecord r{};
    EXPECT_EQ(FSX_GetIndexByOffset(h, 0, &r), -16);
    EXPECT_EQ(FSX_Destroy(h), 0);  // stops the walk within a step and joins it
  }
}

}  // namespace
}  // namespace fsxtest::index
