// compare --report: the framesift tool as a whole process on program
// stream files (H.264, as recorders write them) of growing size (peak resident size, MB/s, and the MB/s
// against the smallest file's), and its start-up time.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/Inputs.h"
#include "bench/Rows.h"

namespace bench {

int RunReport(const Options& opt) {
  const std::string cli = CliPath();
  std::printf("framesift tool: %s\n", cli.c_str());
  // Start-up: the version line, and a check of a 64 KB recording.
  std::string error;
  const std::string tiny = WorkDir() + "/tiny.jxmf";
  {
    const std::vector<uint8_t> s = JxmfStream(64u << 10, 9, FrameSizes::Mixed).bytes;
    FILE* f = std::fopen(tiny.c_str(), "wb");
    if (f) {
      std::fwrite(s.data(), 1, s.size(), f);
      std::fclose(f);
    }
  }
  for (const auto& [what, argv] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"--version", {cli, "--version"}}, {"check of a 64 KB file", {cli, "check", "-q", tiny}}}) {
    std::vector<double> ms;
    int status = 0;
    for (int i = 0; i < 21; ++i) {
      const ProcessRun r = RunProcess(argv);
      ms.push_back(r.seconds * 1e3);
      if (r.status != 0) status = r.status;
    }
    // The peak of the program alone, from a run of its own.
    const ProcessRun m = RunMeasured(argv);
    std::printf("start-up, %-22s %7.2f ms median of 21, peak RSS %ld KB, exit %d\n", what.c_str(), Median(ms),
                m.status == 0 ? m.maxRssKb : 0L, status != 0 ? status : m.status);
  }
  std::printf("\n%-10s %10s %10s %12s %10s\n", "PS file", "MB/s", "vs first", "peak RSS MB", "exit");
  const std::vector<uint64_t> sizes = opt.quick ? std::vector<uint64_t>{60ull << 20, 200ull << 20, 400ull << 20}
                                                : std::vector<uint64_t>{300ull << 20, 1ull << 30, 2ull << 30};
  double first = 0;
  for (uint64_t size : sizes) {
    const std::string path = ContainerFile(Container::PsRecorderH264, size, &error);
    if (path.empty()) {
      std::printf("%-10s %s\n", (std::to_string(size >> 20) + " MB").c_str(), error.c_str());
      continue;
    }
    const uint64_t bytes = FileSize(path);
    std::vector<double> mbps;
    long rss = 0;
    int status = 0;
    for (int i = 0; i < (opt.quick ? 3 : 5); ++i) {
      const ProcessRun r = RunProcess({cli, "check", "-q", path});
      mbps.push_back(static_cast<double>(bytes) / r.seconds / 1e6);
      if (r.status != 0) status = r.status;
    }
    const ProcessRun measured = RunMeasured({cli, "check", "-q", path});
    rss = measured.status == 0 ? measured.maxRssKb : 0;
    if (measured.status != 0) status = measured.status;
    const double m = Median(mbps);
    if (first == 0) first = m;
    std::printf("%-10s %10.0f %10.2f %12.1f %10d\n", (std::to_string(bytes >> 20) + " MB").c_str(), m, m / first,
                static_cast<double>(rss) / 1024, status);
    std::fflush(stdout);
  }
  RunFileReport(opt);
  return 0;
}

}  // namespace bench
