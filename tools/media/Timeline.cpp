/*
 * Gives each frame a time by counting slots at the current rate from a base, and moves that base
 * when the rate changes or the wall clock runs ahead. A call to Next depends on the state the one
 * before it left, so it has to be called once per frame, in order.
 */
#include "tools/media/Timeline.h"

#include <algorithm>

namespace media {

using namespace hosts;

int64_t Timeline::Next(const FSX_FrameInfo& f, uint32_t skipped) {
  const bool first = m_first;
  // The rate: the one given, the container's, a key frame's, else 25.
  Rate rate = m_rate;
  if (m_given.Known())
    rate = m_given;
  else if (m_container.Known())
    rate = m_container;
  else if (f.FrameRate && (f.SubType == 0 || m_first))
    rate = Rate(f.FrameRate, 1);
  if (m_first) m_guessed = !m_given.Known() && !m_container.Known() && !f.FrameRate;
  const bool dated = f.Year != 0;
  const int64_t wall = int64_t{f.Timestamp} * 1000000 + int64_t{f.Millisecond} * 1000;
  const bool lost = (f.ErrorFlags & FSX_ERR_SEQUENCE) != 0;
  m_gap = false;
  if (m_first) {
    m_rate = rate;
    m_origin = wall;
    m_first = false;
  } else {
    int64_t steps = 1;
    // With last number 10 and this one 14, the frame lands 4 slots on; a number that is missing or
    // went backwards counts as one step.
    if (lost && f.FrameNumber > m_lastNumber && m_lastNumber) steps = int64_t{f.FrameNumber} - m_lastNumber;
    steps += skipped;
    // The slots so far at the rate they had; from here on the new one.
    if (!(rate == m_rate)) {
      // Time already passed is fixed at the old rate before the count restarts; otherwise the new
      // rate would shift the earlier slots too.
      m_base += m_rate.MicrosecondsAt(m_slots);
      m_slots = 0;
      m_rate = rate;
    }
    m_slots += steps;
    const int64_t t = m_base + m_rate.MicrosecondsAt(m_slots);
    m_gap = lost || skipped || (dated && m_lastDated && wall - m_lastWall > 2 * m_rate.IntervalUs());
    if (m_gap && dated && wall - m_origin > t) {
      m_base = wall - m_origin;
      m_slots = 0;
    }
  }
  const int64_t t = m_base + m_rate.MicrosecondsAt(m_slots);
  // When dates begin only later, the origin is set so that this frame's clock agrees with its
  // counted time, and the line does not jump.
  if (dated && !m_lastDated && !first) m_origin = wall - t;
  m_lastDated = dated;
  m_lastWall = wall;
  if (f.FrameNumber) m_lastNumber = f.FrameNumber;
  return t;
}

}  // namespace media
