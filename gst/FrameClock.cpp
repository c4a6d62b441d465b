#include "gst/FrameClock.h"

namespace fsxgst {

int64_t FrameClock::WallMs(const FSX_FrameInfo& f) {
  if (f.Timestamp == 0 && f.Year == 0) return -1;
  return int64_t{f.Timestamp} * 1000 + (f.Millisecond < 1000 ? f.Millisecond : 999);
}

FrameTime FrameClock::Next(const FSX_FrameInfo& f) {
  if (f.FrameRate) m_rate = f.FrameRate;
  FrameTime t;
  t.duration = interval();
  const uint64_t expected = m_next;  // 0 at first, or the resume point
  int64_t wall = WallMs(f);
  if (wall < 0) {
    t.pts = expected;
  } else {
    if (!m_haveBase) {
      m_haveBase = true;
      m_baseMs = wall - static_cast<int64_t>(expected / kMs);
    }
    int64_t rel = (wall - m_baseMs) * static_cast<int64_t>(kMs);
    if (m_havePrev && (rel + static_cast<int64_t>(kMaxBack) < static_cast<int64_t>(expected) ||
                       rel > static_cast<int64_t>(expected + kMaxGap))) {
      // A clock set anew: the frame follows the one before.
      m_baseMs = wall - static_cast<int64_t>(expected / kMs);
      rel = static_cast<int64_t>(expected);
      t.jumped = true;
    }
    uint64_t pts = rel > 0 ? static_cast<uint64_t>(rel) : 0;
    if (m_havePrev && pts > expected + 2 * t.duration) {
      t.gapStart = expected;
      t.gapDuration = pts - expected;
    }
    // A frame whose time is behind the end of the one before (times of key
    // frames given to the second, more frames in a second than the rate)
    // follows it at the frame rate.
    if (m_havePrev && pts < expected) pts = expected;
    t.pts = pts;
  }
  m_havePrev = true;
  m_next = t.pts + t.duration;
  return t;
}

void FrameClock::Resume(uint64_t untimedPts) {
  m_havePrev = false;
  m_next = untimedPts;
}

}  // namespace fsxgst
