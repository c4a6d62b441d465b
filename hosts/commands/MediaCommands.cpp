/*
 * Registers the remux, snapshot and sheet commands and starts the one that was parsed. Parsing
 * fills the option structs in Parsed; Run then either calls the matching function of InProcess or,
 * through Elsewhere, replaces this process with framesift-media, which gets the same arguments.
 * The constructor must therefore come before the app parses, and Run after it.
 */
#include "hosts/commands/MediaCommands.h"

#include <CLI/CLI.hpp>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "hosts/core/AudioCodec.h"
#include "hosts/core/Failure.h"
#include "hosts/core/Rate.h"

namespace hosts {

namespace {
constexpr const char* kTimeHelp =
    "a local date-time as the frames show it (2024-03-09 14:30:10, .mmm allowed) or seconds from the first picture "
    "(12.5)";
constexpr const char* kForceHelp = "replace the output file if it exists";

// --audio-codec: a name of the tool's audio codecs, in any case.
std::string CheckAudioCodec(const std::string& name) {
  // As CLI11 expects of a validator, an empty string accepts the value and any other text is the
  // error shown.
  return AudioCodec::RemuxNamed(name) ? std::string() : "not an audio codec remux writes: " + name;
}

// --rate: pictures a second as a number or a fraction, 0.1 to 1000.
std::string CheckRate(const std::string& text) {
  // 30000/1001 is about 29.97 and passes; 2000 is refused, as is text that does not parse.
  const std::optional<Rate> r = Rate::Parse(text);
  if (!r || r->Fps() < 0.1 || r->Fps() > 1000) return "not a picture rate of 0.1 to 1000 a second: " + text;
  return {};
}
}  // namespace

// CLI11 keeps references to these fields from Register on, so they live on the heap at a fixed
// address and must outlast the parsing.
struct MediaCommands::Parsed {
  RemuxOptions remux;
  SnapshotOptions snapshot;
  SheetOptions sheet;
  CLI::App *remuxCmd = nullptr, *snapshotCmd = nullptr, *sheetCmd = nullptr;
};

// Without built nothing is registered and the command pointers stay null; Run tests m_built before
// it touches them.
MediaCommands::MediaCommands(CLI::App& app, bool built) : m(std::make_unique<Parsed>()), m_built(built) {
  if (built) Register(app);
}

// A set m_inProcess is the sign that the commands run in this program, not in framesift-media.
MediaCommands::MediaCommands(CLI::App& app, const InProcess& run)
    : m(std::make_unique<Parsed>()), m_built(true), m_inProcess(&m_run), m_run(run) {
  Register(app);
}

void MediaCommands::Register(CLI::App& app) {
  RemuxOptions& r = m->remux;
  m->remuxCmd = app.add_subcommand("remux", "write the video and audio into MP4 or Matroska without re-encoding");
  m->remuxCmd->footer(
      "Time stamps come from the frames' date-times, the container's time stamps or the frame rate; a gap in the\n"
      "recording stays a gap. Damaged frames are left out (and the predicted pictures that need them, up to the\n"
      "next key picture). A summary line tells what went in and what was left out.\n"
      "Examples:\n"
      "  framesift remux recording.jxmf recording.mp4\n"
      "  framesift remux recording.jxmf recording.mkv --audio-codec alaw\n"
      "  framesift remux recording.sc part.mp4 --start \"2019-03-09 09:15:01\" --end \"2019-03-09 09:15:03\"\n"
      "  framesift remux recording.avi first-minute.mkv --end 60\n"
      "  ffprobe recording.mp4");
  m->remuxCmd->add_option("IN", r.input, "the recording (a file)")->required();
  m->remuxCmd->add_option("OUT", r.output, "the file to write: .mp4 or .mkv")->required();
  m->remuxCmd->add_option("--format", r.format, "mp4 or mkv, whatever OUT's extension")
      ->check(CLI::IsMember({"mp4", "mkv"}));
  m->remuxCmd->add_option("--start", r.start, std::string("begin at the key picture at or before TIME: ") + kTimeHelp);
  m->remuxCmd->add_option("--end", r.end, "end before the first key picture at or after TIME");
  m->remuxCmd
      ->add_option("--audio-codec", r.audioCodec,
                   "what the audio is, in any case: " + AudioCodec::Names() +
                       "; over the file's own codec where it names one (AVI, program streams); recorder audio is "
                       "left out without it. MPEG audio names are checked against the audio's frame headers")
      ->check(CLI::Validator(CheckAudioCodec, "NAME"));
  // The validator runs before the callback, so text that does not parse never reaches the
  // dereference here.
  m->remuxCmd
      ->add_option_function<std::string>(
          "--rate", [&r](const std::string& text) { r.rate = *Rate::Parse(text); },
          "pictures a second (25, 12.5, 30000/1001), over the file's own rate")
      ->check(CLI::Validator(CheckRate, "RATE"));
  m->remuxCmd->add_flag("--keep-damaged", r.keepDamaged, "keep damaged frames");
  m->remuxCmd->add_flag("--force", r.force, kForceHelp);

  SnapshotOptions& s = m->snapshot;
  m->snapshotCmd =
      app.add_subcommand("snapshot", "decode the key picture at or before a time and write it as a picture");
  m->snapshotCmd->footer(
      "Examples:\n"
      "  framesift snapshot recording.jxmf --at \"2024-03-09 14:30:12\" -o picture.png\n"
      "  framesift snapshot recording.avi --at 2.5 -o picture.jpg --width 320");
  m->snapshotCmd->add_option("IN", s.input, "the recording (a file)")->required();
  m->snapshotCmd->add_option("--at", s.at, std::string("TIME: ") + kTimeHelp)->required();
  m->snapshotCmd->add_option("-o,--output", s.output, "the picture to write: .png, .jpg (.jpeg) or .bmp")->required();
  // Checked only when given; otherwise the width that SnapshotOptions starts with stays.
  m->snapshotCmd->add_option("--width", s.width, "scale to this width (the height follows)")
      ->check(CLI::Range(16, 8192));
  m->snapshotCmd->add_flag("--force", s.force, kForceHelp);

  SheetOptions& h = m->sheet;
  m->sheetCmd =
      app.add_subcommand("sheet", "a contact sheet: key pictures spread over the recording, each with its time");
  m->sheetCmd->footer(
      "Examples:\n"
      "  framesift sheet recording.jxmf -o sheet.png\n"
      "  framesift sheet recording.mpg -o sheet.jpg --columns 6 --rows 4 --width 160");
  m->sheetCmd->add_option("IN", h.input, "the recording (a file)")->required();
  m->sheetCmd->add_option("-o,--output", h.output, "the picture to write: .png, .jpg (.jpeg) or .bmp")->required();
  // The numbers in parentheses here and below are help text only: the defaults are the initial
  // values of SheetOptions, and the two must be kept in step.
  m->sheetCmd->add_option("--columns", h.columns, "pictures a row (4)")->check(CLI::Range(1, 32));
  m->sheetCmd->add_option("--rows", h.rows, "rows at most (3)")->check(CLI::Range(1, 32));
  m->sheetCmd->add_option("--width", h.width, "width of each picture (240)")->check(CLI::Range(32, 2048));
  m->sheetCmd->add_flag("--force", h.force, kForceHelp);
}

// Defined here, where Parsed is complete, as unique_ptr needs the full type to delete it.
MediaCommands::~MediaCommands() = default;

// Answers -1 when none of these commands was parsed, so the caller can go on to its own; otherwise
// the exit status.
int MediaCommands::Run(char** argv) const {
  if (!m_built || (!m->remuxCmd->parsed() && !m->snapshotCmd->parsed() && !m->sheetCmd->parsed())) return -1;
  if (!m_inProcess) return Elsewhere(argv, nullptr);
  if (m->remuxCmd->parsed()) return m_inProcess->remux(m->remux);
  if (m->snapshotCmd->parsed()) return m_inProcess->snapshot(m->snapshot);
  return m_inProcess->sheet(m->sheet);
}

// Does not return to its caller: it becomes framesift-media or throws a Failure. what names the
// feature in the messages.
int MediaCommands::Elsewhere(char** argv, const char* what) const {
  if (m_inProcess) throw Failure(kExitUsage, std::string(what) + " runs in framesift itself");
#ifndef _WIN32
  if (m_built) {
    // framesift-media beside this program's own file.
    char self[4096];
    // readlink adds no terminating zero, so the string is built from the length n. Where the link
    // cannot be read, argv[0] serves instead.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv[0]);
    const size_t slash = path.rfind('/');
    // /usr/bin/framesift leads to /usr/bin/framesift-media; a bare name without a slash leads to
    // ./framesift-media.
    path = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/framesift-media";
    // A successful execv discards this program's stdio buffers, so pending output has to go out
    // first.
    std::fflush(stdout);
    argv[0] = path.data();
    // Returns only on failure, so the throw below needs no test. The arguments after argv[0] go
    // over unchanged and are parsed again there.
    execv(path.c_str(), argv);
    throw Failure(kExitInput, "cannot run " + path + ": " + std::strerror(errno));
  }
#else
  (void)argv;
#endif
  // Reached where framesift-media was not built, and on Windows, where the block above is left
  // out.
  throw Failure(kExitUsage, std::string(what) +
                                " needs framesift-media, which this build leaves out (it needs "
                                "libavformat, libavcodec and libswscale)");
}

}  // namespace hosts
