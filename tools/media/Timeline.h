// The slot times of a recording's video frames on one time line, in µs from
// the first frame, for formats that carry no time stamps of their own: when
// each frame is decoded (the order it is coded in).
//
// Frames follow each other at the picture rate: the one given (--rate),
// else the container's (an AVI file's stream header, exact: 12.5 is 25/2),
// else the record rate of the last key frame that gives one, else 25. Times
// are counted from the frames since the rate last changed, so no rounding
// adds up. A gap in the recording stays a gap: after a frame marked as
// following lost frames (0x80), the time moves on by as many frame
// intervals as frame numbers were skipped (or as the container's empty
// frame slots before it tell); and where the frames carry a wall-clock
// date-time, a step of that clock by more than two frame intervals (or a
// 0x80 frame) moves the time line on to the clock, never back.
#pragma once

#include <cstdint>

#include "framesift.h"
#include "hosts/core/Rate.h"

namespace media {

class Timeline {
 public:
  // given: the rate the user gave (unknown: none); container: the
  // container's own (unknown: none).
  Timeline(hosts::Rate given, hosts::Rate container) : m_given(given), m_container(container) {}

  // The time of the next video frame; skipped: frame slots without a
  // picture before it (a gap).
  int64_t Next(const FSX_FrameInfo& f, uint32_t skipped = 0);
  // The frame last timed began after a gap.
  bool Gap() const { return m_gap; }
  // The rate in use, and µs between frames.
  const hosts::Rate& Current() const { return m_rate; }
  int64_t Interval() const { return m_rate.IntervalUs(); }
  // No frame said its rate and none was given: 25 was taken.
  bool RateGuessed() const { return m_guessed; }

 private:
  hosts::Rate m_given, m_container, m_rate{25, 1};
  bool m_guessed = false;
  bool m_first = true, m_gap = false;
  int64_t m_base = 0, m_slots = 0;  // the time the rate last changed (or the clock moved it), and slots since
  bool m_lastDated = false;
  int64_t m_lastWall = 0, m_origin = 0;  // wall clock of the last frame, and of time 0
  uint32_t m_lastNumber = 0;
};

}  // namespace media
