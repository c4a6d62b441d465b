// The options of remux, snapshot and sheet, which the tool checks and
// framesift-media runs.
#pragma once

#include <string>

#include "hosts/core/Rate.h"

namespace hosts {

struct RemuxOptions {
  std::string input, output, format;  // format: "mp4", "mkv" or empty (from the extension)
  std::string start, end;             // TIME: a local date-time as the frames show it, or seconds
  std::string audioCodec;             // the audio's codec (alaw, mulaw, pcm_s16le, ...), over the file's own
  Rate rate;                          // pictures a second, over the file's own (unknown: not given)
  bool keepDamaged = false;
  bool force = false;  // replace an existing OUT
};

struct SnapshotOptions {
  std::string input, output, at;
  int width = 0;  // 0: the picture's own size
  bool force = false;
};

struct SheetOptions {
  std::string input, output;
  int columns = 4, rows = 3;
  int width = 240;  // of each picture
  bool force = false;
};

}  // namespace hosts
