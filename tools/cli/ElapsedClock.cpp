/*
 * Turns the rows of a recording, fed in order, into times, from their own dates where the format
 * has a wall clock and otherwise by counting video frames against the current rate.
 */
#include "ElapsedClock.h"

#include <cmath>

namespace cli {

namespace {

constexpr uint32_t kDefaultRate = 25;

double ToMilliseconds(double seconds) { return std::round(seconds * 1000) / 1000; }

}  // namespace

RowTime ElapsedClock::Next(const FSX_FrameInfo& f) {
  // The format is known by the first frame handed out.
  const bool wallClock = HasWallClock(m_recording.StreamType(), m_recording.Kind());
  return {wallClock, wallClock ? FromDates(f) : Counted(f)};
}

std::optional<double> ElapsedClock::Counted(const FSX_FrameInfo& f) {
  if (f.MediaType != FSX_MEDIA_VIDEO) return m_lastVideo;
  const uint32_t rate = f.FrameRate ? f.FrameRate : m_rate ? m_rate : kDefaultRate;
  if (rate != m_rate) {
    // The frames so far keep the times they had.
    if (m_rate) m_base += static_cast<double>(m_frames) / m_rate;
    m_frames = 0;
    m_rate = rate;
  }
  // With four frames at rate 25 and then a rate of 50, the base becomes 4 / 25 = 0.16, so the next
  // frame is at 0.16 and the one after at 0.18.
  m_lastVideo = ToMilliseconds(m_base + static_cast<double>(m_frames) / m_rate);
  ++m_frames;
  return m_lastVideo;
}

std::optional<double> ElapsedClock::FromDates(const FSX_FrameInfo& f) {
  if (!f.Year) return std::nullopt;
  // Whole milliseconds are subtracted before dividing; a row dated before the origin gets a
  // negative time.
  const int64_t ms = int64_t{f.Timestamp} * 1000 + f.Millisecond;
  if (!m_origin) m_origin = ms;
  return static_cast<double>(ms - *m_origin) / 1000;
}

}  // namespace cli
