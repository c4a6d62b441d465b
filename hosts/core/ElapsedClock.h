// When each row of a recording happened, in order: its local date and time
// where the format has a wall clock, and its seconds from the start.
//
// Formats timed by a rate (AVI files, JXNK frames: their frames carry no
// date) count the time by the exact picture rate: video frame k is at
// k / rate, the rate of the AVI file's stream header, else the frame's own
// record rate or the last one given, else 25 (in AVI files the empty video
// chunks of dropped frames count as slots, and a picture packed into the
// chunk of the one before shares its slot); every other row is at the
// time of the video frame before it (0 before the first), as the library
// stamps such rows with its video clock. Program streams count from the
// first picture's PES stamp: a video row at its own stamp, the others at
// the last video row's. The wall-clock formats take the rows' own date and
// time less the first dated row's; a row without a date has none.
#pragma once

#include <cstdint>
#include <optional>

#include "hosts/core/Rate.h"
#include "hosts/core/Recording.h"

namespace hosts {

struct RowTime {
  bool wallClock = true;          // the row's date and time are the recording's
  std::optional<double> elapsed;  // seconds from the start, to the millisecond
  Rate rate;                      // video rows: the rate that times them (unknown: stamps do, or none)
};

class ElapsedClock {
 public:
  explicit ElapsedClock(const Recording& r) : m_recording(r) {}

  // The time of the next row (every row of the recording, in order).
  RowTime Next(const Frame& frame);

 private:
  std::optional<double> Counted(const Frame& frame);
  std::optional<double> FromDates(const FSX_FrameInfo& f);

  const Recording& m_recording;
  // Counted: the slot of the last video frame since the rate last changed,
  // the µs before that, and the time of the last video frame.
  Rate m_rate;
  int64_t m_slot = 0;
  bool m_counted = false;
  int64_t m_baseUs = 0;
  double m_lastVideo = 0;
  // From the dates: the first dated row, in milliseconds, and the record
  // rate of the last key frame.
  std::optional<int64_t> m_origin;
  uint32_t m_recordRate = 0;
};

}  // namespace hosts
