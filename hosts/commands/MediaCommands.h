// remux, snapshot and sheet, the commands that write MP4, Matroska and PNG
// through libavformat and libavcodec (tools/media/). The tool parses and
// checks their options itself (so usage errors and --help come from it),
// then runs them in framesift-media, the program beside it that links those
// libraries; framesift-media parses the same command line and runs them in
// its own process. Where framesift-media is not built, the tool registers
// none of them.
#pragma once

#include <memory>

#include "hosts/commands/MediaOptions.h"

namespace CLI {
class App;
}

namespace hosts {

class MediaCommands {
 public:
  // The commands as framesift-media runs them.
  struct InProcess {
    int (*remux)(const RemuxOptions&);
    int (*snapshot)(const SnapshotOptions&);
    int (*sheet)(const SheetOptions&);
  };

  // The tool: the commands are registered where framesift-media is built
  // beside it ('built'), and run there.
  MediaCommands(CLI::App& app, bool built);
  // framesift-media: registered and run in this process.
  MediaCommands(CLI::App& app, const InProcess& run);
  ~MediaCommands();

  // The exit status of the media command given; -1 when none was given.
  // argv: the command line, handed on to framesift-media.
  int Run(char** argv) const;
  // Runs the command line in framesift-media (another command that needs
  // libavcodec: 'what', as the error names it where this build has none).
  [[noreturn]] int Elsewhere(char** argv, const char* what) const;

 private:
  struct Parsed;
  void Register(CLI::App& app);
  std::unique_ptr<Parsed> m;
  bool m_built = false;
  const InProcess* m_inProcess = nullptr;
  InProcess m_run{};
};

}  // namespace hosts
