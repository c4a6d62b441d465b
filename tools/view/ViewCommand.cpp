// framesift view PATH...: the web server, until Ctrl-C.
#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

#include "hosts/core/Failure.h"
#include "tools/media/Commands.h"
#include "tools/view/Archive.h"
#include "tools/view/PageFiles.h"
#include "tools/view/ViewServer.h"

namespace view {

namespace {

std::string ReadD3() {
  std::ifstream in(kD3Path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  if (!in || bytes.str().empty())
    throw hosts::Failure(hosts::kExitInput, std::string("view: needs Debian's node-d3 (") + kD3Path + " is missing)");
  return bytes.str();
}

// The browser, told the address (xdg-open finds the user's own).
void OpenBrowser(const std::string& address) {
  const pid_t child = fork();
  if (child == 0) {
    // Alone, with nothing of the terminal: a browser may talk a lot.
    setsid();
    std::freopen("/dev/null", "r", stdin);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execlp("xdg-open", "xdg-open", address.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    std::fprintf(stderr, "framesift: warning: could not open a browser (xdg-open); open the address by hand\n");
}

}  // namespace

}  // namespace view

int media::RunView(const hosts::ViewOptions& o) {
  using namespace view;
  // Ctrl-C and a stop are waited for here; no other thread takes them.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // Pictures and spans are decoded on the server's threads: one heap for
  // all of them keeps what one frees for another (a heap each would keep
  // tens of MB it no longer needs).
  mallopt(M_ARENA_MAX, 1);
  const std::string d3 = ReadD3();
  // The encoders' reports, and the decoders' of pictures decoded from a key
  // picture of an open group (whose first B-pictures lack a reference), are
  // not the user's business: check --decode reports what does not decode.
  av_log_set_level(AV_LOG_FATAL);
  Archive archive(o.paths, {o.jobs, 40u << 20});
  if (archive.Size() == 0) throw hosts::Failure(hosts::kExitInput, "view: no files to show");
  ViewServer server(archive, {o.audioCodec, d3});
  const std::string host = o.host.empty() ? "127.0.0.1" : o.host;
  const int port = server.Bind(host, o.port);
  if (port < 0)
    throw hosts::Failure(hosts::kExitInput,
                         "view: cannot listen on " + host + (o.port ? ":" + std::to_string(o.port) : ""));
  const std::string name = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  const std::string address = "http://" + name + ":" + std::to_string(port) + "/?t=" + server.Token();
  if (!o.host.empty())
    std::fprintf(stderr,
                 "framesift: warning: listening on %s: the traffic is plain HTTP, which anyone on the way can read\n",
                 host.c_str());
  std::printf("framesift view: %zu file%s at %s\n(Ctrl-C stops it)\n", archive.Size(), archive.Size() == 1 ? "" : "s",
              address.c_str());
  std::fflush(stdout);
  std::thread serving([&] { server.Run(); });
  if (o.open) OpenBrowser(address);
  int got = 0;
  sigwait(&stops, &got);
  server.Stop();
  serving.join();
  return hosts::kExitClean;
}
