// A progress line on standard error, shown only when standard error is a
// terminal and the work has already taken a moment.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace hosts {

class Progress {
 public:
  // total 0: the amount of work is not known (a spinner with the count).
  Progress(std::string what, uint64_t total);
  ~Progress();
  void Update(uint64_t done);
  // Clears the line.
  void Finish();
  // Progress lines made on the calling thread from now on stay hidden (the
  // workers of a run over many files, which shows one line of its own).
  static void HideOnThisThread();

 private:
  std::string m_what;
  uint64_t m_total;
  bool m_enabled;
  bool m_shown = false;
  unsigned m_turn = 0;
  std::chrono::steady_clock::time_point m_start, m_last;
};

}  // namespace hosts
