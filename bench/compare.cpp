// bench/compare: runs each comparison of the table below and prints one row
// per comparison, then how many targets were met. The first line names the
// machine: processor, cores, the vector paths the library chose, compiler.
//
//   compare [--quick] [--rounds N] [--filter TEXT] [--list] [--ours-once] [--report]
//   compare --make ps-recorder-h264 BYTES   (makes an input of another benchmark, prints its path)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/Harness.h"
#include "bench/Inputs.h"
#include "bench/Machine.h"
#include "bench/Rows.h"

namespace {

std::vector<bench::Comparison> Table() {
  std::vector<bench::Comparison> t = {
      bench::SyncScanRow(), bench::StartCodeScanRow(), bench::Crc32Row(),
      bench::WordSumRow(),  bench::JxmfDemuxRow(),     bench::StartCodeDemuxRow(),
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

// Measures and prints one row (a reference row's ratio goes to ratios);
// answers whether it met the target.
bool Row(const bench::Comparison& c, const bench::Options& opt, bool once, std::map<std::string, double>& ratios,
         double target = 0) {
  const bench::Job job = c.make(opt);
  if (c.reference) ratios[c.name] = 0;  // set below when it is measured
  if (once) {
    // For profilers: our side of each row once, nothing timed.
    if (job.ours) std::printf("%s: %llu\n", c.name.c_str(), static_cast<unsigned long long>(job.ours()));
    return false;
  }
  const bench::Result r = bench::Measure(job, opt);
  const std::string shown = c.reference ? "-" : Target(target);
  bool ok = false;
  if (!r.error.empty()) {
    std::printf("%-44s %s\n", c.name.c_str(), r.error.c_str());
  } else if (!r.invalid.empty()) {
    std::printf("%-44s %10s %10s  %-22s %8s %6s  %s\n", c.name.c_str(), "invalid", "-", "-", shown.c_str(),
                c.reference ? "-" : "no", c.peer.c_str());
    std::printf("    invalid: %s\n", r.invalid.c_str());
  } else {
    ok = !c.reference && r.ratio >= target;
    if (c.reference) ratios[c.name] = r.ratio;
    char ratio[64];
    std::snprintf(ratio, sizeof ratio, "%.2f (%.2f-%.2f)", r.ratio, r.ratioMin, r.ratioMax);
    std::printf("%-44s %10.0f %10.0f  %-22s %8s %6s  %s\n", c.name.c_str(), r.oursMBps, r.peerMBps, ratio,
                shown.c_str(),
                c.reference ? "-"
                : ok        ? "yes"
                            : "no",
                c.peer.c_str());
    if (job.oursFrames)
      std::printf("    frames/s: ours %.0f (%llu frames), peer %.0f (%llu frames)\n", r.oursFps,
                  static_cast<unsigned long long>(job.oursFrames), r.peerFps,
                  static_cast<unsigned long long>(job.peerFrames));
  }
  if (!job.note.empty() && r.error.empty()) std::printf("    %s\n", job.note.c_str());
  std::fflush(stdout);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && !std::strcmp(argv[1], "--make") && !std::strcmp(argv[2], "ps-recorder-h264")) {
    // A program stream as recorders write it, of about BYTES bytes.
    std::string error;
    const std::string path =
        bench::ContainerFile(bench::Container::PsRecorderH264, std::strtoull(argv[3], nullptr, 10), &error);
    if (path.empty()) {
      std::fprintf(stderr, "compare: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
  }
  bench::Options opt;
  std::string filter;
  bool list = false, roundsGiven = false, once = false, report = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--quick")) {
      opt.quick = true;
    } else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) {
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
  if (opt.quick) {
    opt.roundSeconds = 0.05;
    if (!roundsGiven) opt.rounds = 9;
  }
  if (opt.rounds < 1) return Usage();

  std::printf("machine: %s\n", bench::DescribeMachine().c_str());
  if (report) return bench::RunReport(opt);
  const auto table = Table();
  if (list) {
    for (const auto& c : table) std::printf("%s\n", c.name.c_str());
    return 0;
  }
  std::printf("%-44s %10s %10s  %-22s %8s %6s  %s\n", "comparison", "ours MB/s", "peer MB/s", "ratio (min-max)",
              "target", "met", "peer");
  int met = 0, total = 0;
  std::map<std::string, double> ratios;  // of the reference rows run
  // Runs and prints one row; answers whether it met its target.
  const auto run = [&](const bench::Comparison& c) {
    double target = c.target;
    if (!c.ceiling.empty()) {
      if (!ratios.count(c.ceiling)) {  // the ceiling is measured in this run too, just before
        const auto ref = std::find_if(table.begin(), table.end(), [&](const auto& t) { return t.name == c.ceiling; });
        if (ref != table.end()) Row(*ref, opt, once, ratios);
      }
      const auto r = ratios.find(c.ceiling);
      if (r != ratios.end() && r->second > 0) target = std::min(target, 0.9 * r->second);
    }
    return Row(c, opt, once, ratios, target);
  };
  for (const auto& c : table) {
    if (!filter.empty() && c.name.find(filter) == std::string::npos) continue;
    if (c.reference && ratios.count(c.name)) continue;  // run already as a ceiling
    if (c.reference) {
      Row(c, opt, once, ratios);
      continue;
    }
    ++total;
    met += run(c);
  }
  std::printf("%d of %d targets met (%d rounds, interleaved)\n", met, total, opt.rounds);
  return 0;
}
