// When each row of a recording happened, in order: its local date and time
// where the format has a wall clock, and its seconds from the start.
//
// Formats without a wall clock (their frames carry no date) count the time
// by the frame rate: video frame k of a rate r is at k / r (a frame's own
// rate, else the last one given, else 25), and every other row is at the
// time of the video frame before it (0 before the first), as the library
// stamps such rows with its video clock. The others take the rows' own date
// and time less the first dated row's; a row without a date has none.
#pragma once

#include <cstdint>
#include <optional>

#include "Recording.h"

namespace cli {

struct RowTime {
  bool wallClock = true;          // the row's date and time are the recording's
  std::optional<double> elapsed;  // seconds from the start, to the millisecond
};

class ElapsedClock {
 public:
  explicit ElapsedClock(const Recording& r) : m_recording(r) {}

  // The time of the next row (every row of the recording, in order).
  RowTime Next(const FSX_FrameInfo& f);

 private:
  std::optional<double> Counted(const FSX_FrameInfo& f);
  std::optional<double> FromDates(const FSX_FrameInfo& f);

  const Recording& m_recording;
  // Counted: the video frames since the rate last changed, the seconds
  // before them, and the time of the last video frame.
  uint32_t m_rate = 0;
  uint64_t m_frames = 0;
  double m_base = 0;
  double m_lastVideo = 0;
  // From the dates: the first dated row, in milliseconds.
  std::optional<int64_t> m_origin;
};

}  // namespace cli
