// framesift extract: the elementary video and audio streams of a recording,
// which the tool writes and framesift view serves for a span.
#pragma once

#include <string>

namespace hosts {

struct ExtractOptions {
  std::string file, video, audio;
  bool force = false;  // replace existing output files
  bool quiet = false;  // no line for each file written
};
// Answers the exit status; throws Failure for errors that end it early.
int RunExtract(const ExtractOptions& o);

}  // namespace hosts
