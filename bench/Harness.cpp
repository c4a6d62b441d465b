/*
 * Times two functions against each other and turns the times into speeds and ratios. Measure first
 * settles the digest each side must answer, then picks repetition counts from one timed call per
 * side, then runs the rounds. Wrong answers are counted across the calibration and all rounds, and
 * a single one makes the row invalid instead of giving a figure.
 */
#include "bench/Harness.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace bench {
namespace {

// Runs f reps times; counts the calls that did not answer `expect`.
double Seconds(const std::function<uint64_t()>& f, int reps, uint64_t expect, int* wrong) {
  const auto t0 = std::chrono::steady_clock::now();
  int bad = 0;
  for (int i = 0; i < reps; ++i) bad += f() != expect;
  const auto t1 = std::chrono::steady_clock::now();
  *wrong += bad;
  return std::chrono::duration<double>(t1 - t0).count();
}

int RepsFor(const std::function<uint64_t()>& f, uint64_t expect, double seconds, int* wrong) {
  // The floor keeps the division finite when a call is too short for the clock. With a 0.2 s
  // round, a 0.05 s call gets 4 repetitions and a 3 s call still gets 1.
  const double once = std::max(Seconds(f, 1, expect, wrong), 1e-7);
  return static_cast<int>(std::clamp(seconds / once, 1.0, 1e7));
}

}  // namespace

// Sorts its own copy, so the caller's order survives. v must not be empty, or n / 2 - 1 wraps
// around.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

Result Measure(const Job& job, const Options& opt) {
  Result r;
  if (!job.ours || !job.peer) {
    r.error = job.note.empty() ? "row could not be prepared" : job.note;
    return r;
  }
  uint64_t expectOurs;
  if (job.check) {
    const Verdict v = job.check();
    if (!v.why.empty()) {
      r.invalid = v.why;
      return r;
    }
    expectOurs = v.oursDigest;
  } else {
    expectOurs = job.ours();
  }
  const uint64_t expectPeer = job.peer();
  if (job.sameResult && expectOurs != expectPeer) {
    r.invalid = "our result differs from the peer's";
    return r;
  }
  int oursWrong = 0, peerWrong = 0;
  const int oursReps = RepsFor(job.ours, expectOurs, opt.roundSeconds, &oursWrong);
  const int peerReps = RepsFor(job.peer, expectPeer, opt.roundSeconds, &peerWrong);
  const double oursBytes = static_cast<double>(job.oursBytes ? job.oursBytes : job.bytes);
  const double peerBytes = static_cast<double>(job.bytes);
  std::vector<double> ours, peer, ratio;
  for (int round = 0; round < opt.rounds; ++round) {
    double to, tp;
    // Alternate which side goes first, so neither always runs on a warm
    // cache or a clock that has just ramped up.
    if (round % 2 == 0) {
      to = Seconds(job.ours, oursReps, expectOurs, &oursWrong);
      tp = Seconds(job.peer, peerReps, expectPeer, &peerWrong);
    } else {
      tp = Seconds(job.peer, peerReps, expectPeer, &peerWrong);
      to = Seconds(job.ours, oursReps, expectOurs, &oursWrong);
    }
    // MB means 10^6 bytes: 200,000,000 bytes times 4 calls in 0.8 s is 1000 MB/s.
    const double mo = oursBytes * oursReps / to / 1e6;
    const double mp = peerBytes * peerReps / tp / 1e6;
    ours.push_back(mo);
    peer.push_back(mp);
    ratio.push_back(mo / mp);
  }
  if (oursWrong || peerWrong) {
    r.invalid = std::to_string(oursWrong) + " timed calls of ours and " + std::to_string(peerWrong) +
                " of the peer answered other output than the checked call";
    return r;
  }
  r.oursMBps = Median(ours);
  r.peerMBps = Median(peer);
  // The median of the per-round ratios, not the ratio of the two medians: both sides of a round
  // ran close together, so slow spells of the machine largely cancel out.
  r.ratio = Median(ratio);
  r.ratioMin = *std::min_element(ratio.begin(), ratio.end());
  r.ratioMax = *std::max_element(ratio.begin(), ratio.end());
  if (oursBytes > 0 && peerBytes > 0) {
    // Speed over bytes per call gives calls per second: 1000 MB/s on 200,000,000 bytes is 5 calls,
    // and with 300 frames each, 1500 frames/s.
    r.oursFps = r.oursMBps * 1e6 / oursBytes * static_cast<double>(job.oursFrames);
    r.peerFps = r.peerMBps * 1e6 / peerBytes * static_cast<double>(job.peerFrames);
  }
  return r;
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<uint8_t> v(n);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t x = rng();
    // Shifting the bytes out gives the same order on any host, which a memcpy of x would not.
    for (int k = 0; k < 8; ++k) v[i + k] = static_cast<uint8_t>(x >> (8 * k));
  }
  for (; i < n; ++i) v[i] = static_cast<uint8_t>(rng());
  return v;
}

}  // namespace bench
