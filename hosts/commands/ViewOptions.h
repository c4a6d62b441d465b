// framesift view: the options of the command that shows recordings and whole
// archives in a browser. The tool parses and checks them, then runs the
// command in framesift-media, which holds the web server; framesift-media
// takes the same command line.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace hosts {

struct ViewOptions {
  std::vector<std::string> paths;  // files and folders
  int port = 0;                    // 0: a free port
  std::string host;                // --host: the name or address to listen on (empty: 127.0.0.1)
  bool open = false;               // open the browser
  unsigned jobs = 0;               // files read at a time (0: one per core)
  std::string audioCodec;          // what recorder audio is (alaw, mulaw, ...): played and kept in downloads
};

// Adds the command to app; the options land in o.
CLI::App* AddViewCommand(CLI::App& app, ViewOptions& o);

}  // namespace hosts
