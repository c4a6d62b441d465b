#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "ArchiveRun.h"
#include "Cli.h"
#include "Commands.h"
#include "Progress.h"
#include "Recording.h"
#include "framesift.h"

namespace cli {

namespace {

struct Handle {
  FSX_HANDLE h = nullptr;
  ~Handle() {
    if (h) FSX_Destroy(h);
  }
};

struct Index {
  std::vector<FSX_IndexRecord> entries;
  // The FrameNumber of the frame record that begins at each entry's offset,
  // as frames shows it (the index counts its own way); -1 where none does.
  std::vector<int64_t> numbers;
  uint64_t bytes = 0;
  std::string first, last;  // times of the first and last entries
};

// The record numbers of the frames at the entries' offsets, read as frames
// reads the file.
void NumberEntries(const std::string& path, Index& index) {
  index.numbers.assign(index.entries.size(), -1);
  std::vector<std::pair<uint32_t, size_t>> at;  // offset, entry
  for (size_t i = 0; i < index.entries.size(); ++i) at.emplace_back(index.entries[i].offset, i);
  std::sort(at.begin(), at.end());
  Recording recording(path);
  recording.Read([&](const Frame& frame) {
    if (!frame.exact || frame.info.MediaType == FSX_MEDIA_DAMAGED || frame.offset > UINT32_MAX) return;
    auto it = std::lower_bound(at.begin(), at.end(), std::make_pair(static_cast<uint32_t>(frame.offset), size_t{0}));
    for (; it != at.end() && it->first == frame.offset; ++it)
      if (index.numbers[it->second] < 0) index.numbers[it->second] = frame.info.FrameNumber;
  });
}

Index BuildIndex(const std::string& path, bool all) {
  NeedFile(path, "index");
  Handle file;
  if (FSX_CreateFile(path.c_str(), &file.h) != 0) throw Failure(kExitInput, path + ": cannot open");
  // The build runs on the library's worker; wait in short steps so that the
  // progress line can turn.
  Progress progress("indexing " + path, 0);
  FSX_Timeout step{0, 200000};
  int count = FSX_CreateFileIndexEx(file.h, &step, all ? 1 : 0);
  while (count == FSX_ETIMEOUT) {
    progress.Update(0);
    count = FSX_CreateFileIndexEx(file.h, &step, all ? 1 : 0);
  }
  progress.Finish();
  if (count == FSX_EMAP) throw Failure(kExitInput, path + ": the index could not be opened");
  if (count < 0) throw Failure(kExitInput, path + ": indexing failed (" + std::to_string(count) + ")");

  Index index;
  for (uint32_t i = 0; i < static_cast<uint32_t>(count); ++i) {
    FSX_IndexRecord r{};
    if (FSX_GetIndexByOffset(file.h, i, &r) != 0) break;
    index.entries.push_back(r);
    index.bytes += r.length;
  }
  if (!index.entries.empty()) {
    index.first = UnpackedTime(index.entries.front().dateTime);
    index.last = UnpackedTime(index.entries.back().dateTime);
  }
  return index;
}

nlohmann::ordered_json IndexJson(const std::string& path, bool all, const Index& index) {
  auto number = [&](size_t i) {
    return index.numbers.size() > i && index.numbers[i] >= 0 ? nlohmann::ordered_json(index.numbers[i])
                                                              : nlohmann::ordered_json();
  };
  auto time = [](const std::string& t) { return t.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(t); };
  nlohmann::ordered_json j;
  j["file"] = path;
  j["mode"] = all ? "all" : "key";
  j["entries"] = index.entries.size();
  j["indexed_bytes"] = index.bytes;
  j["first_time"] = time(index.first);
  j["last_time"] = time(index.last);
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (size_t i = 0; i < index.entries.size(); ++i) {
    const FSX_IndexRecord& r = index.entries[i];
    list.push_back({{"position", i}, {"offset", r.offset}, {"frame_number", number(i)}, {"index_number", r.frameNumber},
                    {"length", r.length}, {"rate", r.IFrameRate}, {"date_time", r.dateTime},
                    {"time", time(UnpackedTime(r.dateTime))}});
  }
  j["index"] = list;
  return j;
}

// "4 key-frame entries, 10364 bytes, 2019-03-09 09:15:00 .. 2019-03-09 09:15:06"
std::string IndexLine(bool all, const Index& index) {
  size_t n = index.entries.size();
  std::string line = fmt::format("{} {} entr{}, {} bytes", n, all ? "frame" : "key-frame", n == 1 ? "y" : "ies",
                                 index.bytes);
  if (!index.first.empty()) line += fmt::format(", {} .. {}", index.first, index.last);
  return line;
}

}  // namespace

int RunIndex(const IndexOptions& o) {
  if (FileList::IsArchive(o.files)) {
    auto job = [&](const std::string& path) {
      Index index = BuildIndex(path, o.all);
      FileOutcome outcome;
      outcome.line = IndexLine(o.all, index);
      if (o.json) {  // only --json shows it
        NumberEntries(path, index);
        outcome.json = IndexJson(path, o.all, index);
      }
      outcome.amount = index.entries.size();
      return outcome;
    };
    return ArchiveRun(FileList(o.files), {o.jobs, o.json, false, "indexing", "indexed", "index entries"}).Run(job);
  }
  const std::string& path = o.files.at(0);
  Index index = BuildIndex(path, o.all);
  NumberEntries(path, index);
  if (o.json) {
    fmt::print("{}\n", IndexJson(path, o.all, index).dump(2));
    return kExitClean;
  }
  // NUMBER: the frame record's number, as frames and walk show it.
  fmt::print("{:>8}  {:>10}  {:>8}  {:>8}  {:>5}  {}\n", "POSITION", "OFFSET", "NUMBER", "LENGTH", "RATE", "TIME");
  for (size_t i = 0; i < index.entries.size(); ++i) {
    const FSX_IndexRecord& r = index.entries[i];
    std::string t = UnpackedTime(r.dateTime);
    fmt::print("{:>8}  {:>10}  {:>8}  {:>8}  {:>5}  {}\n", i, r.offset,
               index.numbers[i] >= 0 ? std::to_string(index.numbers[i]) : std::string("-"), r.length, r.IFrameRate,
               t.empty() ? "-" : t);
  }
  fmt::print("{}\n", IndexLine(o.all, index));
  return kExitClean;
}

}  // namespace cli
