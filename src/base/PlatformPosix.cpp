// POSIX unit of the platform layer.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/Lock.h"
#include "base/Platform.h"
#include "base/TmFields.h"

namespace fsx {

static_assert(sizeof(pthread_mutex_t) <= 64, "Lock storage too small");

static pthread_mutex_t* Mutex(unsigned char* storage) { return reinterpret_cast<pthread_mutex_t*>(storage); }

Lock::Lock() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(new (m_os) pthread_mutex_t, &attr);
  pthread_mutexattr_destroy(&attr);
}

Lock::~Lock() {
  if (m_held.load(std::memory_order_relaxed)) Leave();
  pthread_mutex_destroy(Mutex(m_os));
}

int Lock::Enter() {
  pthread_mutex_lock(Mutex(m_os));
  m_held.store(true, std::memory_order_relaxed);
  return 0;
}

int Lock::Leave() {
  m_held.store(false, std::memory_order_relaxed);
  pthread_mutex_unlock(Mutex(m_os));
  return 0;
}

struct OsThread {
  pthread_t thread;
  void (*entry)(void*);
  void* arg;
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t endedCond;  // timed waits measure on the monotonic clock
  bool ended = false;
  bool joined = false;
};

namespace os {

static void* ThreadMain(void* p) {
  auto* t = static_cast<OsThread*>(p);
  t->entry(t->arg);
  pthread_mutex_lock(&t->mutex);
  t->ended = true;
  pthread_cond_broadcast(&t->endedCond);
  pthread_mutex_unlock(&t->mutex);
  return nullptr;
}

OsThread* ThreadStart(void (*entry)(void*), void* arg) {
  auto* t = new (std::nothrow) OsThread;
  if (!t) return nullptr;
  t->entry = entry;
  t->arg = arg;
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  const bool condReady = pthread_cond_init(&t->endedCond, &attr) == 0;
  pthread_condattr_destroy(&attr);
  if (!condReady) {
    delete t;
    return nullptr;
  }
  if (pthread_create(&t->thread, nullptr, &ThreadMain, t) != 0) {
    pthread_cond_destroy(&t->endedCond);
    delete t;
    return nullptr;
  }
  return t;
}

void ThreadJoin(OsThread* t) {
  if (!t || t->joined) return;
  pthread_join(t->thread, nullptr);
  t->joined = true;
}

bool ThreadWait(OsThread* t, int64_t ms) {
  if (!t) return true;
  pthread_mutex_lock(&t->mutex);
  if (!t->ended && ms > 0) {
    // Waits beyond a century are waits without limit (and cannot overflow
    // the deadline below).
    if (ms >= int64_t{100} * 365 * 24 * 3600 * 1000) {
      while (!t->ended) pthread_cond_wait(&t->endedCond, &t->mutex);
    } else {
      struct timespec until;
      clock_gettime(CLOCK_MONOTONIC, &until);
      until.tv_sec += static_cast<time_t>(ms / 1000);
      until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
      if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
      }
      while (!t->ended) {
        if (pthread_cond_timedwait(&t->endedCond, &t->mutex, &until) != 0) break;  // time-out or failure
      }
    }
  }
  bool ended = t->ended;
  pthread_mutex_unlock(&t->mutex);
  return ended;
}

void ThreadFree(OsThread* t) {
  if (!t) return;
  ThreadJoin(t);
  pthread_mutex_destroy(&t->mutex);
  pthread_cond_destroy(&t->endedCond);
  delete t;
}

bool FileExists(const char* name) {
  struct stat st;
  return name && stat(name, &st) == 0 && S_ISREG(st.st_mode);
}

bool File::Open(const char* name) {
  Close();
  // The name is looked at first, so that nothing but a regular file is even
  // opened (opening a device may act on it). The open does not wait for a
  // writer should the name meanwhile lead to a FIFO, and the descriptor is
  // checked again: it is what is read.
  if (!FileExists(name)) return false;
  int fd;
  do {
    fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // Reads of the regular file block as reads of files do.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  m_os = fd;
  m_pos = 0;
  m_error = false;
  return true;
}

void File::Close() {
  if (IsOpen()) ::close(static_cast<int>(m_os));
  m_os = kClosed;
  m_pos = 0;
  m_error = false;
}

int64_t File::ReadOnce(uint64_t offset, void* dst, size_t n) {
  for (;;) {
    const ssize_t got = ::pread(static_cast<int>(m_os), dst, n, static_cast<off_t>(offset));
    if (got >= 0) return got;
    if (errno != EINTR) return -1;
  }
}

uint64_t File::Size() const {
  struct stat st;
  if (!IsOpen() || fstat(static_cast<int>(m_os), &st) != 0 || st.st_size < 0) return UINT64_MAX;
  return static_cast<uint64_t>(st.st_size);
}

void AdviseLargePages(void* p, size_t n) {
#ifdef MADV_HUGEPAGE
  // Only whole large pages inside the buffer.
  const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + kLargePage - 1) & ~(uintptr_t{kLargePage} - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + n) & ~(uintptr_t{kLargePage} - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)p;
  (void)n;
#endif
}

uint64_t PhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
}

namespace {
// The C library serialises its calendar conversions with a lock of its own
// that thread checkers do not see (and with TZ unset, glibc's mktime looks
// at the time-zone file again under it on every call). This lock makes the
// serialisation visible; the demuxers convert through LocalTimeCache, which
// asks about once per hour of stream time, so it is seldom taken.
pthread_mutex_t g_calendar = PTHREAD_MUTEX_INITIALIZER;
struct CalendarHold {
  CalendarHold() { pthread_mutex_lock(&g_calendar); }
  ~CalendarHold() { pthread_mutex_unlock(&g_calendar); }
};
}  // namespace

bool MakeTime(const DateFields& f, int dst, int64_t* out) {
  struct tm tm;
  ToTm(f, &tm);
  tm.tm_isdst = dst;
  CalendarHold hold;
  errno = 0;
  time_t t = mktime(&tm);
  if (t == static_cast<time_t>(-1) && errno != 0) return false;
  *out = static_cast<int64_t>(t);
  return true;
}

bool LocalTime(int64_t t, DateFields* out, bool* dst) {
  time_t tt = static_cast<time_t>(t);
  if (static_cast<int64_t>(tt) != t) return false;
  struct tm tm;
  {
    CalendarHold hold;
    if (!localtime_r(&tt, &tm)) return false;
  }
  FromTm(tm, out);
  if (dst) *dst = tm.tm_isdst > 0;
  return true;
}

bool UtcTime(int64_t t, DateFields* out) {
  time_t tt = static_cast<time_t>(t);
  if (static_cast<int64_t>(tt) != t) return false;
  struct tm tm;
  {
    CalendarHold hold;
    if (!gmtime_r(&tt, &tm)) return false;
  }
  FromTm(tm, out);
  return true;
}

int64_t SteadyMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace os
}  // namespace fsx
