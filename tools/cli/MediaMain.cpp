// framesift-media: remux, snapshot, sheet, check --decode and view of the framesift tool, in a
// program of their own that links libavformat, libavcodec and libswscale, so
// that the tool's other commands do not load them. The tool runs it with its
// own command line once it has checked the options; it takes the same
// command lines run by hand.
#include <cstdio>

#include <CLI/CLI.hpp>

#include "../media/MediaOptions.h"
#include "Cli.h"
#include "Commands.h"
#include "MediaCommands.h"
#include "Summary.h"
#include "ViewOptions.h"

int main(int argc, char** argv) {
  using namespace cli;
  CLI::App app{"framesift: remux, snapshot and sheet of recorder recordings", "framesift"};
  app.require_subcommand(1);
  app.allow_windows_style_options(false);
  MediaCommands media(app);
  CheckOptions check;
  CLI::App* checkCmd = AddCheckCommand(app, check);  // check --decode
  view::ViewOptions viewOptions;
  CLI::App* viewCmd = view::AddViewCommand(app, viewOptions);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    std::fprintf(stderr, "framesift: %s (see framesift --help)\n", e.what());
    return kExitUsage;
  }
  return RunGuarded([&] {
    if (viewCmd->parsed()) return view::RunView(viewOptions);
    if (checkCmd->parsed()) return check.decode ? media::RunCheckDecode(check) : RunCheck(check, Summarize);
    const int status = media.Run(argv);
    return status >= 0 ? status : kExitUsage;
  });
}
