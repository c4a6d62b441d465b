/*
 * Reads recordings to their end and reports their summed figures. One file gives a full report or
 * an indented JSON object; several files or a folder go through ArchiveRun, which calls InfoFile
 * for each and gets one line back.
 */
#include <fmt/format.h>

#include "hosts/core/Failure.h"
#include "hosts/report/ArchiveRun.h"
#include "hosts/report/JsonText.h"
#include "hosts/report/Summary.h"
#include "tools/cli/Commands.h"

namespace cli {

using namespace hosts;

namespace {

// One file of an archive: its figures on one line.
FileOutcome InfoFile(const std::string& path) {
  Recording recording(path);
  Summary summary(recording);
  Summarize(recording, summary);
  FileOutcome o;
  o.json = summary.InfoJson();
  // frames and time point into o.json. ordered_json keeps its members in a vector, so adding one
  // while they are held could leave them dangling.
  const nlohmann::ordered_json& frames = o.json["frames"];
  const nlohmann::ordered_json& time = o.json["time"];
  // On a const value, operator[] needs the key to exist, so the names used here must match those
  // InfoJson writes.
  o.amount = frames["total"].get<uint64_t>();
  o.line =
      fmt::format("{}, {} frames ({} video, {} audio, {} aux, {} damaged), {}, {} damaged bytes",
                  o.json["format"].get<std::string>(), o.amount, frames["video"].get<uint64_t>(),
                  frames["audio"].get<uint64_t>(), frames["aux"].get<uint64_t>(), frames["damaged"].get<uint64_t>(),
                  time.is_null() ? std::string("no time") : fmt::format("{:.3f} s", time["seconds"].get<double>()),
                  o.json["damage"]["bytes"].get<uint64_t>());
  return o;
}

}  // namespace

int RunInfo(const InfoOptions& o) {
  if (FileList::IsArchive(o.files))
    return ArchiveRun(FileList(o.files), {o.jobs, o.json, false, "reading", "read", "frames"}).Run(InfoFile);
  Recording recording(o.files.at(0));
  Summary summary(recording);
  Summarize(recording, summary);
  if (o.json)
    fmt::print("{}\n", JsonText(summary.InfoJson(), 2));
  else
    summary.PrintInfo();
  // Damage in the recording does not change the status; it only shows in the figures.
  return kExitClean;
}

}  // namespace cli
