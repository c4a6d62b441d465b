// The comparison harness of bench/compare: each row runs our code and a
// peer on the same bytes, interleaved round by round, and reports both
// speeds and the ratio of their times in each round.
//
// A row is a Comparison: its name, the peer's name, the target ratio and a
// function that builds the inputs and answers a Job. To add a row, write
// its maker in a bench/*Rows.cpp file, declare it in Rows.h and list it in
// the table in compare.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Options {
  bool quick = false;  // smaller inputs, shorter rounds
  int rounds = 15;
  double roundSeconds = 0.2;  // time per side per round (at least)
};

// One prepared comparison. Each side processes the same `bytes` bytes once
// per call and answers a digest of its result (sync positions, checksums):
// the harness checks that both sides agree before timing anything.
struct Job {
  uint64_t bytes = 0;
  std::function<uint64_t()> ours;
  std::function<uint64_t()> peer;
  std::string note;  // shown under the table (input sizes and the like)
  // Some peers compute a different value over the same bytes (a CRC where we
  // demux): then only the speeds are compared.
  bool sameResult = true;
  // Frames (or packets) each side takes per call, when the row counts them:
  // the table then shows frames/s too.
  uint64_t oursFrames = 0, peerFrames = 0;
};

struct Comparison {
  std::string name;
  std::string peer;
  double target = 1.0;  // ours/peer speed ratio to reach
  std::function<Job(const Options&)> make;
};

struct Result {
  double oursMBps = 0, peerMBps = 0;  // medians over the rounds
  double ratio = 0, ratioMin = 0, ratioMax = 0;
  double oursFps = 0, peerFps = 0;  // frames/s at the median speeds
  bool met = false;
  std::string error;  // non-empty: the row could not run
};

Result Measure(const Comparison& c, const Job& job, const Options& opt);

// Deterministic random bytes.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed);

}  // namespace bench
