#include "base/Thread.h"

#include <climits>

#include "base/AutoLock.h"
#include "base/Platform.h"

namespace fsx {

Thread::~Thread() { Join(); }

void Thread::Entry(void* self) { static_cast<Thread*>(self)->Run(); }

int Thread::Start() {
  AutoLock hold(m_threadLock);
  if (m_os) {
    os::ThreadJoin(m_os);
    os::ThreadFree(m_os);
    m_os = nullptr;
  }
  m_os = os::ThreadStart(&Thread::Entry, this);
  m_stopped.store(m_os == nullptr, std::memory_order_release);
  return m_os ? 0 : -1;
}

int Thread::Join() {
  AutoLock hold(m_threadLock);
  if (m_os) {
    os::ThreadJoin(m_os);
    os::ThreadFree(m_os);
    m_os = nullptr;
  }
  m_stopped.store(true, std::memory_order_release);
  return 0;
}

int Thread::WaitFor(int64_t timeoutMs) {
  OsThread* t;
  {
    AutoLock hold(m_threadLock);
    t = m_os;
  }
  if (!t) return 0;
  // The OsThread stays alive: only Start and Join free it, and both run on
  // the owner's side, which is the side calling WaitFor.
  return os::ThreadWait(t, timeoutMs) ? 0 : -1;
}

bool Thread::HasThread() const { return m_os != nullptr; }

int64_t Thread::TimeoutMs(const int32_t* t) {
  if (!t) return INT64_MAX;
  int64_t ms = int64_t{t[0]} * 1000 + int64_t{t[1]} / 1000;
  const int64_t kMax = int64_t{INT32_MAX} * 1000;
  return ms > kMax ? kMax : ms;
}

}  // namespace fsx
