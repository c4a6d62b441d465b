/*
 * Registers the view subcommand on a CLI11 app and binds its options to fields of the caller's
 * ViewOptions, so the values arrive there only when app parses a command line. The checks on
 * numbers and codec names run during that parse.
 */
#include "hosts/commands/ViewOptions.h"

#include <CLI/CLI.hpp>

#include "hosts/core/AudioCodec.h"

namespace hosts {

// CLI11 keeps references to the fields of o, so o must outlive the parsing of app.
CLI::App* AddViewCommand(CLI::App& app, ViewOptions& o) {
  CLI::App* c = app.add_subcommand("view", "recordings and whole archives in a browser: timeline, pictures, player");
  c->footer(
      "Starts a web server on 127.0.0.1 (a free port unless --port) and prints its address with a random token;\n"
      "Ctrl-C stops it. Files are read as check reads them, -j at a time; the page fills in as they are read.\n"
      "Examples:\n"
      "  framesift view recording.jxmf\n"
      "  framesift view --open /archive/2024-03 /archive/2024-04\n"
      "  framesift view --port 8423 --audio-codec alaw recording.jxmf");
  c->add_option("PATH", o.paths, "recordings and folders (every file under a folder)")->required();
  // The range is checked only on a value given: --port 0 is refused, while the default 0 (a free
  // port) stays.
  c->add_option("--port", o.port, "the port to listen on (default: a free one)")->check(CLI::Range(1, 65535));
  c->add_option("--host", o.host,
                "listen on this name or address instead of 127.0.0.1 (the traffic is plain HTTP: anyone on the "
                "way can read it)");
  c->add_flag("--open", o.open, "open the address in the browser (xdg-open)");
  c->add_option("-j,--jobs", o.jobs, "how many files are read at a time (default: one per core)")
      ->check(CLI::Range(1u, 4096u));
  c->add_option("--audio-codec", o.audioCodec,
                "what recorder audio is, in any case: " + AudioCodec::Names() +
                    " (recorder formats do not name their audio codec; without it the player plays no sound)")
      ->check(CLI::Validator(
          [](const std::string& name) {
            // The text returned becomes the error, as for pcm_f64le, which the codec table holds
            // but remux does not write.
            return AudioCodec::RemuxNamed(name) ? std::string() : "not an audio codec: " + name;
          },
          "NAME"));
  return c;
}

}  // namespace hosts
