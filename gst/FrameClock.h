// The time line of a recorder stream's video frames: presentation times and
// durations from the frames' own times (date, time and milliseconds) and
// frame rates, gaps where the recording stopped, and a running count for
// streams whose frames carry no time.
//
// Times are nanoseconds from the first timed frame, which is at 0. A frame's
// time is its wall-clock time less that of the first frame, but never before
// the end of the frame before (which it then follows at the frame rate), so
// times always rise. A step
// of more than two frame intervals beyond the end of the frame before is a
// gap; a step back of more than a second, or forward of more than an hour, is
// a clock that was set anew rather than a gap: the time line goes on without
// a hole, as if the frame followed the one before.
#pragma once

#include <cstdint>

#include "framesift.h"

namespace fsxgst {

struct FrameTime {
  uint64_t pts = 0;
  uint64_t duration = 0;
  // A hole in the time line before this frame (gapDuration 0: none).
  uint64_t gapStart = 0;
  uint64_t gapDuration = 0;
  // The time line was re-anchored at this frame (a clock set anew).
  bool jumped = false;
};

class FrameClock {
 public:
  static constexpr uint64_t kMs = 1000000;
  static constexpr uint64_t kSecond = 1000 * kMs;
  static constexpr unsigned kDefaultRate = 25;  // when no frame has told a rate
  static constexpr uint64_t kMaxBack = kSecond;
  static constexpr uint64_t kMaxGap = 3600 * kSecond;

  // The frame's wall-clock time in milliseconds since 1970, or -1 when the
  // frame carries none.
  static int64_t WallMs(const FSX_FrameInfo& f);

  // The time of the next video frame handed out (taken in stream order).
  FrameTime Next(const FSX_FrameInfo& f);

  // Forget the frame before (after a seek): the next frame's time is its own
  // wall-clock time against the same first frame; for streams without times,
  // it is 'untimedPts'.
  void Resume(uint64_t untimedPts = 0);

  bool timed() const { return m_haveBase; }
  // Wall-clock milliseconds of time 0 (valid when timed()).
  int64_t baseMs() const { return m_baseMs; }
  unsigned rate() const { return m_rate ? m_rate : kDefaultRate; }
  uint64_t interval() const { return kSecond / rate(); }

 private:
  bool m_haveBase = false;
  int64_t m_baseMs = 0;  // wall-clock ms at time 0
  bool m_havePrev = false;
  uint64_t m_next = 0;  // where the frame before ended
  unsigned m_rate = 0;
};

}  // namespace fsxgst
