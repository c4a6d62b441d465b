// framesift-media: remux, snapshot, sheet, check --decode and view of the framesift tool, in a
// program of their own that links libavformat, libavcodec and libswscale, so
// that the tool's other commands do not load them. The tool runs it with its
// own command line once it has checked the options; it takes the same
// command lines run by hand.
#include <cstdio>

#include <CLI/CLI.hpp>

#include "hosts/commands/CheckCommand.h"
#include "hosts/commands/Guarded.h"
#include "hosts/commands/MediaCommands.h"
#include "hosts/commands/ViewOptions.h"
#include "hosts/core/Failure.h"
#include "hosts/report/Summary.h"
#include "tools/media/Commands.h"

int main(int argc, char** argv) {
  using namespace hosts;
  CLI::App app{"framesift: remux, snapshot and sheet of recorder recordings", "framesift"};
  app.require_subcommand(1);
  app.allow_windows_style_options(false);
  MediaCommands commands(app, MediaCommands::InProcess{media::RunRemux, media::RunSnapshot, media::RunSheet});
  CheckOptions check;
  CLI::App* checkCmd = AddCheckCommand(app, check);  // check --decode
  ViewOptions viewOptions;
  CLI::App* viewCmd = AddViewCommand(app, viewOptions);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    std::fprintf(stderr, "framesift: %s (see framesift --help)\n", e.what());
    return kExitUsage;
  }
  return RunGuarded([&] {
    if (viewCmd->parsed()) return media::RunView(viewOptions);
    if (checkCmd->parsed()) return check.decode ? media::RunCheckDecode(check) : RunCheck(check, Summarize);
    const int status = commands.Run(argv);
    return status >= 0 ? status : kExitUsage;
  });
}
