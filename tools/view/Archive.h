// The files a view shows and what their reads found. Files are named by the
// ids handed out here (their place in the sorted list), never by path, and
// only the files listed at the start are ever opened: a file found under a
// folder must lie inside it (a link that leads out of it is refused), and
// every open checks that the name still leads to the file listed.
//
// Workers read the files -j at a time in the order of the list, as check
// reads them, and the page is filled in from what they found so far. A read
// keeps the recording's summary, its problems (in the spool) and its frame
// table; tables are dropped, least recently used first, when together they
// hold more than the budget, and made again by a read when asked for.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/view/FrameTable.h"
#include "tools/view/ProblemSpool.h"

namespace view {

// What the read of a recording found, kept while the view runs.
struct FileSummary {
  nlohmann::ordered_json info;  // info --json's object, without "file"
  std::string format, title;
  bool wallClock = false;  // its frames carry the recording's date and time
  bool avi = false, programStream = false;
  bool clean = true;
  uint64_t problems = 0, notes = 0, damagedBytes = 0, size = 0, frames = 0, keys = 0;
  // Wall clock: the time of ms 0 of the frame table, as milliseconds of the
  // frames' local date and time counted as if it were UTC (so that it shows
  // as the frames show it).
  int64_t originUtcMs = 0;
  int64_t firstMs = 0, lastMs = 0;  // the frames' span on the table's time line
  // AVI: the bytes before the first frame (the headers the frames need).
  uint64_t headLength = 0;
  std::vector<ProblemRef> problemList;  // as check lists them
};

class Archive {
 public:
  struct Options {
    unsigned jobs = 0;               // files read at a time (0: one per core)
    size_t tableBudget = 40u << 20;  // bytes of frame tables kept
  };
  // Lists the files under paths (files and folders), and starts reading them.
  Archive(const std::vector<std::string>& paths, Options options);
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  size_t Size() const { return m_files.size(); }
  // Rows of the files changed since the page's last look (since: the seq it
  // was given; 0 for all), with the counts of the whole archive.
  nlohmann::ordered_json Rows(uint64_t since) const;
  // The rows of every file (for the report).
  nlohmann::ordered_json Row(size_t id) const;

  enum class State { Waiting, Reading, Done, Failed };
  struct Look {
    State state = State::Waiting;
    double progress = 0;                         // of a read under way
    std::string error;                           // Failed
    std::shared_ptr<const FileSummary> summary;  // once read
    std::shared_ptr<const FrameTable> table;     // once read, unless dropped (then read again)
  };
  // What is known of file id (id < Size()); asks for its table to be made
  // again when it was dropped.
  Look Of(size_t id);
  // The file's name as listed.
  const std::string& Path(size_t id) const;
  // Opens file id for reading (a descriptor to close), after checking that
  // its name still leads to the file listed; -1 with why otherwise.
  int Open(size_t id, std::string* why) const;
  const ProblemSpool& Spool() const { return m_spool; }
  // Bytes of frame tables held.
  size_t TableBytes() const;
  // Waits until every file was read once (tests and benchmarks).
  void WaitAll() const;

 private:
  struct File;
  void Work();
  void Read(size_t id);
  void Trim(size_t keep);
  nlohmann::ordered_json RowOf(const File& f, size_t id) const;

  std::vector<std::unique_ptr<File>> m_files;
  Options m_options;
  ProblemSpool m_spool;
  mutable std::mutex m_lock;
  mutable std::condition_variable m_changed;
  std::deque<size_t> m_queue;
  uint64_t m_seq = 0;  // changes so far
  size_t m_done = 0;   // files read once
  uint64_t m_use = 0;  // the clock of table uses
  bool m_stop = false;
  std::vector<std::thread> m_workers;
};

}  // namespace view
