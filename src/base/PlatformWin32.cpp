// Win32 unit of the platform layer.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "base/Lock.h"
#include "base/Platform.h"
#include "base/TmFields.h"

namespace fsx {

// The critical section is built in place in the lock's own bytes, so a platform where it needs
// more than 64 must fail to build.
static_assert(sizeof(CRITICAL_SECTION) <= 64, "Lock storage too small");

static CRITICAL_SECTION* Section(unsigned char* storage) { return reinterpret_cast<CRITICAL_SECTION*>(storage); }

Lock::Lock() { InitializeCriticalSection(new (m_os) CRITICAL_SECTION); }

Lock::~Lock() {
  if (m_held.load(std::memory_order_relaxed)) Leave();
  DeleteCriticalSection(Section(m_os));
}

int Lock::Enter() {
  EnterCriticalSection(Section(m_os));
  m_held.store(true, std::memory_order_relaxed);
  return 0;
}

int Lock::Leave() {
  // The flag is cleared while the section is still owned. Cleared after the leave, it could
  // overwrite the true that the next owner has just stored.
  m_held.store(false, std::memory_order_relaxed);
  LeaveCriticalSection(Section(m_os));
  return 0;
}

// Carries entry and arg to the new thread, so it must live until that thread is done; ThreadFree
// therefore joins before deleting it.
struct OsThread {
  HANDLE thread = nullptr;
  void (*entry)(void*) = nullptr;
  void* arg = nullptr;
};

namespace os {

static DWORD WINAPI ThreadMain(LPVOID p) {
  auto* t = static_cast<OsThread*>(p);
  t->entry(t->arg);
  return 0;
}

OsThread* ThreadStart(void (*entry)(void*), void* arg) {
  auto* t = new (std::nothrow) OsThread;
  if (!t) return nullptr;
  // Both fields are set before CreateThread, because the new thread may read them at once.
  // ThreadMain does not touch the handle, which may not be stored yet when it runs.
  t->entry = entry;
  t->arg = arg;
  t->thread = CreateThread(nullptr, 0, &ThreadMain, t, 0, nullptr);
  if (!t->thread) {
    delete t;
    return nullptr;
  }
  return t;
}

// A finished thread's handle stays signalled, so joining again, as ThreadFree does after
// Thread::Join, returns immediately.
void ThreadJoin(OsThread* t) {
  if (t && t->thread) WaitForSingleObject(t->thread, INFINITE);
}

bool ThreadWait(OsThread* t, int64_t ms) {
  if (!t || !t->thread) return true;
  if (ms < 0) ms = 0;
  // Waits longer than a DWORD can hold are made of several.
  for (;;) {
    // INT64_MAX alone means no limit. Other waits go in steps of at most 0x7FFFFFFF, which cannot
    // be mistaken for INFINITE: 3000000000 ms becomes 2147483647 and then 852516353. With 0 the
    // state is just polled.
    DWORD step = ms == INT64_MAX ? INFINITE : static_cast<DWORD>(ms > 0x7FFFFFFF ? 0x7FFFFFFF : ms);
    DWORD r = WaitForSingleObject(t->thread, step);
    if (r == WAIT_OBJECT_0) return true;
    if (r != WAIT_TIMEOUT || ms == INT64_MAX) return false;
    ms -= step;
    if (ms <= 0) return false;
  }
}

void ThreadFree(OsThread* t) {
  if (!t) return;
  ThreadJoin(t);
  if (t->thread) CloseHandle(t->thread);
  delete t;
}

bool FileExists(const char* name) {
  if (!name) return false;
  DWORD a = GetFileAttributesA(name);
  return a != INVALID_FILE_ATTRIBUTES && !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

bool File::Open(const char* name) {
  // Closing first means that a failed Open leaves the object closed, not still on its earlier
  // file.
  Close();
  if (!FileExists(name)) return false;
  // Every share mode: a recorder may go on writing the file, truncate it,
  // rename it or delete it while it is read. Only disk files are kept
  // (pipes, consoles and other devices are refused; a directory cannot be
  // opened this way at all).
  HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  // Checked again on the handle itself, since the name may have come to stand for something else
  // after FileExists looked.
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    return false;
  }
  m_os = reinterpret_cast<intptr_t>(h);
  m_pos = 0;
  m_error = false;
  return true;
}

void File::Close() {
  if (IsOpen()) CloseHandle(reinterpret_cast<HANDLE>(m_os));
  m_os = kClosed;
  m_pos = 0;
  m_error = false;
}

int64_t File::ReadOnce(uint64_t offset, void* dst, size_t n) {
  // A positioned read; the handle's own file pointer is not used.
  OVERLAPPED at{};
  // The 64-bit offset is split in two halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (ReadFile(reinterpret_cast<HANDLE>(m_os), dst, static_cast<DWORD>(n), &got, &at)) return got;
  // A positioned read at or past the end fails with this code, so it is answered as 0 bytes; other
  // failures give -1.
  return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

uint64_t File::Size() const {
  LARGE_INTEGER size;
  // Failure is UINT64_MAX because 0 is the valid size of an empty file.
  if (!IsOpen() || !GetFileSizeEx(reinterpret_cast<HANDLE>(m_os), &size) || size.QuadPart < 0) return UINT64_MAX;
  return static_cast<uint64_t>(size.QuadPart);
}

// Large pages need a privilege that hosts seldom hold: no hint on Windows.
void AdviseLargePages(void*, size_t) {}

uint64_t PhysicalMemory() {
  MEMORYSTATUSEX m;
  // The call fails unless the structure's size is filled in beforehand.
  m.dwLength = sizeof m;
  return GlobalMemoryStatusEx(&m) ? static_cast<uint64_t>(m.ullTotalPhys) : 0;
}

bool MakeTime(const DateFields& f, int dst, int64_t* out) {
  struct tm tm;
  ToTm(f, &tm);
  tm.tm_isdst = dst;
  __time64_t t = _mktime64(&tm);
  // -1 is the runtime's failure value; *out is then left untouched.
  if (t == static_cast<__time64_t>(-1)) return false;
  *out = static_cast<int64_t>(t);
  return true;
}

bool LocalTime(int64_t t, DateFields* out, bool* dst) {
  __time64_t tt = static_cast<__time64_t>(t);
  struct tm tm;
  if (_localtime64_s(&tm, &tt) != 0) return false;
  FromTm(tm, out);
  // A negative tm_isdst means unknown and counts as no daylight saving time.
  if (dst) *dst = tm.tm_isdst > 0;
  return true;
}

bool UtcTime(int64_t t, DateFields* out) {
  __time64_t tt = static_cast<__time64_t>(t);
  struct tm tm;
  if (_gmtime64_s(&tm, &tt) != 0) return false;
  FromTm(tm, out);
  return true;
}

// Counts from system start, so clock changes do not disturb it; only differences between two
// readings are meaningful.
int64_t SteadyMs() { return static_cast<int64_t>(GetTickCount64()); }

}  // namespace os
}  // namespace fsx
