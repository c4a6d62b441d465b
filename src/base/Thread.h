// Base of the one worker thread the library starts (the index build). A
// derived class supplies Run and must make it return before it is destroyed.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/Lock.h"

namespace fsx {

struct OsThread;  // the platform's thread and its end signal

class Thread {
 public:
  Thread() = default;
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  virtual int Run() = 0;

  // Starts Run on a new thread: 0, or -1 when no thread could be created. A
  // thread from an earlier Start is joined and released first, so no started
  // thread is ever lost.
  int Start();
  // Waits without limit for the thread; 0, also when none was started.
  int Join();
  // Waits at most timeoutMs milliseconds (negative: no wait at all; the
  // caller passes INT64_MAX for no limit): 0 when the thread has ended (or
  // none exists), -1 otherwise.
  int WaitFor(int64_t timeoutMs);
  // Whether a started thread has not been joined.
  bool Running() const { return !m_stopped.load(std::memory_order_acquire); }
  bool HasThread() const;

  // Milliseconds of a {seconds, microseconds} time-out, computed in 64 bits;
  // null means no limit (INT64_MAX). Very large values are clamped.
  static int64_t TimeoutMs(const int32_t* secondsAndMicros);

 private:
  // The OS thread with a count of its users: the owner's reference lasts
  // until Join, and each WaitFor in progress holds one, so a Join on one
  // host thread never frees the thread object under a WaitFor on another.
  struct Shared {
    OsThread* os;
    std::atomic<int> refs;
  };
  static void Entry(void* self);
  static void Drop(Shared* s);
  Shared* m_thread = nullptr;
  std::atomic<bool> m_stopped{true};
  mutable Lock m_threadLock;  // guards m_thread between Start, Join and WaitFor
};

}  // namespace fsx
