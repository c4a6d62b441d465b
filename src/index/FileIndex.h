// The index of one file handle's file: the positions, lengths, frame numbers
// and date-times of its key frames (or of all its frames), built on a worker
// thread by the builder that the file's first bytes choose.
//
// States: idle (no probe file) -> building (probe file open, worker running
// and holding the index lock) -> built (worker ended) -> collected (a
// completed wait closed the probe file and released the worker). Open in
// building or built for the same file answers at once; Open in idle or
// collected starts a complete new build.
//
// Locks: m_state guards the state (probe file, name, worker start and
// collection) and is never held by the worker while it builds; the
// re-entrant index lock guards entries, MediaInfo and the builder choice and
// is held by the worker for a whole build. Order: m_state before the index
// lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/Lock.h"
#include "base/Platform.h"
#include "base/RefObject.h"
#include "base/Thread.h"
#include "index/IndexEntry.h"
#include "index/IndexInfo.h"
#include "index/JxmfIndexBuilder.h"
#include "index/JxnkIndexBuilder.h"
#include "index/MediaInfo.h"
#include "index/NullIndexBuilder.h"
#include "index/StartCodeIndexBuilder.h"
#include "index/Type5IndexBuilder.h"
#include "stream/Formats.h"

namespace fsx {

class FileIndex : public RefObject, public Thread {
 public:
  // The head read to choose a builder, and the smallest scan buffer tried
  // when memory is short.
  static constexpr size_t kScanBytes = 2 * 1024 * 1024;
  static constexpr size_t kLeastScanBytes = 2 * 1024;

  FileIndex();
  // Stops a running build, joins the worker, then frees everything.
  ~FileIndex() override;

  // 1 when a build of this file is under way (or has ended without a
  // completed wait); 0 when the file cannot be opened or read, or its worker
  // cannot start.
  int Open(const char* fileName, int32_t indexMode);
  int Run() override;
  // Waits for the build (timeoutMs < 0: no wait, INT64_MAX: no limit) and
  // collects it: 0 (info filled when given), -15 at the time-out (the build
  // goes on), -12 when the last Open could not start its worker or the
  // build ran out of memory (it then left no entries).
  int WaitTimed(int64_t timeoutMs, IndexInfo* info = nullptr);
  // The same without limit.
  int Wait(IndexInfo* info = nullptr) { return WaitTimed(INT64_MAX, info); }
  // Entries of the last finished build.
  uint32_t EntryCount() const { return m_count.load(std::memory_order_acquire); }
  bool IsReady() const { return m_ready.load(std::memory_order_acquire); }
  // 0 and a copy; -13 for a missing destination or a position not below the
  // entry count.
  int GetEntry(uint32_t position, IndexEntry* out);
  // 1 when filled; 0 when info is missing or no probe file is open.
  int GetInfo(IndexInfo* info);
  // The entry around a play time in milliseconds (kind 1) or a frame number
  // (kind 2): out receives offset, length, frame number and the entry's
  // milliseconds after the first date-time; rate its IFrameRate. 1 when
  // found (also for any other kind, writing nothing), 0 when not or not ready.
  int Locate(uint32_t value, int kind, uint32_t out[4], int32_t* rate);
  // Drops every entry and clears the ready flag; 1.
  int Clear();
  static uint32_t SecondsBetween(uint32_t a, uint32_t b);

  // For tests and summaries: the builder chosen by the last Open and where
  // its walk starts.
  const IndexBuilder* CurrentBuilder() const { return m_builder; }
  uint64_t StartOffset() const { return m_info.startOffset; }
  const JxmfIndexBuilder& Jxmf() const { return m_jxmf; }
  const NullIndexBuilder& Null() const { return m_null; }
  const StartCodeIndexBuilder& StartCode() const { return m_startCode; }
  const Type5IndexBuilder& Type5() const { return m_type5; }
  const JxnkIndexBuilder& Jxnk() const { return m_jxnk; }

 protected:
  // Starts the worker (Thread::Start): 0 or -1. A seam for tests.
  virtual int StartWorker() { return Start(); }

 private:
  // Chooses the builder from the head of the probe file; false when no scan
  // buffer could be had. Under both locks.
  bool Choose();
  void DropEntries();
  // Drops the entries of frames that end past 'end' (the file's size now,
  // when it shrank since the build measured it).
  void DropEntriesPast(uint64_t end);
  bool BuildDone() const { return !m_building.load(std::memory_order_acquire); }
  // The builder of an index kind of the format table (null for None).
  IndexBuilder* BuilderOf(IndexKind kind);

  StartCodeIndexBuilder m_startCode;
  Type5IndexBuilder m_type5;
  NullIndexBuilder m_null;
  JxmfIndexBuilder m_jxmf;
  JxnkIndexBuilder m_jxnk;  // JXNK files: chosen by their magic
  IndexBuilder* m_builder = &m_startCode;

  std::mutex m_state;
  std::condition_variable m_ended;      // signalled when a build ends
  std::atomic<bool> m_building{false};  // changed under m_state
  bool m_startFailed = false;           // under m_state
  bool m_starved = false;               // under m_state: the last build ran out of memory
  // Under m_state; while a build runs only its worker reads through it.
  os::File m_probe;
  std::atomic<bool> m_probeOpen{false};  // mirrors m_probe.IsOpen() for readers without m_state
  std::string m_fileName;
  uint64_t m_buildSize = 0;  // the file's size when Open opened it
  uint64_t m_builtSize = 0;  // under the index lock: the size the entries were checked against
  int32_t m_indexMode = 0;

  Lock m_indexLock;
  std::atomic<bool> m_ready{false};
  std::atomic<uint32_t> m_count{0};
  std::vector<IndexEntry> m_entries;  // under the index lock
  MediaInfo m_info;                   // under the index lock
};

}  // namespace fsx
