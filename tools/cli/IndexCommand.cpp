/*
 * Has the library build the index of a recording, copies the records out and prints them as a
 * table or JSON with a summary. With several paths or a folder, the same BuildIndex runs as a job
 * for each file and only its summary line, or its JSON, is handed to ArchiveRun. Errors leave
 * BuildIndex as Failure.
 */
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "ArchiveRun.h"
#include "Cli.h"
#include "Commands.h"
#include "Progress.h"
#include "framesift.h"

namespace cli {

namespace {

// Frees the library handle on every way out of BuildIndex, including the throws. A copy would
// destroy the handle twice, so it must stay a local that is not copied.
struct Handle {
  FSX_HANDLE h = nullptr;
  ~Handle() {
    if (h) FSX_Destroy(h);
  }
};

struct Index {
  std::vector<FSX_IndexRecord> entries;
  uint64_t bytes = 0;
  std::string first, last;  // times of the first and last entries
};

// Returns records that are copies, so the Index stays usable after the handle is destroyed at the
// end of the function.
Index BuildIndex(const std::string& path, bool all) {
  NeedFile(path, "index");
  Handle file;
  if (FSX_CreateFile(path.c_str(), &file.h) != 0) throw Failure(kExitInput, path + ": cannot open");
  // The build runs on the library's worker; wait in short steps so that the
  // progress line can turn.
  Progress progress("indexing " + path, 0);
  FSX_Timeout step{0, 200000};
  int count = FSX_CreateFileIndexEx(file.h, &step, all ? 1 : 0);
  // A timeout is not a failure: the same call with the same mode is repeated until it gives a
  // count or another error.
  while (count == FSX_ETIMEOUT) {
    progress.Update(0);
    count = FSX_CreateFileIndexEx(file.h, &step, all ? 1 : 0);
  }
  // Ends the progress line before any error is thrown, so that the message does not land on it.
  progress.Finish();
  if (count == FSX_EMAP) throw Failure(kExitInput, path + ": the index could not be opened");
  if (count < 0) throw Failure(kExitInput, path + ": indexing failed (" + std::to_string(count) + ")");

  Index index;
  for (uint32_t i = 0; i < static_cast<uint32_t>(count); ++i) {
    FSX_IndexRecord r{};
    // A record that cannot be fetched ends the list early, which is why the summary counts the
    // entries held and not count.
    if (FSX_GetIndexByOffset(file.h, i, &r) != 0) break;
    index.entries.push_back(r);
    index.bytes += r.length;
  }
  if (!index.entries.empty()) {
    // These are the times of the first and last records in index order, not the smallest and
    // largest; either may be empty.
    index.first = UnpackedTime(index.entries.front().dateTime);
    index.last = UnpackedTime(index.entries.back().dateTime);
  }
  return index;
}

nlohmann::ordered_json IndexJson(const std::string& path, bool all, const Index& index) {
  // An empty time becomes null in the JSON.
  auto time = [](const std::string& t) { return t.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(t); };
  nlohmann::ordered_json j;
  j["file"] = path;
  j["mode"] = all ? "all" : "key";
  j["entries"] = index.entries.size();
  j["indexed_bytes"] = index.bytes;
  j["first_time"] = time(index.first);
  j["last_time"] = time(index.last);
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const FSX_IndexRecord& r : index.entries)
    list.push_back({{"offset", r.offset}, {"frame_number", r.frameNumber}, {"length", r.length},
                    {"rate", r.IFrameRate}, {"date_time", r.dateTime}, {"time", time(UnpackedTime(r.dateTime))}});
  j["index"] = list;
  return j;
}

// "4 key-frame entries, 10364 bytes, 2019-03-09 09:15:00 .. 2019-03-09 09:15:06"
std::string IndexLine(bool all, const Index& index) {
  size_t n = index.entries.size();
  // The noun is put together from its stem: 1 gives \"entry\", 0 or 4 gives \"entries\".
  std::string line = fmt::format("{} {} entr{}, {} bytes", n, all ? "frame" : "key-frame", n == 1 ? "y" : "ies",
                                 index.bytes);
  if (!index.first.empty()) line += fmt::format(", {} .. {}", index.first, index.last);
  return line;
}

}  // namespace

int RunIndex(const IndexOptions& o) {
  if (FileList::IsArchive(o.files)) {
    // Each call makes its own handle and Index and only reads the shared options, so jobs can run
    // at the same time.
    auto job = [&](const std::string& path) {
      Index index = BuildIndex(path, o.all);
      FileOutcome outcome;
      outcome.line = IndexLine(o.all, index);
      if (o.json) outcome.json = IndexJson(path, o.all, index);  // only --json shows it
      outcome.amount = index.entries.size();
      return outcome;
    };
    return ArchiveRun(FileList(o.files), {o.jobs, o.json, false, "indexing", "indexed", "index entries"}).Run(job);
  }
  const std::string& path = o.files.at(0);
  Index index = BuildIndex(path, o.all);
  if (o.json) {
    fmt::print("{}\n", IndexJson(path, o.all, index).dump(2));
    return kExitClean;
  }
  fmt::print("{:>10}  {:>8}  {:>8}  {:>5}  {}\n", "OFFSET", "NUMBER", "LENGTH", "RATE", "TIME");
  for (const FSX_IndexRecord& r : index.entries) {
    std::string t = UnpackedTime(r.dateTime);
    fmt::print("{:>10}  {:>8}  {:>8}  {:>5}  {}\n", r.offset, r.frameNumber, r.length, r.IFrameRate,
               t.empty() ? "-" : t);
  }
  fmt::print("{}\n", IndexLine(o.all, index));
  return kExitClean;
}

}  // namespace cli
