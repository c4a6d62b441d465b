/*
 * Draws a one-line progress display on standard error, and only when that is a terminal. The
 * constructor settles whether to draw, Update redraws the line in place at a limited pace, and
 * Finish, which the destructor also calls, erases it.
 */
#include "hosts/core/Progress.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>

namespace hosts {

namespace {
constexpr auto kDelay = std::chrono::milliseconds(500);   // quick work shows nothing
constexpr auto kPeriod = std::chrono::milliseconds(100);  // at most ten redraws a second
constexpr int kBarWidth = 30;

// Read only by the constructor: hiding affects objects made later on this thread, not those
// already there.
thread_local bool t_hidden = false;

bool ErrorIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) == 1;
#endif
}
}  // namespace

Progress::Progress(std::string what, uint64_t total)
    : m_what(std::move(what)), m_total(total), m_enabled(!t_hidden && ErrorIsTerminal()),
      m_start(std::chrono::steady_clock::now()), m_last(m_start) {}

Progress::~Progress() { Finish(); }

void Progress::HideOnThisThread() { t_hidden = true; }

void Progress::Update(uint64_t done) {
  if (!m_enabled) return;
  auto now = std::chrono::steady_clock::now();
  if (now - m_start < kDelay || (m_shown && now - m_last < kPeriod)) return;
  m_last = now;
  m_shown = true;
  double seconds = std::chrono::duration<double>(now - m_start).count();
  if (m_total) {
    // Capped at 1, since a larger part would make the count of dots below negative. 45 of 60 gives
    // 0.75: 22 of 30 marks and 75%.
    double part = done >= m_total ? 1.0 : static_cast<double>(done) / static_cast<double>(m_total);
    int filled = static_cast<int>(part * kBarWidth);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kBarWidth - filled), '.');
    std::fprintf(stderr, "\r%s [%s] %3d%% %.1fs", m_what.c_str(), bar.c_str(), static_cast<int>(part * 100), seconds);
  } else {
    static const char turns[] = "|/-\\";
    std::fprintf(stderr, "\r%s %c %.1fs", m_what.c_str(), turns[m_turn++ % 4], seconds);
  }
  std::fflush(stderr);
}

void Progress::Finish() {
  if (!m_shown) return;
  // Reset so that a second call, such as the destructor's, does not erase text printed since.
  m_shown = false;
#ifdef _WIN32
  // The console shows escape sequences as they are: blanks over the line.
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(m_what.size()) + kBarWidth + 24, "");
#else
  std::fprintf(stderr, "\r\033[K");
#endif
  std::fflush(stderr);
}

}  // namespace hosts
