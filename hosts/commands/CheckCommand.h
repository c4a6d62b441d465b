// The check command, which the tool and framesift-media (check --decode)
// both run: its options, and the run over one recording or an archive.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace hosts {

class Recording;
class Summary;

struct CheckOptions {
  std::vector<std::string> files;
  bool json = false;
  bool quiet = false;
  bool decode = false;  // decode every picture too (framesift-media)
  unsigned jobs = 0;    // with several files: files at a time (0: one per core)
};

// The check command and its options.
CLI::App* AddCheckCommand(CLI::App& app, CheckOptions& o);
// How check reads a recording into its summary (and finishes it): the
// frames alone (Summarize), or with every picture decoded.
using CheckRead = std::function<void(Recording&, Summary&)>;
int RunCheck(const CheckOptions& o, const CheckRead& read);

}  // namespace hosts
