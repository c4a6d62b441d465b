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

// Files.
bool FileExists(const char* name);

// A read-only binary file with 64-bit positions.
class File {
 public:
  File() = default;
  ~File() { Close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool Open(const char* name, bool unbuffered = false);
  void Close();
  bool IsOpen() const { return m_f != nullptr; }
  // Reads up to n bytes at the current position; answers the count read.
  size_t Read(void* dst, size_t n);
  // Reads up to n bytes at offset (seek + read); answers the count read.
  size_t ReadAt(uint64_t offset, void* dst, size_t n);
  bool Seek(uint64_t offset);
  uint64_t Tell();
  // The file's size, or UINT64_MAX when it cannot be told.
  uint64_t Size();
  bool Error() const;

 private:
  void* m_f = nullptr;  // FILE*
};

// A read-only mapping of a whole file.
class FileMapping {
 public:
  FileMapping() = default;
  ~FileMapping() { Unmap(); }
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  // 0; -13 when the file cannot be opened; -12 when it cannot be mapped
  // (an empty file cannot be mapped).
  int Map(const char* name);
  void Unmap();
  const uint8_t* Data() const { return m_data; }
  uint64_t Size() const { return m_size; }

 private:
  const uint8_t* m_data = nullptr;
  uint64_t m_size = 0;
  intptr_t m_os[2] = {-1, 0};  // descriptor or handles, per OS
};

// Calendar fields: full year, month 1 to 12. Values out of their range are
// normalised by MakeTime as the C library's conversion does.
struct DateFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Local date fields to seconds since 1970. dst: -1 lets the platform decide
// daylight saving, 0 reads the fields as standard time. False on failure.
bool MakeTime(const DateFields& f, int dst, int64_t* out);
// Seconds since 1970 to local or UTC date fields. False on failure.
bool LocalTime(int64_t t, DateFields* out);
bool UtcTime(int64_t t, DateFields* out);

// Milliseconds of a steady clock, for progress and time-outs.
int64_t SteadyMs();

}  // namespace os
}  // namespace fsx
