#include "hosts/core/ElapsedClock.h"

#include <cmath>

namespace hosts {

namespace {

constexpr uint32_t kDefaultRate = 25;

double ToMilliseconds(double seconds) { return std::round(seconds * 1000) / 1000; }

}  // namespace

RowTime ElapsedClock::Next(const Frame& frame) {
  const FSX_FrameInfo& f = frame.info;
  // The format is known by the first frame handed out.
  const bool wallClock = HasWallClock(m_recording.StreamType(), m_recording.Kind());
  RowTime t{wallClock, {}, {}};
  if (const ProgramClock* program = m_recording.Reading().Program()) {
    t.elapsed = ToMilliseconds(program->RowSeconds());
  } else if (wallClock) {
    t.elapsed = FromDates(f);
    if (f.MediaType == FSX_MEDIA_VIDEO && f.SubType == 0 && f.FrameRate) m_recordRate = f.FrameRate;
    if (f.MediaType == FSX_MEDIA_VIDEO && m_recordRate) t.rate = Rate(m_recordRate, 1);
  } else {
    t.elapsed = Counted(frame);
    if (f.MediaType == FSX_MEDIA_VIDEO) t.rate = m_rate;
  }
  return t;
}

std::optional<double> ElapsedClock::Counted(const Frame& frame) {
  const FSX_FrameInfo& f = frame.info;
  if (f.MediaType != FSX_MEDIA_VIDEO) return m_lastVideo;
  // A second picture packed into the chunk of the one before shares its
  // slot; empty chunks before a picture are slots of their own.
  if (!frame.slot.chunkStart) return m_lastVideo;
  Rate rate = m_recording.Reading().VideoRate();
  if (!rate.Known()) rate = f.FrameRate ? Rate(f.FrameRate, 1) : m_rate.Known() ? m_rate : Rate(kDefaultRate, 1);
  int64_t slot = m_counted ? m_slot + 1 + frame.slot.emptyBefore : 0;
  m_counted = true;
  if (!(rate == m_rate)) {
    // The frames so far keep the times they had; this one is where the old
    // rate puts it.
    m_baseUs += m_rate.MicrosecondsAt(slot);
    slot = 0;
    m_rate = rate;
  }
  m_slot = slot;
  m_lastVideo = ToMilliseconds(static_cast<double>(m_baseUs + m_rate.MicrosecondsAt(m_slot)) / 1e6);
  return m_lastVideo;
}

std::optional<double> ElapsedClock::FromDates(const FSX_FrameInfo& f) {
  if (!f.Year) return std::nullopt;
  const int64_t ms = int64_t{f.Timestamp} * 1000 + f.Millisecond;
  if (!m_origin) m_origin = ms;
  return static_cast<double>(ms - *m_origin) / 1000;
}

}  // namespace hosts
