#include <fmt/format.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "ArchiveRun.h"
#include "Cli.h"
#include "Commands.h"
#include "OutputText.h"
#include "ProblemList.h"
#include "Summary.h"

namespace cli {

namespace {

// The file's object but its list of problems, which comes last.
nlohmann::ordered_json CheckHead(const Recording& recording, const Summary& summary) {
  nlohmann::ordered_json j;
  SetFile(j, recording.FileField());
  j["format"] = FormatName(recording.StreamType(), recording.Kind());
  j["clean"] = summary.Clean();
  j["damaged_bytes"] = summary.DamagedBytes();
  return j;
}

std::string CheckLine(const Summary& summary) {
  const std::string notes = summary.Notes() ? fmt::format(", {} note(s)", summary.Notes()) : "";
  if (summary.Clean()) return "clean" + notes;
  return fmt::format("{} problem(s), {} damaged bytes{}", summary.ProblemCount(), summary.DamagedBytes(), notes);
}

// One file of an archive (json: the object is shown, its problems written
// out as they were found).
FileOutcome CheckFile(const std::string& path, bool json) {
  Recording recording(path);
  auto problems = json ? std::make_shared<ProblemJson>(-1) : nullptr;
  Summary summary(recording, problems.get());
  Summarize(recording, summary);
  FileOutcome o;
  o.status = summary.Clean() ? kExitClean : kExitDamage;
  o.line = CheckLine(summary);
  if (json) {
    o.json = CheckHead(recording, summary);
    o.more = [problems](std::FILE* out) { problems->WriteMember(out); };
  }
  o.amount = summary.DamagedBytes();
  return o;
}

}  // namespace

int RunCheck(const CheckOptions& o) {
  if (FileList::IsArchive(o.files))
    return ArchiveRun(FileList(o.files), {o.jobs, o.json, o.quiet, "checking", "clean", "damaged bytes"})
        .Run([&](const std::string& path) { return CheckFile(path, o.json); });
  Recording recording(o.files.at(0));
  // The problems go out as they are found: rows at once, JSON objects into
  // a spool until the counts before them are known.
  ProblemRows rows;
  ProblemJson list(2);
  ProblemSink* sink = o.json ? static_cast<ProblemSink*>(&list) : o.quiet ? nullptr : &rows;
  Summary summary(recording, sink);
  Summarize(recording, summary);
  if (o.json) {
    std::string head = JsonText(CheckHead(recording, summary), 2);
    head.resize(head.size() - 2);  // "\n}": the list comes last
    std::fputs((head + ",\n").c_str(), stdout);
    list.WriteMember(stdout);
    std::fputs("\n}\n", stdout);
  } else if (!o.quiet) {
    fmt::print("{}: {}\n", recording.Name(), CheckLine(summary));
  }
  return summary.Clean() ? kExitClean : kExitDamage;
}

}  // namespace cli
