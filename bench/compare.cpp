// bench/compare: runs each comparison of the table below and prints one row
// per comparison, then how many targets were met. The first line names the
// machine: processor, cores, the vector paths the library chose, compiler.
//
//   compare [--quick] [--rounds N] [--filter TEXT] [--list] [--ours-once] [--report]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Harness.h"
#include "Machine.h"
#include "Rows.h"

namespace {

std::vector<bench::Comparison> Table() {
  // Rows are printed in this order. A thread row holds only a name, a target and a `make` function
  // here; its input and its worker threads come into being when main calls `make`.
  std::vector<bench::Comparison> t = {
      bench::SyncScanRow(),   bench::StartCodeScanRow(), bench::Crc32Row(),
      bench::WordSumRow(),    bench::JxmfDemuxRow(),     bench::StartCodeDemuxRow(),
  };
  for (auto& c : bench::ContainerRows()) t.push_back(std::move(c));
  t.push_back(bench::IndexRow());
  for (auto& c : bench::ThreadRows()) t.push_back(std::move(c));
  return t;
}

int Usage() {
  std::fprintf(stderr, "usage: compare [--quick] [--rounds N] [--filter TEXT] [--list] [--ours-once] [--report]\n");
  return 2;
}

// The row for 4 threads has the target 0.8 * 4, shown as ">= 3.20".
std::string Target(double t) {
  char s[32];
  std::snprintf(s, sizeof s, ">= %.2f", t);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  bench::Options opt;
  std::string filter;
  bool list = false, roundsGiven = false, once = false, report = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--quick")) {
      opt.quick = true;
    } else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) {
      // atoi turns text that is not a number into 0, which the range check after the loop rejects
      // with the usage text.
      opt.rounds = std::atoi(argv[++i]);
      roundsGiven = true;
    } else if (!std::strcmp(argv[i], "--filter") && i + 1 < argc) {
      filter = argv[++i];
    } else if (!std::strcmp(argv[i], "--report")) {
      report = true;
    } else if (!std::strcmp(argv[i], "--ours-once")) {
      once = true;
    } else if (!std::strcmp(argv[i], "--list")) {
      list = true;
    } else {
      return Usage();
    }
  }
  // Applied after all arguments are read, so `--rounds 3 --quick` and `--quick --rounds 3` both
  // keep 3 rounds.
  if (opt.quick) {
    opt.roundSeconds = 0.05;
    if (!roundsGiven) opt.rounds = 9;
  }
  if (opt.rounds < 1) return Usage();

  std::printf("machine: %s\n", bench::DescribeMachine().c_str());
  // The report returns before the table is built, so --list, --filter and --ours-once have no
  // effect on it.
  if (report) return bench::RunReport(opt);
  const auto table = Table();
  if (list) {
    for (const auto& c : table) std::printf("%s\n", c.name.c_str());
    return 0;
  }
  std::printf("%-44s %10s %10s  %-22s %8s %6s  %s\n", "comparison", "ours MB/s", "peer MB/s", "ratio (min-max)",
              "target", "met", "peer");
  int met = 0, total = 0;
  for (const auto& c : table) {
    // A case-sensitive substring match. A row left out is not counted in the total and its input
    // is never prepared.
    if (!filter.empty() && c.name.find(filter) == std::string::npos) continue;
    ++total;
    // The job lives for one pass of the loop. When it goes, a thread row's crews are destroyed and
    // their threads joined, so they do not linger into the next row.
    const bench::Job job = c.make(opt);
    if (once) {
      // For profilers: our side of each row once, nothing timed.
      if (job.ours) std::printf("%s: %llu\n", c.name.c_str(), static_cast<unsigned long long>(job.ours()));
      continue;
    }
    const bench::Result r = bench::Measure(job, opt);
    // A row with an error or an invalid result stays in the total but never counts as met.
    if (!r.error.empty()) {
      std::printf("%-44s %s\n", c.name.c_str(), r.error.c_str());
    } else if (!r.invalid.empty()) {
      std::printf("%-44s %10s %10s  %-22s %8s %6s  %s\n", c.name.c_str(), "invalid", "-", "-", Target(c.target).c_str(),
                  "no", c.peer.c_str());
      std::printf("    invalid: %s\n", r.invalid.c_str());
    } else {
      // Compares the unrounded ratio: 1.596 against a target of 1.6 prints as 1.60 and still says
      // "no".
      const bool ok = r.ratio >= c.target;
      met += ok;
      char ratio[64];
      std::snprintf(ratio, sizeof ratio, "%.2f (%.2f-%.2f)", r.ratio, r.ratioMin, r.ratioMax);
      std::printf("%-44s %10.0f %10.0f  %-22s %8s %6s  %s\n", c.name.c_str(), r.oursMBps, r.peerMBps, ratio,
                  Target(c.target).c_str(), ok ? "yes" : "no", c.peer.c_str());
      // Program stream thread rows pass 0 frames, so they get no frame rate line.
      if (job.oursFrames)
        std::printf("    frames/s: ours %.0f (%llu frames), peer %.0f (%llu frames)\n", r.oursFps,
                    static_cast<unsigned long long>(job.oursFrames), r.peerFps,
                    static_cast<unsigned long long>(job.peerFrames));
    }
    if (!job.note.empty() && r.error.empty()) std::printf("    %s\n", job.note.c_str());
    // Shows each finished row at once even when stdout is a pipe or a file.
    std::fflush(stdout);
  }
  std::printf("%d of %d targets met (%d rounds, interleaved)\n", met, total, opt.rounds);
  // Missed targets do not change the exit status.
  return 0;
}
