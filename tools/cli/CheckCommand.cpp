#include <fmt/format.h>

#include <CLI/CLI.hpp>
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
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Problem& p : problems)
    list.push_back({{"offset", p.offset}, {"length", p.length}, {"kind", p.kind}, {"detail", p.detail},
                    {"flags", p.flags}, {"flag_names", FlagNames(p.flags)}, {"note", p.note}});
  j["problems"] = list;
  return j;
}

std::string CheckLine(const Summary& summary) {
  const std::string notes = summary.Notes() ? fmt::format(", {} note(s)", summary.Notes()) : "";
  if (summary.Clean()) return "clean" + notes;
  return fmt::format("{} problem(s), {} damaged bytes{}", summary.Problems().size() - summary.Notes(),
                     summary.DamagedBytes(), notes);
}

// One file of an archive (json: the object is shown).
FileOutcome CheckFile(const std::string& path, bool json, const CheckRead& read) {
  Recording recording(path);
  Summary summary(recording);
  read(recording, summary);
  FileOutcome o;
  o.status = summary.Clean() ? kExitClean : kExitDamage;
  o.line = CheckLine(summary);
  if (json) o.json = CheckJson(recording, summary);
  o.amount = summary.DamagedBytes();
  return o;
}

}  // namespace

CLI::App* AddCheckCommand(CLI::App& app, CheckOptions& o) {
  CLI::App* c = app.add_subcommand("check",
                                   "integrity report: checksum failures, sequence gaps, damaged byte ranges, truncated "
                                   "frames; exit status 0 when clean, 1 when damaged");
  c->footer(
      "Examples:\n"
      "  framesift check recording.jxmf\n"
      "  framesift check -q recording.jxmf || echo damaged\n"
      "  framesift check --json recording.jxmf\n"
      "  framesift check --decode recording.avi\n"
      "  framesift check -j 8 /archive/2024-03 /archive/2024-04 > report.txt\n"
      "  framesift check --json /archive | jq 'select(.status != 0) | .file'");
  c->add_option("FILE", o.files,
                "the recording (- reads standard input as a stream), or several recordings and folders: then every "
                "file under the folders, one summary line per file and a total")
      ->required();
  c->add_flag("--json", o.json, "one JSON object (per file) with every problem");
  c->add_option("-j,--jobs", o.jobs, "with several files: how many are read at a time (default: one per core)")
      ->check(CLI::Range(1u, 4096u));
  c->add_flag("-q,--quiet", o.quiet, "print nothing; only the exit status tells");
  c->add_flag("--decode", o.decode,
              "decode every picture too (libavcodec, checking CRCs, bitstream and buffers); each picture that does "
              "not decode is a problem of its own");
  return c;
}

int RunCheck(const CheckOptions& o, const CheckRead& read) {
  if (FileList::IsArchive(o.files))
    return ArchiveRun(FileList(o.files), {o.jobs, o.json, o.quiet, "checking", "clean", "damaged bytes"})
        .Run([&](const std::string& path) { return CheckFile(path, o.json, read); });
  Recording recording(o.files.at(0));
  Summary summary(recording);
  read(recording, summary);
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
