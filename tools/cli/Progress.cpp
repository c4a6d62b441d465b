/*
 * Draws a one-line progress display on standard error, and only when that is a terminal. Update
 * redraws the line in place at a limited rate; Finish wipes it, and the destructor calls Finish
 * too.
 */
#include "Progress.h"

#include <unistd.h>

#include <cstdio>

namespace cli {

namespace {
constexpr auto kDelay = std::chrono::milliseconds(500);   // quick work shows nothing
constexpr auto kPeriod = std::chrono::milliseconds(100);  // at most ten redraws a second
constexpr int kBarWidth = 30;
}  // namespace

Progress::Progress(std::string what, uint64_t total)
    : m_what(std::move(what)), m_total(total), m_enabled(isatty(STDERR_FILENO) == 1),
      m_start(std::chrono::steady_clock::now()), m_last(m_start) {}

Progress::~Progress() { Finish(); }

void Progress::Update(uint64_t done) {
  if (!m_enabled) return;
  auto now = std::chrono::steady_clock::now();
  // The first drawing waits only for the delay, later ones for the period too.
  if (now - m_start < kDelay || (m_shown && now - m_last < kPeriod)) return;
  m_last = now;
  m_shown = true;
  double seconds = std::chrono::duration<double>(now - m_start).count();
  if (m_total) {
    // Capped at 1: more would make kBarWidth - filled negative and its size_t cast huge. Half done
    // gives 15 # and 15 dots.
    double part = done >= m_total ? 1.0 : static_cast<double>(done) / static_cast<double>(m_total);
    int filled = static_cast<int>(part * kBarWidth);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kBarWidth - filled), '.');
    std::fprintf(stderr, "\r%s [%s] %3d%% %.1fs", m_what.c_str(), bar.c_str(), static_cast<int>(part * 100),
                 seconds);
  } else {
    static const char turns[] = "|/-\\";
    std::fprintf(stderr, "\r%s %c %.1fs", m_what.c_str(), turns[m_turn++ % 4], seconds);
  }
  std::fflush(stderr);
}

void Progress::Finish() {
  // A second call, as from the destructor, writes nothing.
  if (!m_shown) return;
  m_shown = false;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
}

}  // namespace cli
