// Options and entry points of remux, snapshot and sheet.
#pragma once

#include <functional>
#include <string>

#include "Commands.h"
#include "Rate.h"

namespace cli::media {

struct RemuxOptions {
  std::string input, output, format;  // format: "mp4", "mkv" or empty (from the extension)
  std::string start, end;             // TIME: a local date-time as the frames show it, or seconds
  std::string audioCodec;             // the audio's codec (alaw, mulaw, pcm_s16le, ...), over the file's own
  Rate rate;                          // pictures a second, over the file's own (unknown: not given)
  bool keepDamaged = false;
  bool force = false;                 // replace an existing OUT
};
int RunRemux(const RemuxOptions& o);
// The remux itself: each note goes to note as it comes; answers the summary
// line (what went in and what was left out).
std::string Remux(const RemuxOptions& o, const std::function<void(const std::string&)>& note);

struct SnapshotOptions {
  std::string input, output, at;
  int width = 0;  // 0: the picture's own size
  bool force = false;
};
int RunSnapshot(const SnapshotOptions& o);

struct SheetOptions {
  std::string input, output;
  int columns = 4, rows = 3;
  int width = 240;  // of each picture
  bool force = false;
};
int RunSheet(const SheetOptions& o);

// check --decode (the options of check).
int RunCheckDecode(const CheckOptions& o);

}  // namespace cli::media
