// The commands of the framesift tool. Each answers its exit status and
// throws Failure for errors that end it early.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace cli {

class Recording;
class Summary;

// info, check and index take several recordings or folders: then they run
// over every file, 'jobs' at a time (0: one per core).
struct InfoOptions {
  std::vector<std::string> files;
  bool json = false;
  unsigned jobs = 0;
};
int RunInfo(const InfoOptions& o);

struct FramesOptions {
  std::string file;
  bool json = false, csv = false;
  bool video = false, audio = false, ivs = false;
  std::string kind;
};
int RunFrames(const FramesOptions& o);

struct CheckOptions {
  std::vector<std::string> files;
  bool json = false;
  bool quiet = false;
  bool decode = false;  // decode every picture too (framesift-media)
  unsigned jobs = 0;
};
// The check command and its options, in the tool and in framesift-media.
CLI::App* AddCheckCommand(CLI::App& app, CheckOptions& o);
// How check reads a recording into its summary (and finishes it): the
// frames alone, or with every picture decoded.
using CheckRead = std::function<void(Recording&, Summary&)>;
int RunCheck(const CheckOptions& o, const CheckRead& read);

struct IndexOptions {
  std::vector<std::string> files;
  bool all = false, json = false;
  unsigned jobs = 0;
};
int RunIndex(const IndexOptions& o);

struct WalkOptions {
  std::string file;
  std::string from = "0";
  bool json = false;
};
int RunWalk(const WalkOptions& o);

struct ExtractOptions {
  std::string file, video, audio;
  bool force = false;  // replace existing output files
  bool quiet = false;  // no line for each file written
};
int RunExtract(const ExtractOptions& o);

struct PlotOptions {
  std::string file, output;
  bool force = false;  // replace an existing output file
};
int RunPlot(const PlotOptions& o);

}  // namespace cli
