// The commands of the framesift tool (check, which framesift-media runs
// too, is hosts/commands/CheckCommand.h). Each answers its exit status and
// throws Failure for errors that end it early.
#pragma once

#include <string>
#include <vector>

namespace cli {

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

struct PlotOptions {
  std::string file, output;
  bool force = false;  // replace an existing output file
};
int RunPlot(const PlotOptions& o);

}  // namespace cli
