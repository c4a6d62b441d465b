#include <fmt/format.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "framesift.h"
#include "hosts/core/Failure.h"
#include "hosts/core/FileNames.h"
#include "hosts/core/InputFile.h"
#include "hosts/core/Progress.h"
#include "hosts/core/Recording.h"
#include "hosts/report/ArchiveRun.h"
#include "hosts/report/JsonText.h"
#include "hosts/report/Spool.h"
#include "tools/cli/Commands.h"

namespace cli {

using namespace hosts;

namespace {

// Frees the library handle on every way out of BuildIndex, including the throws. A copy would
// destroy the handle twice, so it must stay a local that is not copied.
struct Handle {
  FSX_HANDLE h = nullptr;
  ~Handle() {
    if (h) FSX_Destroy(h);
  }
};

// The library's index of a file, read from its handle entry by entry (the
// tool keeps none of them).
struct Index {
  Handle file;
  uint32_t count = 0;
  uint64_t bytes = 0;
  std::string first, last;  // times of the first and last entries

  FSX_IndexRecord At(uint32_t i) const {
    FSX_IndexRecord r{};
    FSX_GetIndexByOffset(file.h, i, &r);
    return r;
  }
};

// judgeFormat: first read the file as info does, so that a file in which
// no format is found is refused as info refuses it (an archive run has
// judged the file's head already).
std::unique_ptr<Index> BuildIndex(const std::string& path, bool all, bool judgeFormat) {
  NeedFile(path, "index");
  if (judgeFormat) {
    const std::string why = FileList::FormatProblem(path, UINT64_MAX);
    if (!why.empty()) throw Failure(kExitInput, ShownName(path) + ": " + why);
  }
  auto index = std::make_unique<Index>();
  if (FSX_CreateFile(path.c_str(), &index->file.h) != 0) throw Failure(kExitInput, ShownName(path) + ": cannot open");
  // The build runs on the library's worker; wait in short steps so that the
  // progress line can turn.
  Progress progress("indexing " + ShownName(path), 0);
  FSX_Timeout step{0, 200000};
  int count = FSX_CreateFileIndexEx(index->file.h, &step, all ? 1 : 0);
  while (count == FSX_ETIMEOUT) {
    progress.Update(0);
    count = FSX_CreateFileIndexEx(index->file.h, &step, all ? 1 : 0);
  }
  progress.Finish();
  if (count == FSX_EMAP) throw Failure(kExitInput, ShownName(path) + ": the index could not be opened");
  if (count < 0) throw Failure(kExitInput, ShownName(path) + ": indexing failed (" + std::to_string(count) + ")");

  for (uint32_t i = 0; i < static_cast<uint32_t>(count); ++i) {
    FSX_IndexRecord r{};
    if (FSX_GetIndexByOffset(index->file.h, i, &r) != 0) break;
    index->bytes += r.length;
    ++index->count;
  }
  if (index->count) {
    index->first = UnpackedTime(index->At(0).dateTime);
    index->last = UnpackedTime(index->At(index->count - 1).dateTime);
  }
  return index;
}

// Calls emit(position, entry, number) for every entry in order, with the
// FrameNumber of the frame record that begins at the entry's offset, as
// frames shows it (the index counts its own way), or -1 where none does.
// The file is read as frames reads it, in step with the entries: both come
// in the order of their offsets, so no entry is kept.
template <class Emit>
void ForEachEntry(const std::string& path, const Index& index, Emit emit) {
  uint32_t i = 0;
  FSX_IndexRecord r{};
  const auto next = [&] {
    if (i < index.count) r = index.At(i);
  };
  next();
  Recording recording(path);
  recording.Read([&](const Frame& frame) {
    if (!frame.exact || frame.info.MediaType == FSX_MEDIA_DAMAGED || frame.offset > UINT32_MAX) return;
    for (; i < index.count && r.offset <= frame.offset; ++i, next())
      emit(i, r, r.offset == frame.offset ? int64_t{frame.info.FrameNumber} : -1);
  });
  for (; i < index.count; ++i, next()) emit(i, r, -1);
}

nlohmann::ordered_json TimeJson(const std::string& t) {
  return t.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(t);
}

// The file's object but its list of entries, which comes last.
nlohmann::ordered_json IndexHead(const std::string& path, bool all, const Index& index) {
  nlohmann::ordered_json j;
  SetFile(j, path);
  j["mode"] = all ? "all" : "key";
  j["entries"] = index.count;
  j["indexed_bytes"] = index.bytes;
  j["first_time"] = TimeJson(index.first);
  j["last_time"] = TimeJson(index.last);
  return j;
}

// The member "index": [...] of the file's object, its entries written to
// out one at a time (indent as the object's dump: -1 on one line).
template <class Out>
void WriteEntries(const std::string& path, const Index& index, int indent, Out out) {
  const std::string pad(static_cast<size_t>(indent < 0 ? 0 : indent), ' ');
  out(pad + (indent < 0 ? "\"index\":[" : "\"index\": ["));
  ForEachEntry(path, index, [&](uint32_t i, const FSX_IndexRecord& r, int64_t number) {
    const nlohmann::ordered_json e = {{"position", i},
                                      {"offset", r.offset},
                                      {"frame_number", number >= 0 ? nlohmann::ordered_json(number) : nullptr},
                                      {"index_number", r.frameNumber},
                                      {"length", r.length},
                                      {"rate", r.IFrameRate},
                                      {"date_time", r.dateTime},
                                      {"time", TimeJson(UnpackedTime(r.dateTime))}};
    out(std::string(i ? (indent < 0 ? "," : ",\n") : (indent < 0 ? "" : "\n")) + JsonElement(e, indent));
  });
  out(index.count && indent >= 0 ? "\n" + pad + "]" : std::string("]"));
}

// "4 key-frame entries, 10364 bytes, 2019-03-09 09:15:00 .. 2019-03-09 09:15:06"
std::string IndexLine(bool all, const Index& index) {
  const uint32_t n = index.count;
  std::string line =
      fmt::format("{} {} entr{}, {} bytes", n, all ? "frame" : "key-frame", n == 1 ? "y" : "ies", index.bytes);
  if (!index.first.empty()) line += fmt::format(", {} .. {}", index.first, index.last);
  return line;
}

}  // namespace

int RunIndex(const IndexOptions& o) {
  if (FileList::IsArchive(o.files)) {
    auto job = [&](const std::string& path) {
      const std::unique_ptr<Index> index = BuildIndex(path, o.all, false);
      FileOutcome outcome;
      outcome.line = IndexLine(o.all, *index);
      if (o.json) {  // only --json shows it
        outcome.json = IndexHead(path, o.all, *index);
        auto entries = std::make_shared<Spool>();
        WriteEntries(path, *index, -1, [&](const std::string& t) { entries->Append(t); });
        outcome.more = [entries](std::FILE* out) { entries->WriteTo(out); };
      }
      outcome.amount = index->count;
      return outcome;
    };
    return ArchiveRun(FileList(o.files), {o.jobs, o.json, false, "indexing", "indexed", "index entries"}).Run(job);
  }
  const std::string& path = o.files.at(0);
  const std::unique_ptr<Index> index = BuildIndex(path, o.all, true);
  if (o.json) {
    std::string head = JsonText(IndexHead(path, o.all, *index), 2);
    head.resize(head.size() - 2);  // "\n}": the list comes last
    std::fputs((head + ",\n").c_str(), stdout);
    WriteEntries(path, *index, 2, [](const std::string& t) { std::fputs(t.c_str(), stdout); });
    std::fputs("\n}\n", stdout);
    return kExitClean;
  }
  // NUMBER: the frame record's number, as frames and walk show it.
  fmt::print("{:>8}  {:>10}  {:>8}  {:>8}  {:>5}  {}\n", "POSITION", "OFFSET", "NUMBER", "LENGTH", "RATE", "TIME");
  ForEachEntry(path, *index, [](uint32_t i, const FSX_IndexRecord& r, int64_t number) {
    const std::string t = UnpackedTime(r.dateTime);
    fmt::print("{:>8}  {:>10}  {:>8}  {:>8}  {:>5}  {}\n", i, r.offset, number >= 0 ? std::to_string(number) : "-",
               r.length, r.IFrameRate, t.empty() ? "-" : t);
  });
  fmt::print("{}\n", IndexLine(o.all, *index));
  return kExitClean;
}

}  // namespace cli
