// The few operating-system services the library needs, one unit per OS
// (PlatformPosix.cpp, PlatformWin32.cpp). Nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fsx {

struct OsThread;

namespace os {

// Threads. ThreadStart answers null when no thread could be created.
OsThread* ThreadStart(void (*entry)(void*), void* arg);
void ThreadJoin(OsThread* t);              // waits without limit
bool ThreadWait(OsThread* t, int64_t ms);  // true when the thread has ended
void ThreadFree(OsThread* t);              // after ThreadJoin

// Files. Only regular files are files here: a directory, a FIFO, a device
// or a socket is refused at once, without being opened for reading (so a
// FIFO without a writer never blocks a caller).
//
// Whether a regular file of that name exists.
bool FileExists(const char* name);

// Test seam: called before every read the library makes from a file, with
// the offset and the number of bytes that read asks for; answers how many of
// them it may return at most (n, or fewer to cut the read into pieces: the
// read goes on with the rest, as after a short read of the system). A hook
// may change the file meanwhile (shorten, grow or replace it) to show what a
// host meets when a recorder does so. Null removes it. The exports never set
// it; the hook is called on whichever thread reads (an index build reads on
// its worker).
using ReadHook = size_t (*)(uint64_t offset, size_t n);
void SetReadHook(ReadHook hook);

// A read-only regular file with 64-bit positions. Reads go to the system at
// once (nothing is buffered here), so what a read answers is the file as it
// is at that moment. The file stays the one opened when its name is given to
// another file (renamed over) or removed; other processes may go on writing,
// truncating, renaming and deleting it while it is open (on Windows it is
// opened with every share mode).
class File {
 public:
  File() = default;
  ~File() { Close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // False for a null name, a missing file, one that cannot be opened, and
  // anything that is not a regular file.
  bool Open(const char* name);
  void Close();
  bool IsOpen() const { return m_os != kClosed; }
  // Reads up to n bytes at the current position and moves past them; fewer
  // only at the end of the file or after a read error (Error() then tells).
  size_t Read(void* dst, size_t n);
  // The same at offset.
  size_t ReadAt(uint64_t offset, void* dst, size_t n);
  bool Seek(uint64_t offset);
  uint64_t Tell() const { return m_pos; }
  // The file's size now (it may have changed since it was opened), or
  // UINT64_MAX when it cannot be told.
  uint64_t Size() const;
  // Whether a read failed since the file was opened.
  bool Error() const { return m_error; }

 private:
  static constexpr intptr_t kClosed = -1;
  // One read of the system at offset: the bytes read (0 at the end of the
  // file), or -1 on an error.
  int64_t ReadOnce(uint64_t offset, void* dst, size_t n);

  intptr_t m_os = kClosed;  // descriptor or handle, per OS
  uint64_t m_pos = 0;
  bool m_error = false;
};

// The machine's physical memory in bytes (0 when it cannot be told).
uint64_t PhysicalMemory();
// Asks the system to back [p, p + n) with large pages where it can (fewer
// page faults when a large buffer is first written); a hint, nothing more.
void AdviseLargePages(void* p, size_t n);
// The alignment that gives AdviseLargePages whole large pages.
inline constexpr size_t kLargePage = size_t{2} << 20;

// Calendar fields: full year, month 1 to 12. Values out of their range are
// normalised by MakeTime as the C library's conversion does.
struct DateFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Local date fields to seconds since 1970. dst: -1 lets the platform decide
// daylight saving, 0 reads the fields as standard time. False on failure.
bool MakeTime(const DateFields& f, int dst, int64_t* out);
// Seconds since 1970 to local or UTC date fields (*dst, when given: whether
// daylight saving time is in effect then). False on failure.
bool LocalTime(int64_t t, DateFields* out, bool* dst = nullptr);
bool UtcTime(int64_t t, DateFields* out);

// Milliseconds of a steady clock, for progress and time-outs.
int64_t SteadyMs();

}  // namespace os
}  // namespace fsx
