// The comparison harness of bench/compare: each row runs our code and a
// peer on the same bytes, interleaved round by round, and reports both
// speeds and the ratio of their times in each round.
//
// A row is a Comparison: its name, the peer's name, the target ratio and a
// function that builds the inputs and answers a Job. To add a row, write
// its maker in a bench/*Rows.cpp file, declare it in Rows.h and list it in
// the table in compare.cpp.
//
// A figure counts only when the work it times is right: before timing, the
// row's check looks at what our side hands out (against the peer's output
// or an independent reference), and every timed call must then answer the
// digest of the checked call. A row whose check fails is invalid: it is
// not timed and counts as not met.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Options {
  bool quick = false;  // smaller inputs, shorter rounds
  int rounds = 15;
  double roundSeconds = 0.2;  // time per side per round (at least)
};

// The outcome of a row's check: empty `why` when the output is right.
struct Verdict {
  std::string why;
  uint64_t oursDigest = 0;  // what every timed call of ours must answer
  static Verdict Ok(uint64_t digest) { return {{}, digest}; }
  static Verdict Wrong(std::string why) { return {std::move(why), 0}; }
};

// One prepared comparison. Each side processes its bytes once per call and
// answers a digest of its result (sync positions, frame lengths and flags,
// checksums).
struct Job {
  uint64_t bytes = 0;      // bytes per call of the peer (and of ours, unless oursBytes)
  uint64_t oursBytes = 0;  // non-zero: bytes per call of ours (the thread rows)
  std::function<uint64_t()> ours;
  std::function<uint64_t()> peer;
  // Checks our output once, before timing. Without it, both sides must
  // answer the same digest (sameResult) or ours is taken as it answers.
  std::function<Verdict()> check;
  std::string note;  // shown under the table (input sizes and the like)
  // Some peers compute a different value over the same bytes (a CRC where we
  // demux): then only the speeds are compared.
  bool sameResult = true;
  // Frames (or packets) each side takes per call, when the row counts them:
  // the table then shows frames/s too.
  uint64_t oursFrames = 0, peerFrames = 0;
};

struct Comparison {
  Comparison(std::string n, std::string p, double t, std::function<Job(const Options&)> m)
      : name(std::move(n)), peer(std::move(p)), target(t), make(std::move(m)) {}
  std::string name;
  std::string peer;
  double target = 1.0;  // ours/peer speed ratio to reach
  std::function<Job(const Options&)> make;
  // A row that shows what the machine reaches (no target of its own, not
  // counted), run before the rows that name it as their ceiling.
  bool reference = false;
  // The name of a reference row: where 0.9 x its ratio in the same run is
  // below the target, that is the target (the machine does not scale so far).
  std::string ceiling;
};

struct Result {
  double oursMBps = 0, peerMBps = 0;  // medians over the rounds
  double ratio = 0, ratioMin = 0, ratioMax = 0;
  double oursFps = 0, peerFps = 0;  // frames/s at the median speeds
  std::string error;                // non-empty: the row could not run
  std::string invalid;              // non-empty: the output was wrong (why)
};

Result Measure(const Job& job, const Options& opt);

// The median (of an even count, the mean of the middle two).
double Median(std::vector<double> v);

// Deterministic random bytes.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed);

}  // namespace bench
