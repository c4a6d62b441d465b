// framesift: look inside recorder recordings from the command line.
#include <cstdio>
#include <exception>

#include <CLI/CLI.hpp>

#include "hosts/commands/CheckCommand.h"
#include "hosts/commands/ExtractCommand.h"
#include "hosts/commands/Guarded.h"
#include "hosts/commands/MediaCommands.h"
#include "hosts/commands/ViewOptions.h"
#include "hosts/core/Failure.h"
#include "hosts/core/Names.h"
#include "hosts/report/Summary.h"
#include "tools/cli/Commands.h"

namespace {

constexpr const char* kFileHelp = "the recording; - reads standard input as a stream";
constexpr const char* kFilesHelp =
    "the recording (- reads standard input as a stream), or several recordings and folders: then every file under "
    "the folders, one summary line per file and a total";
#ifdef FRAMESIFT_HAVE_MEDIA
constexpr bool kMediaBuilt = true;  // framesift-media is built beside the tool
#else
constexpr bool kMediaBuilt = false;
#endif

constexpr const char* kJobsHelp = "with several files: how many are read at a time (default: one per core)";

// Adds a subcommand whose --help ends with the examples. The app owns the returned object, so
// callers keep the plain pointer only to add options and to ask parsed() later.
CLI::App* Command(CLI::App& app, const char* name, const char* about, const char* examples) {
  CLI::App* c = app.add_subcommand(name, about);
  c->footer(std::string("Examples:\n") + examples);
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace cli;
  using namespace hosts;
  CLI::App app{"framesift: look inside the audio/video recordings of video recorders", "framesift"};
  // Exactly one command: none or two is a parse error, reported by the catch below.
  app.require_subcommand(1);
  // "/path" is a file name, not an option, on Windows too (subcommands
  // inherit this setting when they are added).
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", std::string("framesift ") + FRAMESIFT_VERSION);
  // The status numbers are written out in this text, so it has to change together with the kExit
  // constants.
  app.footer(
      "Run 'framesift COMMAND --help' for the options and examples of a command.\n"
      "Exit status: 0 done (check: clean), 1 check found damage, 2 usage error, 3 input cannot be read.\n"
      "info, check and index over several files or folders: the worst status of the files.");

  // CLI11 keeps references to the fields bound below and writes to them during parse. The option
  // structs are therefore locals of main, which live until the chosen command has run.
  InfoOptions info;
  CLI::App* infoCmd = Command(app, "info", "format, codecs, picture sizes, rates, frame counts, time span, damage",
                              "  framesift info recording.jxmf\n  cat recording.jxmf | framesift info --json -\n"
                              "  framesift info -j 8 /archive/2024-03");
  infoCmd->add_option("FILE", info.files, kFilesHelp)->required();
  infoCmd->add_flag("--json", info.json, "one JSON object (per file)");
  // Range refuses 0 and anything above 4096 as a usage error. Without the option, jobs keeps the
  // value InfoOptions gives it.
  infoCmd->add_option("-j,--jobs", info.jobs, kJobsHelp)->check(CLI::Range(1u, 4096u));

  FramesOptions frames;
  CLI::App* framesCmd =
      Command(app, "frames", "one row per frame: offset, kind, codec, size, picture, key, time, flags",
              "  framesift frames recording.jxmf\n"
              "  framesift frames --json --video recording.jxmf | jq .frame_length\n"
              "  framesift frames --kind key --csv recording.jxmf > keys.csv\n"
              "  framesift frames --ivs recording.jxmf");
  framesCmd->add_option("FILE", frames.file, kFileHelp)->required();
  // Kept in a variable because --csv needs it for excludes: giving both flags fails in parse, so
  // RunFrames never has to choose between them.
  CLI::Option* json = framesCmd->add_flag("--json", frames.json, "JSON Lines: one object per frame");
  framesCmd->add_flag("--csv", frames.csv, "comma-separated values with a header line")->excludes(json);
  framesCmd->add_flag("--video", frames.video, "video frames only");
  framesCmd->add_flag("--audio", frames.audio, "audio frames only");
  // The accepted words come from KindNames, so a kind missing from that list is refused here even
  // if KindName can return it.
  framesCmd->add_option("--kind", frames.kind, "frames of one kind only")->check(CLI::IsMember(KindNames()));
  framesCmd->add_flag("--ivs", frames.ivs, "IVS analytics frames only, with their objects and table");

  CheckOptions check;
  // framesift-media registers check through AddCheckCommand too, so a check command line handed on
  // to it is parsed by the same kind of definition.
  CLI::App* checkCmd = AddCheckCommand(app, check);

  IndexOptions index;
  CLI::App* indexCmd = Command(app, "index", "the library's file index (key frames, or every frame) and its summary",
                               "  framesift index recording.jxmf\n  framesift index --all --json recording.jxmf\n"
                               "  framesift index -j 4 /archive/2024-03");
  indexCmd->add_option("FILE", index.files, "the recording (a file), or several recordings and folders")->required();
  indexCmd->add_flag("--all", index.all, "index every frame, not only key frames");
  indexCmd->add_flag("--json", index.json, "one JSON object (per file)");
  indexCmd->add_option("-j,--jobs", index.jobs, kJobsHelp)->check(CLI::Range(1u, 4096u));

  WalkOptions walk;
  CLI::App* walkCmd = Command(app, "walk", "the library's frame-by-frame file walk: one line per callback",
                              "  framesift walk recording.jxmf\n  framesift walk --from 0x1000 recording.jxmf");
  walkCmd->add_option("FILE", walk.file, "the recording (a file)")->required();
  walkCmd->add_option("--from", walk.from, "file offset to start at (decimal, 0x hex, K/M/G suffix)");
  walkCmd->add_flag("--json", walk.json, "JSON Lines: one object per call");

  ExtractOptions extract;
  CLI::App* extractCmd = Command(app, "extract", "write the elementary video and audio streams",
                                 "  framesift extract recording.jxmf --video out.h264 --audio out.raw\n"
                                 "  ffprobe out.h264");
  extractCmd->add_option("FILE", extract.file, kFileHelp)->required();
  extractCmd->add_option("--video", extract.video, "file for the video payloads");
  extractCmd->add_option("--audio", extract.audio, "file for the audio payloads");
  extractCmd->add_flag("--force", extract.force, "replace the output files if they exist");

  PlotOptions plot;
  CLI::App* plotCmd = Command(app, "plot", "an SVG picture: frame sizes over time, key frames, gaps and damage",
                              "  framesift plot recording.jxmf -o recording.svg");
  plotCmd->add_option("FILE", plot.file, kFileHelp)->required();
  // Required, so a plot without -o ends as a usage error before the recording is opened.
  plotCmd->add_option("-o,--output", plot.output, "the SVG file to write")->required();
  plotCmd->add_flag("--force", plot.force, "replace the output file if it exists");

  ViewOptions viewOptions;
  CLI::App* viewCmd = AddViewCommand(app, viewOptions);

  // All commands must be registered by this point, because the test below looks for the first word
  // among them.
  MediaCommands media(app, kMediaBuilt);  // remux, snapshot, sheet (where built with libavformat)

  // A first word that names no command, said as it is (CLI11 would ask for
  // a command).
  if (argc > 1) {
    // Only the first word is judged, so options must follow the command: "framesift --json info"
    // stops here with "unknown option: --json". With no words at all, parse reports the missing
    // command.
    const std::string first = argv[1];
    const bool option = !first.empty() && first[0] == '-';
    // These are the only first words accepted that are not commands; another option for the tool
    // as a whole would have to be added here too.
    bool known = first == "--help" || first == "-h" || first == "--version";
    // The empty filter makes CLI11 return every registered subcommand. Without an argument it
    // would return only those already parsed, and nothing has been parsed yet.
    for (const CLI::App* c : app.get_subcommands({})) known = known || c->check_name(first);
    if (!known) {
      std::fprintf(stderr, "framesift: %s: %s (see framesift --help)\n", option ? "unknown option" : "unknown command",
                   first.c_str());
      return kExitUsage;
    }
  }
  try {
    app.parse(argc, argv);
    // Each output is optional alone, but one of them is needed. ValidationError is a ParseError,
    // so throwing it inside the try gives the same message form and status as CLI11's own errors.
    if (extractCmd->parsed() && extract.video.empty() && extract.audio.empty())
      throw CLI::ValidationError("extract: give --video FILE, --audio FILE or both");
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help and --version as exceptions with exit code 0, and app.exit prints their
    // text. Real errors skip app.exit, since it would return CLI11's own codes instead of
    // kExitUsage.
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    std::fprintf(stderr, "framesift: %s (see framesift --help)\n", e.what());
    return kExitUsage;
  }

  // One branch runs, as parse has accepted exactly one command. A command added above needs a
  // branch here as well, or it falls through to the last return and ends as a usage error.
  return RunGuarded([&] {
    if (infoCmd->parsed()) return RunInfo(info);
    if (framesCmd->parsed()) return RunFrames(frames);
    // Must come before the plain check below, which would otherwise take the command and ignore
    // --decode.
    if (checkCmd->parsed() && check.decode) return media.Elsewhere(argv, "check --decode");
    if (checkCmd->parsed()) return RunCheck(check, Summarize);
    if (indexCmd->parsed()) return RunIndex(index);
    if (walkCmd->parsed()) return RunWalk(walk);
    if (extractCmd->parsed()) return RunExtract(extract);
    if (plotCmd->parsed()) return RunPlot(plot);
    if (viewCmd->parsed()) return media.Elsewhere(argv, "view");
    // A negative status means that no media command was given; 0 is a normal result, so the test
    // is >= 0.
    if (int status = media.Run(argv); status >= 0) return status;
    return kExitUsage;
  });
}
