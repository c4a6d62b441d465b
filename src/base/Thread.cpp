#include "base/Thread.h"

#include <climits>
#include <new>

#include "base/AutoLock.h"
#include "base/Platform.h"

namespace fsx {

Thread::~Thread() { Join(); }

void Thread::Entry(void* self) { static_cast<Thread*>(self)->Run(); }

// Gives back one reference; the last one releases the OS thread, which has
// been joined by then (only Join and Start give the owner's reference back).
void Thread::Drop(Shared* s) {
  if (s->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  os::ThreadFree(s->os);
  delete s;
}

int Thread::Start() {
  AutoLock hold(m_threadLock);
  if (m_thread) {  // an earlier thread is joined and released first
    os::ThreadJoin(m_thread->os);
    Drop(m_thread);
    m_thread = nullptr;
  }
  auto* s = new (std::nothrow) Shared{nullptr, {1}};
  if (s) {
    s->os = os::ThreadStart(&Thread::Entry, this);
    if (!s->os) {
      delete s;
      s = nullptr;
    }
  }
  m_thread = s;
  m_stopped.store(s == nullptr, std::memory_order_release);
  return s ? 0 : -1;
}

int Thread::Join() {
  AutoLock hold(m_threadLock);
  if (m_thread) {
    os::ThreadJoin(m_thread->os);
    Drop(m_thread);
    m_thread = nullptr;
  }
  m_stopped.store(true, std::memory_order_release);
  return 0;
}

int Thread::WaitFor(int64_t timeoutMs) {
  Shared* s;
  {
    AutoLock hold(m_threadLock);
    s = m_thread;
    if (!s) return 0;
    s->refs.fetch_add(1, std::memory_order_relaxed);
  }
  const bool ended = os::ThreadWait(s->os, timeoutMs);
  Drop(s);
  return ended ? 0 : -1;
}

bool Thread::HasThread() const {
  AutoLock hold(m_threadLock);
  return m_thread != nullptr;
}

int64_t Thread::TimeoutMs(const int32_t* t) {
  if (!t) return INT64_MAX;
  const int64_t ms = int64_t{t[0]} * 1000 + int64_t{t[1]} / 1000;
  const int64_t kMax = int64_t{INT32_MAX} * 1000;  // about 68 years
  return ms > kMax ? kMax : ms;
}

}  // namespace fsx
