#include "Harness.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace bench {
namespace {

volatile uint64_t g_sink;

double Seconds(const std::function<uint64_t()>& f, int reps) {
  const auto t0 = std::chrono::steady_clock::now();
  uint64_t d = 0;
  for (int i = 0; i < reps; ++i) d += f();
  const auto t1 = std::chrono::steady_clock::now();
  g_sink = g_sink + d;
  return std::chrono::duration<double>(t1 - t0).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int RepsFor(const std::function<uint64_t()>& f, double seconds) {
  const double once = std::max(Seconds(f, 1), 1e-7);
  return static_cast<int>(std::clamp(seconds / once, 1.0, 1e7));
}

}  // namespace

Result Measure(const Comparison&, const Job& job, const Options& opt) {
  Result r;
  if (!job.ours || !job.peer) {
    r.error = job.note.empty() ? "row could not be prepared" : job.note;
    return r;
  }
  const uint64_t a = job.ours(), b = job.peer();
  if (job.sameResult && a != b) {
    r.error = "results differ";
    return r;
  }
  const int oursReps = RepsFor(job.ours, opt.roundSeconds);
  const int peerReps = RepsFor(job.peer, opt.roundSeconds);
  std::vector<double> ours, peer, ratio;
  for (int round = 0; round < opt.rounds; ++round) {
    double to, tp;
    // Alternate which side goes first, so neither always runs on a warm
    // cache or a clock that has just ramped up.
    if (round % 2 == 0) {
      to = Seconds(job.ours, oursReps);
      tp = Seconds(job.peer, peerReps);
    } else {
      tp = Seconds(job.peer, peerReps);
      to = Seconds(job.ours, oursReps);
    }
    const double mo = static_cast<double>(job.bytes) * oursReps / to / 1e6;
    const double mp = static_cast<double>(job.bytes) * peerReps / tp / 1e6;
    ours.push_back(mo);
    peer.push_back(mp);
    ratio.push_back(mo / mp);
  }
  r.oursMBps = Median(ours);
  r.peerMBps = Median(peer);
  r.ratio = Median(ratio);
  r.ratioMin = *std::min_element(ratio.begin(), ratio.end());
  r.ratioMax = *std::max_element(ratio.begin(), ratio.end());
  if (job.bytes) {
    r.oursFps = r.oursMBps * 1e6 / static_cast<double>(job.bytes) * static_cast<double>(job.oursFrames);
    r.peerFps = r.peerMBps * 1e6 / static_cast<double>(job.bytes) * static_cast<double>(job.peerFrames);
  }
  return r;
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<uint8_t> v(n);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t x = rng();
    for (int k = 0; k < 8; ++k) v[i + k] = static_cast<uint8_t>(x >> (8 * k));
  }
  for (; i < n; ++i) v[i] = static_cast<uint8_t>(rng());
  return v;
}

}  // namespace bench
