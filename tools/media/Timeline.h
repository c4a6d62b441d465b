// The times of a recording's video frames on one time line, in µs from the
// first frame, for formats that carry no time stamps of their own.
//
// Frames follow each other at the frame rate (of the last key frame that
// gives one; else the rate given, else 25). A gap in the recording stays a
// gap: after a frame marked as following lost frames (0x80), the time moves
// on by as many frame intervals as frame numbers were skipped (or as the
// container's empty frame slots before it tell); and where the
// frames carry a wall-clock date-time, a step of that clock by more than two
// frame intervals (or a 0x80 frame) moves the time line on to the clock,
// never back.
#pragma once

#include <cstdint>

#include "framesift.h"

namespace cli::media {

class Timeline {
 public:
  // rate: frames a second where the recording does not say; 0 for 25.
  explicit Timeline(double rate) : m_given(rate) {}

  // The time of the next video frame; skipped: frame slots without a
  // picture before it (a gap).
  int64_t Next(const FSX_FrameInfo& f, uint32_t skipped = 0);
  // The frame last timed began after a gap.
  bool Gap() const { return m_gap; }
  // µs between frames, as last used.
  int64_t Interval() const { return m_interval; }
  // No frame said its rate and none was given: 25 was taken.
  bool RateGuessed() const { return m_guessed; }

 private:
  double m_given;
  int64_t m_interval = 40000;
  bool m_guessed = false;
  bool m_first = true, m_gap = false;
  int64_t m_last = 0;          // time of the last frame
  bool m_lastDated = false;
  int64_t m_lastWall = 0, m_origin = 0;  // wall clock of the last frame, and of time 0
  uint32_t m_lastNumber = 0;
};

}  // namespace cli::media
