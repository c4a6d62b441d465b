// The web server of framesift view: the page, and the answers it asks for
// (the archive's rows, a recording's summary, bins, frames, problems,
// pictures, spans to play and to download, SHA-256 sums), each request let
// through by the Guard first. Files are named by their ids; requests for
// anything else, or with ids, frames or ranges that do not hold, get a 4xx.
#pragma once

#include <memory>
#include <string>

namespace view {

class Archive;

class ViewServer {
 public:
  struct Settings {
    std::string audioCodec;  // what recorder audio is (empty: not told)
    std::string d3;          // the charting library's bytes
  };
  ViewServer(Archive& archive, Settings settings);
  ~ViewServer();
  ViewServer(const ViewServer&) = delete;
  ViewServer& operator=(const ViewServer&) = delete;

  // Binds to host (port 0: a free one); the port, or -1 when it cannot.
  int Bind(const std::string& host, int port);
  // The token the page is opened with (known once bound).
  const std::string& Token() const;
  // Serves until Stop (from another thread or a signal's waiter).
  void Run();
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

}  // namespace view
