// Handles created, used and destroyed on several threads at once; destroys
// racing each other and racing operations in flight. Meant for the tsan and
// asan builds as much as for the plain one.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "api/StreamContext.h"
#include "api/StreamManager.h"
#include "framesift.h"
#include "stream/StreamObject.h"
#include "support/Chunking.h"
#include "support/StartCodeWriter.h"

namespace {

const uint8_t kGarbage[11] = {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11};

// Starts the bodies together and joins them.
template <typename... Body>
void RunTogether(Body... body) {
  std::atomic<int> ready{0};
  constexpr int n = sizeof...(Body);
  std::vector<std::thread> threads;
  (threads.emplace_back([&ready, body] {
    ready.fetch_add(1);
    while (ready.load() < n) std::this_thread::yield();
    body();
  }),
   ...);
  for (auto& t : threads) t.join();
}

// FSX_Destroy on another thread, while this one goes on holding what it holds.
int DestroyElsewhere(FSX_HANDLE h) {
  int destroyed = 1;
  std::thread other([&] { destroyed = FSX_Destroy(h); });
  other.join();
  return destroyed;
}

TEST(Concurrency, ThreadsCreateUseAndDestroyTheirOwnHandles) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 150;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&failures] {
      for (int i = 0; i < kRounds; ++i) {
        FSX_HANDLE h = nullptr;
        FSX_FrameInfo f;
        bool ok = FSX_CreateStream(1, &h) == 0 && h;
        ok = ok && FSX_InputData(h, kGarbage, sizeof kGarbage) == -20;
        ok = ok && FSX_GetNextFrame(h, &f) == 1 && FSX_GetFrameCount(h, 2) == 0;
        ok = ok && FSX_EnableError(h, 1) == 0 && FSX_GetLastError(h) == 0;
        ok = ok && FSX_Destroy(h) == 0 && FSX_Destroy(h) == -17;
        if (!ok) failures.fetch_add(1);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(Concurrency, TwoThreadsDestroyingOneHandleExactlyOneSucceeds) {
  for (int i = 0; i < 200; ++i) {
    FSX_HANDLE h = nullptr;
    ASSERT_EQ(FSX_CreateStream(1, &h), 0);
    int a = 1, b = 1;
    RunTogether([&] { a = FSX_Destroy(h); }, [&] { b = FSX_Destroy(h); });
    ASSERT_TRUE((a == 0 && b == -17) || (a == -17 && b == 0)) << a << " " << b;
  }
}

TEST(Concurrency, DestroyWhileAnOperationHoldsTheHandle) {
  // An operation in flight holds references from its lookup: the destroy
  // succeeds at once, the objects live until the operation lets go.
  fsx::StreamManager* m = fsx::StreamManager::Instance();
  ASSERT_NE(m, nullptr);
  FSX_HANDLE h = nullptr;
  ASSERT_EQ(FSX_CreateStream(1, &h), 0);
  {
    fsx::HandleRef inFlight;
    ASSERT_EQ(m->Lookup(h, &inFlight), 1);
    EXPECT_EQ(DestroyElsewhere(h), 0);
    EXPECT_EQ(FSX_GetLastError(h), -17);
    // Still whole: only this operation's references remain.
    EXPECT_EQ(inFlight.so->Count(), 1);
    EXPECT_EQ(inFlight.ctx->Count(), 1);
    EXPECT_EQ(inFlight.so->Capacity(), 65536u);
    EXPECT_EQ(inFlight.so->Input(kGarbage, sizeof kGarbage), -20);
  }  // the last references go here (a leak or a double free shows under asan)
}

TEST(Concurrency, ExportsRacingADestroyAnswerNormallyOrUnknown) {
  for (int round = 0; round < 50; ++round) {
    FSX_HANDLE h = nullptr;
    ASSERT_EQ(FSX_CreateStream(1, &h), 0);
    std::atomic<bool> bad{false};
    auto user = [&] {
      FSX_FrameInfo f;
      uint32_t n = 8;
      uint8_t buf[8];
      for (int i = 0; i < 200; ++i) {
        const int r[] = {FSX_InputData(h, kGarbage, sizeof kGarbage), FSX_GetNextFrame(h, &f),
                         FSX_GetRemainData(h, buf, &n), FSX_Reset(h, 1)};
        const int normal[] = {-20, 1, -16, 0};
        for (int k = 0; k < 4; ++k)
          if (r[k] != normal[k] && r[k] != -17) bad = true;
      }
    };
    // One thread pushes and takes (a handle's data calls belong to one
    // thread), another destroys the handle under it.
    RunTogether(user, [&] {
      std::this_thread::yield();
      if (FSX_Destroy(h) != 0) bad = true;
    });
    EXPECT_FALSE(bad.load());
    EXPECT_EQ(FSX_Destroy(h), -17);
  }
}

TEST(Concurrency, DestroyWhileAnOperationOnTheObjectAloneHoldsIt) {
  // Operations on the stream object alone hold a reference on it and none
  // on the context: the destroy releases the context at once, the object
  // lives until the operation lets go.
  fsx::StreamManager* m = fsx::StreamManager::Instance();
  ASSERT_NE(m, nullptr);
  FSX_HANDLE h = nullptr;
  ASSERT_EQ(FSX_CreateStream(1, &h), 0);
  fsx::HandleRef inFlight;
  ASSERT_EQ(m->LookupObject(h, &inFlight), 0);
  EXPECT_EQ(inFlight.ctx, nullptr);
  EXPECT_EQ(DestroyElsewhere(h), 0);
  EXPECT_EQ(inFlight.so->Count(), 1);
  EXPECT_EQ(inFlight.so->Input(kGarbage, sizeof kGarbage), -20);
  // The lookup gives the last reference back first (a leak or a double free
  // shows under asan), then finds nothing.
  EXPECT_EQ(m->LookupObject(h, &inFlight), -17);
}

TEST(Concurrency, ThreadsCuttingTheirOwnStreamsGetWhatOneThreadGets) {
  // Key frames whose dates change, predicted and audio frames: the times the
  // hand-out completes come from each handle's own state.
  fsxtest::StartCodeWriter w;
  for (int second = 0; second < 8; ++second) {
    fsxtest::KeyHeader key;
    key.date = fsxtest::PackDate(2019, 12, 31, 23, 59, second);
    w.Key(0xFD, key, fsxtest::PayloadBytes(3000, static_cast<uint32_t>(second)));
    for (int i = 0; i < 30; ++i) {
      w.Predicted(0xFC, fsxtest::PayloadBytes(700 + static_cast<size_t>(i), static_cast<uint32_t>(i)));
      if (i % 3 == 0) w.Audio(14, 2, fsxtest::PayloadBytes(320, static_cast<uint32_t>(i)));
    }
  }
  const fsxtest::Bytes stream = w.bytes();
  const auto one = fsxtest::Feed(stream, fsxtest::Fixed(4096));
  ASSERT_GT(one.size(), 250u);
  constexpr int kThreads = 4;
  std::string diffs[kThreads];
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5 && diffs[t].empty(); ++round)
        diffs[t] = fsxtest::Diff(one, fsxtest::Feed(stream, fsxtest::Fixed(4096 + static_cast<size_t>(t))));
    });
  for (auto& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(diffs[t], "") << "thread " << t;
}

}  // namespace
