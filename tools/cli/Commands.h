// The commands of the framesift tool. Each answers its exit status and
// throws Failure for errors that end it early.
#pragma once

#include <cstdint>
#include <string>

namespace cli {

struct InfoOptions {
  std::string file;
  bool json = false;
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
  std::string file;
  bool json = false;
  bool quiet = false;
};
int RunCheck(const CheckOptions& o);

struct IndexOptions {
  std::string file;
  bool all = false, json = false;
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
};
int RunExtract(const ExtractOptions& o);

struct PlotOptions {
  std::string file, output;
};
int RunPlot(const PlotOptions& o);

}  // namespace cli
