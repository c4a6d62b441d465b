/*
 * Sets up the check command and runs it over one recording or an archive. In both cases a Summary
 * is filled by the caller's read function, and the line, the JSON head and the exit status are
 * taken from it, so they are valid only after read has returned. An archive gets one FileOutcome
 * per file through ArchiveRun, while a single recording prints its problems during the read.
 */
#include "hosts/commands/CheckCommand.h"

#include <fmt/format.h>

#include <memory>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "hosts/core/Failure.h"
#include "hosts/core/Names.h"
#include "hosts/core/Recording.h"
#include "hosts/report/ArchiveRun.h"
#include "hosts/report/FileList.h"
#include "hosts/report/JsonText.h"
#include "hosts/report/ProblemList.h"
#include "hosts/report/Summary.h"

namespace hosts {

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

// Two notes on a clean file give "clean, 2 note(s)"; 3 problems over 120 bytes give "3 problem(s),
// 120 damaged bytes". Notes alone do not make a file damaged.
std::string CheckLine(const Summary& summary) {
  const std::string notes = summary.Notes() ? fmt::format(", {} note(s)", summary.Notes()) : "";
  if (summary.Clean()) return "clean" + notes;
  return fmt::format("{} problem(s), {} damaged bytes{}", summary.ProblemCount(), summary.DamagedBytes(), notes);
}

// One file of an archive (json: the object is shown, its problems written
// out as they were found).
FileOutcome CheckFile(const std::string& path, bool json, const CheckRead& read) {
  Recording recording(path);
  // Shared because the closure stored in o.more writes the list after this function has returned.
  auto problems = json ? std::make_shared<ProblemJson>(-1) : nullptr;
  Summary summary(recording, problems.get());
  read(recording, summary);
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

// The options are bound to the fields of o by reference, so o must live until the app has parsed.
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
  // The range is checked only for a value that is given, so the default 0 (one per core) stands
  // although it cannot be typed.
  c->add_option("-j,--jobs", o.jobs, "with several files: how many are read at a time (default: one per core)")
      ->check(CLI::Range(1u, 4096u));
  c->add_flag("-q,--quiet", o.quiet, "print nothing; only the exit status tells");
  // RunCheck does not look at this flag: the caller picks the matching read function.
  c->add_flag("--decode", o.decode,
              "decode every picture too (libavcodec, checking CRCs, bitstream and buffers); each picture that does "
              "not decode is a problem of its own");
  return c;
}

int RunCheck(const CheckOptions& o, const CheckRead& read) {
  // CheckFile builds its own Recording and Summary for each path, so files read at the same time
  // share only read and the options.
  if (FileList::IsArchive(o.files))
    return ArchiveRun(FileList(o.files), {o.jobs, o.json, o.quiet, "checking", "clean", "damaged bytes"})
        .Run([&](const std::string& path) { return CheckFile(path, o.json, read); });
  Recording recording(o.files.at(0));
  // The problems go out as they are found: rows at once, JSON objects into
  // a spool until the counts before them are known.
  ProblemRows rows;
  ProblemJson list(2);
  // The cast gives both branches a common pointer type. A null sink shows no problems, yet the
  // summary still counts them for the exit status.
  ProblemSink* sink = o.json ? static_cast<ProblemSink*>(&list) : o.quiet ? nullptr : &rows;
  Summary summary(recording, sink);
  read(recording, summary);
  if (o.json) {
    std::string head = JsonText(CheckHead(recording, summary), 2);
    // Cutting the closing newline and brace leaves the object open: a comma, the list of problems
    // and a new brace complete it. The comma is always right, as CheckHead sets members of its
    // own.
    head.resize(head.size() - 2);  // "\n}": the list comes last
    std::fputs((head + ",\n").c_str(), stdout);
    list.WriteMember(stdout);
    std::fputs("\n}\n", stdout);
  } else if (!o.quiet) {
    fmt::print("{}: {}\n", recording.Name(), CheckLine(summary));
  }
  return summary.Clean() ? kExitClean : kExitDamage;
}

}  // namespace hosts
