#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "Cli.h"
#include "Commands.h"
#include "Summary.h"

namespace cli {

int RunCheck(const CheckOptions& o) {
  Recording recording(o.file);
  Summary summary(recording);
  recording.Read([&](const Frame& f) { summary.Add(f); });
  summary.Finish();
  const std::vector<Problem>& problems = summary.Problems();
  if (o.json) {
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
    fmt::print("{}\n", j.dump(2));
  } else if (!o.quiet) {
    if (!problems.empty()) fmt::print("{:>10}  {:>8}  {:<14} {}\n", "OFFSET", "LENGTH", "PROBLEM", "DETAIL");
    for (const Problem& p : problems)
      fmt::print("{:>10}  {:>8}  {:<14} {}{}\n", p.offset, p.length, p.kind, p.note ? "note: " : "", p.detail);
    const std::string notes = summary.Notes() ? fmt::format(", {} note(s)", summary.Notes()) : "";
    if (summary.Clean())
      fmt::print("{}: clean{}\n", recording.Name(), notes);
    else
      fmt::print("{}: {} problem(s), {} damaged bytes{}\n", recording.Name(), problems.size() - summary.Notes(),
                 summary.DamagedBytes(), notes);
  }
  return summary.Clean() ? kExitClean : kExitDamage;
}

}  // namespace cli
