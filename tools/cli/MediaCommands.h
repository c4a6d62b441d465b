// remux, snapshot and sheet, the commands that write MP4, Matroska and PNG
// through libavformat and libavcodec (tools/media/). They are registered
// only where the tool is built with those libraries.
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
  int Run() const;

 private:
  struct Parsed;
  std::unique_ptr<Parsed> m;
};

}  // namespace cli
