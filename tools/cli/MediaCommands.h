// remux, snapshot and sheet, the commands that write MP4, Matroska and PNG
// through libavformat and libavcodec (tools/media/). They are registered
// only where the tool is built with those libraries. The tool parses and
// checks their options itself (so usage errors and --help come from it),
// then runs them in framesift-media, the program beside it that links those
// libraries; framesift-media runs them in its own process.
#pragma once

#include <memory>

namespace CLI {
class App;
}

namespace cli {

class MediaCommands {
 public:
  explicit MediaCommands(CLI::App& app);
  ~MediaCommands();
  // The exit status of the media command given; -1 when none was given.
  // argv: the command line, handed on to framesift-media.
  int Run(char** argv) const;
  // Runs the command line in framesift-media (another command that needs
  // libavcodec: 'what', as the error names it where this build has none).
  [[noreturn]] int Elsewhere(char** argv, const char* what) const;

 private:
  struct Parsed;
  std::unique_ptr<Parsed> m;
};

}  // namespace cli
