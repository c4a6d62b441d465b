/*
 * Places each video frame on the time line by stepping on from the last one, further where frames
 * were lost. State carries over between calls, so frames must be passed once and in order.
 */
#include "Timeline.h"

#include <algorithm>
#include <cmath>

namespace cli::media {

int64_t Timeline::Next(const FSX_FrameInfo& f, uint32_t skipped) {
  // The rate: a key frame's, else the one given, else 25.
  if (f.SubType == 0 && f.FrameRate) m_interval = 1000000 / f.FrameRate;
  else if (m_first) {
    m_guessed = !f.FrameRate && m_given <= 0;
    m_interval = f.FrameRate ? 1000000 / f.FrameRate : m_given > 0 ? std::llround(1e6 / m_given) : 40000;
  }
  const bool dated = f.Year != 0;
  const int64_t wall = int64_t{f.Timestamp} * 1000000 + int64_t{f.Millisecond} * 1000;
  const bool lost = (f.ErrorFlags & FSX_ERR_SEQUENCE) != 0;
  int64_t t = 0;
  m_gap = false;
  if (m_first) {
    m_origin = wall;
  } else {
    int64_t steps = 1;
    // Number 14 after 10 makes 4 steps, 160000 µs at 25 frames a second.
    if (lost && f.FrameNumber > m_lastNumber && m_lastNumber) steps = int64_t{f.FrameNumber} - m_lastNumber;
    steps += skipped;
    t = m_last + steps * m_interval;
    m_gap = lost || skipped || (dated && m_lastDated && wall - m_lastWall > 2 * m_interval);
    if (m_gap && dated) t = std::max(t, wall - m_origin);
  }
  // When dates begin after undated frames, the clock is tied to the time already reached, so later
  // gaps are measured on the same line.
  if (dated && !m_lastDated && !m_first) m_origin = wall - t;
  m_first = false;
  m_last = t;
  m_lastDated = dated;
  m_lastWall = wall;
  if (f.FrameNumber) m_lastNumber = f.FrameNumber;
  return t;
}

}  // namespace cli::media
