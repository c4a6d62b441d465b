// Scoped holder of a Lock: takes it when created, releases it when destroyed.
#pragma once

#include "base/Lock.h"

namespace fsx {

class AutoLock {
 public:
  explicit AutoLock(Lock& lock) : m_lock(lock) { m_lock.Enter(); }
  ~AutoLock() { m_lock.Leave(); }
  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;

 private:
  Lock& m_lock;
};

}  // namespace fsx
