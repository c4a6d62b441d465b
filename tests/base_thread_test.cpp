// Lock, AutoLock, RefObject and the worker-thread base.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/AutoLock.h"
#include "base/Lock.h"
#include "base/RefObject.h"
#include "base/Thread.h"

namespace {

using fsx::AutoLock;
using fsx::Lock;
using fsx::Thread;

TEST(Lock, RecursiveOnOneThreadExclusiveAcrossThreads) {
  Lock lock;
  lock.Enter();
  lock.Enter();
  EXPECT_TRUE(lock.Held());
  lock.Leave();
  EXPECT_FALSE(lock.Held());  // a flag, not a count: the first Leave clears it
  std::atomic<bool> entered{false};
  std::thread other([&] {
    AutoLock hold(lock);
    entered = true;
  });
  // The yield only gives the other thread a chance to run. The check after it holds on every
  // schedule, since a thread that has not started also leaves entered false.
  std::this_thread::yield();
  EXPECT_FALSE(entered.load());  // still held once by this thread
  lock.Leave();
  other.join();
  EXPECT_TRUE(entered.load());
}

TEST(Lock, AutoLockReleasesWhenAnExceptionLeavesTheScope) {
  Lock lock;
  try {
    AutoLock hold(lock);
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  bool entered = false;
  // The probe needs a second thread: the lock is recursive, so this thread could enter again even
  // if the exception had left it held. A leaked lock would show as a hang in join.
  std::thread([&] {
    AutoLock hold(lock);
    entered = true;
  }).join();
  EXPECT_TRUE(entered);
}

TEST(Lock, GuardsACounterAcrossThreads) {
  Lock lock;
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        AutoLock hold(lock);
        // Nested on purpose: the inner guard leaves first while the outer one still holds. The
        // plain int ends at 4 * 5000 = 20000 only if no increment is lost.
        AutoLock again(lock);
        ++counter;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 20000);
}

class Counted : public fsx::RefObject {
 public:
  // The counter is borrowed, and the destructor writes to it, so it must outlive the object.
  explicit Counted(std::atomic<int>* deaths) : m_deaths(deaths) {}
  ~Counted() override { m_deaths->fetch_add(1); }

 private:
  std::atomic<int>* m_deaths;
};

TEST(RefObject, FirstAddRefIsOneAndTheLastReleaseDestroys) {
  std::atomic<int> deaths{0};
  // No delete follows, because the Release that reaches 0 destroys the object; o must not be used
  // after that.
  auto* o = new Counted(&deaths);
  EXPECT_EQ(o->Count(), 0);
  EXPECT_EQ(o->AddRef(), 1);
  EXPECT_EQ(o->AddRef(), 2);
  EXPECT_EQ(o->Release(), 1);
  EXPECT_EQ(deaths.load(), 0);
  EXPECT_EQ(o->Release(), 0);
  EXPECT_EQ(deaths.load(), 1);
}

TEST(RefObject, ReleasedFromTwoThreadsIsDestroyedExactlyOnce) {
  for (int i = 0; i < 300; ++i) {
    std::atomic<int> deaths{0};
    auto* o = new Counted(&deaths);
    o->AddRef();
    o->AddRef();
    // A start gate: each thread spins until both have arrived, so the two Release calls fall as
    // close together as possible. The 300 rounds give a race more chances to show.
    std::atomic<int> go{0};
    int a = -1, b = -1;
    std::thread t1([&] {
      go.fetch_add(1);
      while (go.load() < 2) {
      }
      a = o->Release();
    });
    std::thread t2([&] {
      go.fetch_add(1);
      while (go.load() < 2) {
      }
      b = o->Release();
    });
    t1.join();
    t2.join();
    ASSERT_EQ(deaths.load(), 1);
    ASSERT_EQ(a + b, 1) << a << " " << b;  // one saw 1, the other destroyed
  }
}

// A worker that runs until released (or, as a safety net, for ten seconds,
// so a wait that should not wait fails instead of hanging).
class Worker : public Thread {
 public:
  // Joining has to happen here, before the members that Run reads are destroyed. Release comes
  // first, or the join would sit out the full loop in Run.
  ~Worker() override {
    Release();
    Join();
  }
  int Run() override {
    runs.fetch_add(1);
    for (int i = 0; i < 10000 && !released.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (ends) ends->fetch_add(1);
    return 0;
  }
  void Release() { released = true; }
  std::atomic<bool> released{false};
  std::atomic<int> runs{0};
  std::atomic<int>* ends = nullptr;
};

int64_t Ms(int32_t seconds, int32_t micros) {
  const int32_t pair[2] = {seconds, micros};
  return Thread::TimeoutMs(pair);
}

TEST(Thread, JoinWithoutStartAnswersAtOnce) {
  Worker w;
  EXPECT_EQ(w.Join(), 0);
  EXPECT_EQ(w.WaitFor(0), 0);
  EXPECT_FALSE(w.Running());
  EXPECT_EQ(w.runs.load(), 0);
}

TEST(Thread, WaitForWhileRunningAndAfterTheEnd) {
  Worker w;
  ASSERT_EQ(w.Start(), 0);
  EXPECT_TRUE(w.Running());
  EXPECT_EQ(w.WaitFor(Ms(0, 0)), -1);      // {0, 0}: no wait
  EXPECT_EQ(w.WaitFor(Ms(0, 20000)), -1);  // a short time-out
  EXPECT_EQ(w.WaitFor(Ms(-1, 0)), -1);     // negative: no wait, not an endless one
  EXPECT_EQ(w.WaitFor(Ms(0, -1500000)), -1);
  EXPECT_EQ(w.WaitFor(Ms(INT32_MIN, INT32_MIN)), -1);
  EXPECT_FALSE(w.released.load());  // none of those waited out the worker
  // Must precede the wait without limit below, which would otherwise last until the worker's own
  // loop runs out.
  w.Release();
  EXPECT_EQ(w.WaitFor(Thread::TimeoutMs(nullptr)), 0);
  EXPECT_EQ(w.WaitFor(Ms(0, 0)), 0);  // ended: {0, 0} answers 0
  EXPECT_TRUE(w.Running());           // waiting does not join
  EXPECT_EQ(w.Join(), 0);
  EXPECT_FALSE(w.Running());
  EXPECT_EQ(w.runs.load(), 1);
}

TEST(Thread, StartAgainJoinsTheEarlierThreadFirst) {
  Worker w;
  // The flag is never cleared, so all five runs skip the sleep loop. A count of 5 shows that no
  // run was dropped or still pending after the final Join.
  w.Release();  // each run ends at once
  for (int i = 0; i < 5; ++i) ASSERT_EQ(w.Start(), 0);
  EXPECT_EQ(w.Join(), 0);
  EXPECT_EQ(w.runs.load(), 5);
}

TEST(Thread, JoinOnOneThreadWhileOthersWait) {
  for (int i = 0; i < 30; ++i) {
    Worker w;
    ASSERT_EQ(w.Start(), 0);
    std::atomic<int> ended{0};
    std::vector<std::thread> waiters;
    for (int k = 0; k < 3; ++k)
      waiters.emplace_back([&] {
        if (w.WaitFor(Thread::TimeoutMs(nullptr)) == 0) ended.fetch_add(1);
      });
    w.Release();
    EXPECT_EQ(w.Join(), 0);
    // The waiters use w by reference, so they must finish before it goes out of scope at the end
    // of the round.
    for (auto& t : waiters) t.join();
    // A waiter that came after the Join finds no thread, which also counts
    // as ended.
    EXPECT_EQ(ended.load(), 3);
  }
}

TEST(Thread, DestructionJoinsARunningThread) {
  std::atomic<int> ended{0};
  {
    Worker w;
    // Set before Start, because Run reads this plain pointer on the worker thread.
    w.ends = &ended;
    ASSERT_EQ(w.Start(), 0);
  }  // ~Worker releases and joins
  EXPECT_EQ(ended.load(), 1);
}

struct TimeoutCase {
  int32_t seconds, micros;
  int64_t ms;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in test
// output.
void PrintTo(const TimeoutCase& c, std::ostream* os) { *os << "{" << c.seconds << ", " << c.micros << "}"; }

class TimeoutMs : public testing::TestWithParam<TimeoutCase> {};

TEST_P(TimeoutMs, SixtyFourBitMathNegativeMeansNoWaitLargeIsClamped) {
  const TimeoutCase& c = GetParam();
  const int64_t ms = Ms(c.seconds, c.micros);
  EXPECT_EQ(ms, c.ms);
}

// The braced int64_t makes the product 64-bit: 2147483647 * 1000 = 2147483647000. With INT32_MAX
// microseconds as well, the sum would be 2147483 higher, so that case must come back cut to this
// value.
constexpr int64_t kClamp = int64_t{INT32_MAX} * 1000;
// Microseconds are divided by 1000 toward zero, then added: {0, 999} gives 0 and {1, -2000000}
// gives 1000 - 2000 = -1000. The pair {2147483, 647000} lands exactly on INT32_MAX. The lowest
// pair expects its full negative sum, so only the upper end is clamped.
INSTANTIATE_TEST_SUITE_P(
    Pairs, TimeoutMs,
    testing::Values(TimeoutCase{0, 0, 0}, TimeoutCase{1, 500000, 1500}, TimeoutCase{0, 999, 0},
                    TimeoutCase{0, 20000, 20}, TimeoutCase{-1, 0, -1000}, TimeoutCase{1, -2000000, -1000},
                    TimeoutCase{3000000, 0, 3000000000},  // past 32 bits
                    TimeoutCase{2147483, 647000, 2147483647}, TimeoutCase{INT32_MAX, 0, kClamp},
                    TimeoutCase{INT32_MAX, INT32_MAX, kClamp},
                    TimeoutCase{INT32_MIN, INT32_MIN, int64_t{INT32_MIN} * 1000 + INT32_MIN / 1000}));

// INT64_MAX lies far above kClamp, so even the largest pair stays distinct from no limit.
TEST(TimeoutMs, NullMeansNoLimit) { EXPECT_EQ(Thread::TimeoutMs(nullptr), INT64_MAX); }

}  // namespace
