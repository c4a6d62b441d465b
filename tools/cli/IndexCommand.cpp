#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "Cli.h"
#include "Commands.h"
#include "Progress.h"
#include "framesift.h"

namespace cli {

namespace {

struct Handle {
  FSX_HANDLE h = nullptr;
  ~Handle() {
    if (h) FSX_Destroy(h);
  }
};

}  // namespace

int RunIndex(const IndexOptions& o) {
  NeedFile(o.file, "index");
  Handle file;
  if (FSX_CreateFile(o.file.c_str(), &file.h) != 0) throw Failure(kExitInput, o.file + ": cannot open");
  // The build runs on the library's worker; wait in short steps so that the
  // progress line can turn.
  Progress progress("indexing " + o.file, 0);
  FSX_Timeout step{0, 200000};
  int count = FSX_CreateFileIndexEx(file.h, &step, o.all ? 1 : 0);
  while (count == FSX_ETIMEOUT) {
    progress.Update(0);
    count = FSX_CreateFileIndexEx(file.h, &step, o.all ? 1 : 0);
  }
  progress.Finish();
  if (count == FSX_EMAP) throw Failure(kExitInput, o.file + ": the index could not be opened");
  if (count < 0) throw Failure(kExitInput, o.file + ": indexing failed (" + std::to_string(count) + ")");

  std::vector<FSX_IndexRecord> entries;
  for (uint32_t i = 0; i < static_cast<uint32_t>(count); ++i) {
    FSX_IndexRecord r{};
    if (FSX_GetIndexByOffset(file.h, i, &r) != 0) break;
    entries.push_back(r);
  }
  uint64_t bytes = 0;
  for (const FSX_IndexRecord& r : entries) bytes += r.length;
  std::string first = entries.empty() ? "" : UnpackedTime(entries.front().dateTime);
  std::string last = entries.empty() ? "" : UnpackedTime(entries.back().dateTime);

  if (o.json) {
    nlohmann::ordered_json j;
    j["file"] = o.file;
    j["mode"] = o.all ? "all" : "key";
    j["entries"] = entries.size();
    j["indexed_bytes"] = bytes;
    j["first_time"] = first.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(first);
    j["last_time"] = last.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(last);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const FSX_IndexRecord& r : entries) {
      std::string t = UnpackedTime(r.dateTime);
      list.push_back({{"offset", r.offset}, {"frame_number", r.frameNumber}, {"length", r.length},
                      {"rate", r.IFrameRate}, {"date_time", r.dateTime},
                      {"time", t.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(t)}});
    }
    j["index"] = list;
    fmt::print("{}\n", j.dump(2));
    return kExitClean;
  }
  fmt::print("{:>10}  {:>8}  {:>8}  {:>5}  {}\n", "OFFSET", "NUMBER", "LENGTH", "RATE", "TIME");
  for (const FSX_IndexRecord& r : entries) {
    std::string t = UnpackedTime(r.dateTime);
    fmt::print("{:>10}  {:>8}  {:>8}  {:>5}  {}\n", r.offset, r.frameNumber, r.length, r.IFrameRate,
               t.empty() ? "-" : t);
  }
  fmt::print("{} {} entr{}, {} bytes", entries.size(), o.all ? "frame" : "key-frame", entries.size() == 1 ? "y" : "ies",
             bytes);
  if (!first.empty()) fmt::print(", {} .. {}", first, last);
  fmt::print("\n");
  return kExitClean;
}

}  // namespace cli
