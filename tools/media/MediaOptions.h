// Options and entry points of remux, snapshot and sheet.
#pragma once

#include <string>

namespace cli::media {

struct RemuxOptions {
  std::string input, output, format;  // format: "mp4", "mkv" or empty (from the extension)
  std::string start, end;             // TIME: a local date-time as the frames show it, or seconds
  std::string audioCodec;             // the codec of recorder audio (alaw, mulaw, pcm_s16le, ...)
  double rate = 0;                    // frames a second where the recording does not say
  bool keepDamaged = false;
};
int RunRemux(const RemuxOptions& o);

struct SnapshotOptions {
  std::string input, output, at;
  int width = 0;  // 0: the picture's own size
};
int RunSnapshot(const SnapshotOptions& o);

struct SheetOptions {
  std::string input, output;
  int columns = 4, rows = 3;
  int width = 240;  // of each picture
};
int RunSheet(const SheetOptions& o);

}  // namespace cli::media
