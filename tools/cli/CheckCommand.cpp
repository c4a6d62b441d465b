/*
 * Checks recordings for damage and reports the result as text, JSON or just an exit status. A
 * Recording is opened, Summarize fills a Summary from it, and only then are the results read. An
 * archive goes through ArchiveRun with CheckFile as the job; a single file is handled in RunCheck,
 * which can also list its problems as a table.
 */
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ArchiveRun.h"
#include "Cli.h"
#include "Commands.h"
#include "Summary.h"

namespace cli {

namespace {

nlohmann::ordered_json CheckJson(const Recording& recording, const Summary& summary) {
  const std::vector<Problem>& problems = summary.Problems();
  nlohmann::ordered_json j;
  j["file"] = recording.Name();
  j["format"] = FormatName(recording.StreamType(), recording.Kind());
  j["clean"] = summary.Clean();
  j["damaged_bytes"] = summary.DamagedBytes();
  // Starting from array() makes a recording without problems show [] and not null.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Problem& p : problems)
    list.push_back({{"offset", p.offset}, {"length", p.length}, {"kind", p.kind}, {"detail", p.detail},
                    {"flags", p.flags}, {"flag_names", FlagNames(p.flags)}, {"note", p.note}});
  j["problems"] = list;
  return j;
}

// Notes are entries of Problems() too, so they are subtracted: 5 entries with 2 notes read "3
// problem(s), ..., 2 note(s)".
std::string CheckLine(const Summary& summary) {
  const std::string notes = summary.Notes() ? fmt::format(", {} note(s)", summary.Notes()) : "";
  if (summary.Clean()) return "clean" + notes;
  return fmt::format("{} problem(s), {} damaged bytes{}", summary.Problems().size() - summary.Notes(),
                     summary.DamagedBytes(), notes);
}

// One file of an archive (json: the object is shown).
FileOutcome CheckFile(const std::string& path, bool json) {
  // Exceptions are left to ArchiveRun::One, which makes them this file's outcome.
  Recording recording(path);
  Summary summary(recording);
  Summarize(recording, summary);
  FileOutcome o;
  o.status = summary.Clean() ? kExitClean : kExitDamage;
  o.line = CheckLine(summary);
  if (json) o.json = CheckJson(recording, summary);
  o.amount = summary.DamagedBytes();
  return o;
}

}  // namespace

int RunCheck(const CheckOptions& o) {
  // ArchiveRun keeps only a reference to the FileList. The temporary lives until the end of this
  // full expression, so Run must stay chained to it.
  if (FileList::IsArchive(o.files))
    return ArchiveRun(FileList(o.files), {o.jobs, o.json, o.quiet, "checking", "clean", "damaged bytes"})
        .Run([&](const std::string& path) { return CheckFile(path, o.json); });
  Recording recording(o.files.at(0));
  Summary summary(recording);
  Summarize(recording, summary);
  const std::vector<Problem>& problems = summary.Problems();
  if (o.json) {
    fmt::print("{}\n", CheckJson(recording, summary).dump(2));
  } else if (!o.quiet) {
    if (!problems.empty()) fmt::print("{:>10}  {:>8}  {:<14} {}\n", "OFFSET", "LENGTH", "PROBLEM", "DETAIL");
    for (const Problem& p : problems)
      fmt::print("{:>10}  {:>8}  {:<14} {}{}\n", p.offset, p.length, p.kind, p.note ? "note: " : "", p.detail);
    fmt::print("{}: {}\n", recording.Name(), CheckLine(summary));
  }
  return summary.Clean() ? kExitClean : kExitDamage;
}

}  // namespace cli
