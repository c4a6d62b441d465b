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
  m_held.store(false, std::memory_order_relaxed);
  LeaveCriticalSection(Section(m_os));
  return 0;
}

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
  t->entry = entry;
  t->arg = arg;
  t->thread = CreateThread(nullptr, 0, &ThreadMain, t, 0, nullptr);
  if (!t->thread) {
    delete t;
    return nullptr;
  }
  return t;
}

void ThreadJoin(OsThread* t) {
  if (t && t->thread) WaitForSingleObject(t->thread, INFINITE);
}

bool ThreadWait(OsThread* t, int64_t ms) {
  if (!t || !t->thread) return true;
  if (ms < 0) ms = 0;
  // Waits longer than a DWORD can hold are made of several.
  for (;;) {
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
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool File::Seek(uint64_t offset) {
  if (!m_f || offset > static_cast<uint64_t>(INT64_MAX)) return false;
  return _fseeki64(static_cast<FILE*>(m_f), static_cast<__int64>(offset), SEEK_SET) == 0;
}

uint64_t File::Tell() {
  if (!m_f) return 0;
  __int64 p = _ftelli64(static_cast<FILE*>(m_f));
  return p < 0 ? 0 : static_cast<uint64_t>(p);
}

uint64_t File::Size() {
  if (!m_f) return UINT64_MAX;
  FILE* f = static_cast<FILE*>(m_f);
  __int64 here = _ftelli64(f);
  if (here < 0 || _fseeki64(f, 0, SEEK_END) != 0) return UINT64_MAX;
  __int64 end = _ftelli64(f);
  _fseeki64(f, here, SEEK_SET);
  return end < 0 ? UINT64_MAX : static_cast<uint64_t>(end);
}

int FileMapping::Map(const char* name) {
  Unmap();
  if (!name) return -13;
  HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return -13;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0 ||
      static_cast<uint64_t>(size.QuadPart) > static_cast<uint64_t>(SIZE_MAX)) {
    CloseHandle(file);
    return -12;
  }
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) {
    CloseHandle(file);
    return -12;
  }
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  if (!view) {
    CloseHandle(mapping);
    CloseHandle(file);
    return -12;
  }
  m_data = static_cast<const uint8_t*>(view);
  m_size = static_cast<uint64_t>(size.QuadPart);
  m_os[0] = reinterpret_cast<intptr_t>(file);
  m_os[1] = reinterpret_cast<intptr_t>(mapping);
  return 0;
}

void FileMapping::Unmap() {
  if (m_data) UnmapViewOfFile(m_data);
  if (m_os[1]) CloseHandle(reinterpret_cast<HANDLE>(m_os[1]));
  if (m_os[0] != -1 && m_os[0] != 0) CloseHandle(reinterpret_cast<HANDLE>(m_os[0]));
  m_data = nullptr;
  m_size = 0;
  m_os[0] = -1;
  m_os[1] = 0;
}

bool MakeTime(const DateFields& f, int dst, int64_t* out) {
  struct tm tm;
  ToTm(f, &tm);
  tm.tm_isdst = dst;
  __time64_t t = _mktime64(&tm);
  if (t == static_cast<__time64_t>(-1)) return false;
  *out = static_cast<int64_t>(t);
  return true;
}

bool LocalTime(int64_t t, DateFields* out) {
  __time64_t tt = static_cast<__time64_t>(t);
  struct tm tm;
  if (_localtime64_s(&tm, &tt) != 0) return false;
  FromTm(tm, out);
  return true;
}

bool UtcTime(int64_t t, DateFields* out) {
  __time64_t tt = static_cast<__time64_t>(t);
  struct tm tm;
  if (_gmtime64_s(&tm, &tt) != 0) return false;
  FromTm(tm, out);
  return true;
}

int64_t SteadyMs() { return static_cast<int64_t>(GetTickCount64()); }

}  // namespace os
}  // namespace fsx
