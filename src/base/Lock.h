// A recursive mutual-exclusion lock: the thread that holds it may take it
// again and must leave it as often as it entered.
#pragma once

#include <atomic>
#include <cstdint>

namespace fsx {

class Lock {
 public:
  Lock();
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  int Enter();  // blocks until held; 0
  int Leave();  // 0
  // Whether the last operation was Enter (not a count).
  bool Held() const { return m_held.load(std::memory_order_relaxed); }

 private:
  // Storage for the OS lock (pthread_mutex_t or CRITICAL_SECTION), sized for
  // the largest of them.
  alignas(8) unsigned char m_os[64];
  std::atomic<bool> m_held{false};
};

}  // namespace fsx
