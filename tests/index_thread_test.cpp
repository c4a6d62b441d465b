// The index exports and the FileIndex's worker: results before and after a
// build, time-outs, a worker that cannot start, destroying a handle while its
// index is built, several builds at once and many builds in a row.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "index/FileIndex.h"
#include "index_support.h"

namespace fsxtest::index {
namespace {

using JFrame = fsxtest::jxmf::Frame;

const uint32_t kT0 = jxmf::PackTime(2013, 5, 17, 10, 20, 30);

// A small file of 12 key frames (each with 2 predicted frames after it).
const Layout& Small() {
  static const Layout l = [] {
    Layout l;
    uint32_t seq = 1;
    for (int g = 0; g < 12; ++g) {
      l.Add(jxmf::kKey, seq++, kT0 + static_cast<uint32_t>(g), Rates::SizeThenCodec, 25, 400);
      l.Add(jxmf::kPredicted, seq++, kT0, Rates::None, 0, 300);
      l.Add(jxmf::kPredicted, seq++, kT0, Rates::None, 0, 600);
    }
    return l;
  }();
  return l;
}
const std::string& SmallFile() {
  static const std::string path = Small().File();
  return path;
}

// A file whose build takes long: one key frame, then 8 GiB of zeros (a
// hole), which the walk reads window by window.
const std::string& LongFile() {
  static const std::string path = SparseFile(
      {{0, JFrame(jxmf::kKey).Sequence(1).Size80(0, 704, 576).Codec81(8, 25).Payload(100).Build()}}, uint64_t{8} << 30);
  return path;
}

FSX_HANDLE Open(const std::string& path) {
  FSX_HANDLE h = nullptr;
  EXPECT_EQ(FSX_CreateFile(path.c_str(), &h), 0);
  return h;
}

int Create(FSX_HANDLE h, int32_t seconds, int32_t micros, int32_t mode = 0) {
  const FSX_Timeout t{seconds, micros};
  return FSX_CreateFileIndexEx(h, &t, mode);
}

// ---- results of the exports -------------------------------------------

TEST(IndexExports, StreamHandlesAreRefused) {
  FSX_HANDLE h = nullptr;
  ASSERT_EQ(FSX_CreateStream(0, &h), 0);
  FSX_IndexRecord r{};
  EXPECT_EQ(FSX_CreateFileIndexEx(h, nullptr, 0), -14);
  EXPECT_EQ(FSX_GetLastError(h), -14);
  EXPECT_EQ(FSX_WaitForCreateIndexComplete(h), -14);
  EXPECT_EQ(FSX_GetIndexByOffset(h, 0, &r), -14);
  FSX_Destroy(h);
  EXPECT_EQ(FSX_CreateFileIndexEx(h, nullptr, 0), -17);
  EXPECT_EQ(FSX_WaitForCreateIndexComplete(h), -17);
  EXPECT_EQ(FSX_GetIndexByOffset(h, 0, &r), -17);
}

TEST(IndexExports, BeforeABuildNothingIsReady) {
  FSX_HANDLE h = Open(SmallFile());
  FSX_IndexRecord r;
  std::memset(&r, 0xAB, sizeof r);
  EXPECT_EQ(FSX_GetIndexByOffset(h, 0, &r), -16);
  EXPECT_EQ(r.offset, 0xABABABABu);  // left untouched
  EXPECT_EQ(FSX_WaitForCreateIndexComplete(h), 0);
  EXPECT_EQ(FSX_GetIndexByOffset(h, 0, nullptr), -13);
  FSX_Destroy(h);
}

TEST(IndexExports, EntriesByPosition) {
  const auto want = Expected(Small(), false);
  FSX_HANDLE h = Open(SmallFile());
  ASSERT_EQ(FSX_CreateFileIndexEx(h, nullptr, 0), static_cast<int>(want.size()));
  EXPECT_EQ(FSX_GetLastError(h), 0);
  EXPECT_EQ(Diff(want, Entries(h, static_cast<int>(want.size()))), "");
  const uint32_t n = static_cast<uint32_t>(want.size());
  for (uint32_t pos : {n, n + 1, 0xFFFFFFFFu}) {
    FSX_IndexRecord r;
    std::memset(&r, 0xAB, sizeof r);
    EXPECT_EQ(FSX_GetIndexByOffset(h, pos, &r), -13);
    EXPECT_EQ(FSX_GetLastError(h), -13);
    const FSX_IndexRecord zero{};
    EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0) << pos;
  }
  FSX_IndexRecord last{};
  EXPECT_EQ(FSX_GetIndexByOffset(h, n - 1, &last), 0);
  EXPECT_EQ(Diff({want.back()}, {last}), "");
  // A completed wait answers the entry count again.
  EXPECT_EQ(FSX_WaitForCreateIndexComplete(h), static_cast<int>(n));
  FSX_Destroy(h);
}

// ---- time-outs ---------------------------------------------------------

TEST(IndexTimeouts, ShortWaitsExpireWhileTheBuildGoesOn) {
  ASSERT_FALSE(LongFile().empty());
  const int threads = ThreadCountAtRest();
  FSX_HANDLE h = Open(LongFile());
  EXPECT_EQ(Create(h, 0, 0), -15);
  EXPECT_EQ(FSX_GetLastError(h), -15);
  EXPECT_EQ(Create(h, 0, 0), -15);  // waits again, does not restart
  EXPECT_EQ(Create(h, 0, 2000), -15);
  EXPECT_EQ(Create(h, -1, 0), -15);  // a negative time-out does not wait
  EXPECT_EQ(ThreadCount(), threads + 1);
  FSX_IndexRecord r{};
  EXPECT_EQ(FSX_GetIndexByOffset(h, 0, &r), -16);
  // Destroying the handle stops the build and joins its worker.
  EXPECT_EQ(FSX_Destroy(h), 0);
  EXPECT_EQ(ThreadCountSettled(threads), threads);
}

TEST(IndexTimeouts, ZeroWaitsUntilTheBuildHasEnded) {
  const int n = static_cast<int>(Expected(Small(), false).size());
  FSX_HANDLE h = Open(SmallFile());
  int r = Create(h, 0, 0);
  while (r == -15) r = Create(h, 0, 0);  // the same build, until it has ended
  EXPECT_EQ(r, n);
  // The next call starts a new build.
  r = Create(h, 0, 0, 1);
  EXPECT_TRUE(r == -15 || r == static_cast<int>(Expected(Small(), true).size())) << r;
  EXPECT_EQ(FSX_WaitForCreateIndexComplete(h), static_cast<int>(Expected(Small(), true).size()));
  EXPECT_EQ(FSX_CreateFileIndexEx(h, nullptr, 0), n);
  EXPECT_EQ(Create(h, 30, 0), n);
  FSX_Destroy(h);
}

// A FileIndex whose worker waits for the test before building.
class GatedIndex : public fsx::FileIndex {
 public:
  ~GatedIndex() override { Release(); }
  int Run() override {
    std::unique_lock<std::mutex> hold(m_mutex);
    m_cv.wait(hold, [this] { return m_open; });
    hold.unlock();
    return FileIndex::Run();
  }
  void Release() {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_open = true;
    m_cv.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_open = false;
};

TEST(IndexTimeouts, WaitsOnARunningBuild) {
  const int threads = ThreadCountAtRest();
  GatedIndex index;
  ASSERT_EQ(index.Open(SmallFile().c_str(), 0), 1);
  EXPECT_EQ(index.WaitTimed(0), -15);
  EXPECT_EQ(index.WaitTimed(-1), -15);
  EXPECT_EQ(index.WaitTimed(3), -15);
  EXPECT_EQ(index.Open(SmallFile().c_str(), 0), 1);  // under way: no second worker
  EXPECT_EQ(ThreadCount(), threads + 1);
  EXPECT_FALSE(index.IsReady());
  index.Release();
  EXPECT_EQ(index.Wait(), 0);
  EXPECT_EQ(index.EntryCount(), Expected(Small(), false).size());
  EXPECT_TRUE(index.IsReady());
  EXPECT_FALSE(index.HasThread());  // joined and released by the completed wait
  EXPECT_EQ(ThreadCountSettled(threads), threads);
}

// A file cut while it is indexed loses the entries of the frames past its
// new end, also when the cut comes after the walk has ended, before a wait
// collects the build.
TEST(IndexWorker, EntriesPastAFileCutDuringTheBuildAreDropped) {
  const auto all = Expected(Small(), true);
  for (uint64_t cut : {uint64_t{0}, all[5].offset + uint64_t{all[5].length} - 1, uint64_t{all[20].offset} + 7}) {
    SCOPED_TRACE(cut);
    const std::string path = Small().File();
    fsx::FileIndex index;
    ASSERT_EQ(index.Open(path.c_str(), 1), 1);
    // The walk has ended (its entries are ready), uncollected.
    for (int i = 0; i < 10000 && !index.IsReady(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(index.IsReady());
    std::filesystem::resize_file(path, cut);
    EXPECT_EQ(index.Wait(), 0);
    size_t within = 0;
    for (const auto& e : all) within += uint64_t{e.offset} + e.length <= cut;
    EXPECT_EQ(index.EntryCount(), within);
    EXPECT_EQ(index.IsReady(), within > 0);
    for (uint32_t i = 0; i < index.EntryCount(); ++i) {
      fsx::IndexEntry e;
      ASSERT_EQ(index.GetEntry(i, &e), 0);
      EXPECT_LE(uint64_t{e.offset} + e.length, cut);
    }
  }
}

// A FileIndex whose worker can be made to fail to start.
class FailingStartIndex : public fsx::FileIndex {
 public:
  bool fail = false;

 protected:
  int StartWorker() override { return fail ? -1 : FileIndex::StartWorker(); }
};

TEST(IndexWorker, AWorkerThatCannotStartIsAnError) {
  const uint32_t n = static_cast<uint32_t>(Expected(Small(), false).size());
  FailingStartIndex index;
  ASSERT_EQ(index.Open(SmallFile().c_str(), 0), 1);
  ASSERT_EQ(index.Wait(), 0);
  ASSERT_EQ(index.EntryCount(), n);
  index.fail = true;
  EXPECT_EQ(index.Open(SmallFile().c_str(), 0), 0);
  EXPECT_EQ(index.WaitTimed(0), -12);
  EXPECT_EQ(index.Wait(), -12);
  EXPECT_EQ(index.EntryCount(), 0u);  // no count of the earlier build
  EXPECT_FALSE(index.IsReady());
  fsx::IndexEntry e;
  EXPECT_EQ(index.GetEntry(0, &e), -13);
  index.fail = false;
  EXPECT_EQ(index.Open(SmallFile().c_str(), 0), 1);
  EXPECT_EQ(index.Wait(), 0);
  EXPECT_EQ(index.EntryCount(), n);
}

// ---- destroying, several builds at once, many builds ---------------------

TEST(IndexWorker, DestroyingAHandleDuringItsBuildStopsIt) {
  const int threads = ThreadCountAtRest();
  for (int i = 0; i < 3; ++i) {
    FSX_HANDLE h = Open(LongFile());
    EXPECT_EQ(Create(h, 0, 0), -15);
    EXPECT_EQ(FSX_Destroy(h), 0);
    EXPECT_EQ(ThreadCountSettled(threads), threads);
  }
}

TEST(IndexWorker, DestroyWhileAnotherThreadAsksForTheIndex) {
  const int threads = ThreadCountAtRest();
  for (int i = 0; i < 10; ++i) {
    FSX_HANDLE h = Open(i % 2 ? LongFile() : SmallFile());
    std::atomic<bool> asked{false};
    std::thread asker([&] {
      for (int k = 0; k < 50; ++k) {
        const int r = Create(h, 0, 0);
        asked = true;
        if (r == -17) break;
        EXPECT_TRUE(r == -15 || r >= 0) << r;
      }
    });
    while (!asked) std::this_thread::yield();
    EXPECT_EQ(FSX_Destroy(h), 0);
    asker.join();
  }
  EXPECT_EQ(ThreadCountSettled(threads), threads);
}

TEST(IndexWorker, SeveralHandlesBuildAtOnce) {
  const Layout layouts[] = {Small(), [] {
                              Layout l;
                              for (uint32_t s = 1; s < 40; ++s)
                                l.Add(s % 5 == 1 ? jxmf::kKey : jxmf::kPredicted, s, kT0 + s, Rates::CodecThenSize, 30);
                              return l.Add(jxmf::kAudio, 0, kT0, Rates::None, 0, 1500);
                            }()};
  const std::string paths[] = {SmallFile(), layouts[1].File()};
  const int threads = ThreadCountAtRest();
  std::vector<std::thread> workers;
  for (int t = 0; t < 6; ++t) {
    workers.emplace_back([&, t] {
      const Layout& l = layouts[t % 2];
      const int32_t mode = t / 2 % 2;
      for (int round = 0; round < 3; ++round) {
        const Built b = BuildIndex(paths[t % 2], mode);
        EXPECT_EQ(Diff(Expected(l, mode != 0), b.entries), "") << "thread " << t;
      }
    });
  }
  // One more handle is destroyed in the middle of its long build.
  FSX_HANDLE h = Open(LongFile());
  EXPECT_EQ(Create(h, 0, 0), -15);
  FSX_Destroy(h);
  for (auto& w : workers) w.join();
  EXPECT_EQ(ThreadCountSettled(threads), threads);
}

TEST(IndexWorker, TwoThreadsAskingAtOnceStartOneBuild) {
  const int n = static_cast<int>(Expected(Small(), false).size());
  const int threads = ThreadCountAtRest();
  for (int i = 0; i < 40; ++i) {
    FSX_HANDLE h = Open(SmallFile());
    int results[2] = {0, 0};
    std::thread a([&] { results[0] = FSX_CreateFileIndexEx(h, nullptr, 0); });
    std::thread b(
        [&] { results[1] = i % 2 ? FSX_CreateFileIndexEx(h, nullptr, 0) : FSX_WaitForCreateIndexComplete(h); });
    a.join();
    b.join();
    EXPECT_EQ(results[0], n);
    EXPECT_TRUE(results[1] == n || results[1] == 0) << results[1];  // a wait before any build answers 0
    EXPECT_EQ(FSX_Destroy(h), 0);
  }
  EXPECT_EQ(ThreadCountSettled(threads), threads);
}

TEST(IndexWorker, RebuildsKeepTheThreadCountFlat) {
  const int n = static_cast<int>(Expected(Small(), false).size());
  const int threads = ThreadCountAtRest();
  FSX_HANDLE h = Open(SmallFile());
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(FSX_CreateFileIndexEx(h, nullptr, 0), n) << i;
    ASSERT_LE(ThreadCount(), threads + 1) << i;  // the worker just joined may still be listed
  }
  EXPECT_EQ(ThreadCountSettled(threads), threads);
  FSX_Destroy(h);
}

}  // namespace
}  // namespace fsxtest::index
