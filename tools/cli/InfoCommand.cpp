#include <fmt/format.h>

#include "Cli.h"
#include "Commands.h"
#include "Summary.h"

namespace cli {

int RunInfo(const InfoOptions& o) {
  Recording recording(o.file);
  Summary summary(recording);
  recording.Read([&](const Frame& f) { summary.Add(f); });
  summary.Finish();
  if (o.json)
    fmt::print("{}\n", summary.InfoJson().dump(2));
  else
    summary.PrintInfo();
  return kExitClean;
}

}  // namespace cli
