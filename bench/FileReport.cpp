// compare --report, the part on whole files: FSX_ParseFile of a 1 GB JXMF
// file (seconds, MB/s and the peak resident size of a process that does
// nothing else).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Inputs.h"
#include "Rows.h"
#include "framesift.h"

namespace bench {
namespace {

struct ChildRun {
  bool ok = false;
  double seconds = 0;
  long maxRssKb = 0;
  uint64_t frames = 0, flagged = 0;
};

// Runs body in a child process of its own, so that its peak resident size
// is its own; body answers the frames it took and how many were flagged.
template <typename Body>
ChildRun InChild(Body body) {
  ChildRun r;
  int fds[2];
  if (pipe(fds) != 0) return r;
  const pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    close(fds[0]);
    const auto t0 = std::chrono::steady_clock::now();
    uint64_t counts[2] = {0, 0};
    const bool ok = body(&counts[0], &counts[1]);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double out[3] = {ok ? s : -1.0, static_cast<double>(counts[0]), static_cast<double>(counts[1])};
    ssize_t w = write(fds[1], out, sizeof out);
    _exit(w == sizeof out ? 0 : 1);
  }
  close(fds[1]);
  double in[3] = {-1, 0, 0};
  const ssize_t n = read(fds[0], in, sizeof in);
  close(fds[0]);
  int status = 0;
  struct rusage use {};
  if (wait4(pid, &status, 0, &use) != pid || n != sizeof in || in[0] < 0) return r;
  r.ok = true;
  r.seconds = in[0];
  r.frames = static_cast<uint64_t>(in[1]);
  r.flagged = static_cast<uint64_t>(in[2]);
  r.maxRssKb = use.ru_maxrss;
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void ParseFileRow(const Options& opt) {
  std::string error;
  const std::string path = JxmfFile(opt.quick ? (256ull << 20) : (1024ull << 20), &error);
  if (path.empty()) {
    std::printf("FSX_ParseFile: %s\n", error.c_str());
    return;
  }
  const uint64_t bytes = FileSize(path);
  std::vector<double> seconds;
  ChildRun last;
  for (int i = 0; i < (opt.quick ? 3 : 5); ++i) {
    last = InChild([&](uint64_t* frames, uint64_t* flagged) {
      FSX_HANDLE h = nullptr;
      if (FSX_CreateFile(path.c_str(), &h) != 0) return false;
      const bool parsed = FSX_ParseFile(h) == 0;
      FSX_FrameInfo f;
      while (parsed && FSX_GetMediaFrame(h, &f) == 0) {
        ++*frames;
        *flagged += f.ErrorFlags != 0;
      }
      FSX_Destroy(h);
      return parsed;
    });
    if (!last.ok) {
      std::printf("FSX_ParseFile of %s failed\n", path.c_str());
      return;
    }
    seconds.push_back(last.seconds);
  }
  const double s = Median(seconds);
  std::printf("\nFSX_ParseFile + every frame taken, %s (%llu MB): %.3f s median of %zu, %.0f MB/s, peak RSS %.0f MB, "
              "%llu frames, %llu flagged\n",
              path.c_str(), static_cast<unsigned long long>(bytes >> 20), s, seconds.size(),
              static_cast<double>(bytes) / s / 1e6, static_cast<double>(last.maxRssKb) / 1024,
              static_cast<unsigned long long>(last.frames), static_cast<unsigned long long>(last.flagged));
}

}  // namespace

void RunFileReport(const Options& opt) { ParseFileRow(opt); }

}  // namespace bench
