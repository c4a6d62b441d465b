#include "hosts/core/ProgramClock.h"

#include <algorithm>
#include <cmath>

#include "hosts/core/PesPackets.h"

namespace hosts {

namespace {
constexpr int64_t kWrap = int64_t{1} << 33;  // stamps are 33 bits of 90 kHz
constexpr size_t kStepKinds = 64;            // distinct steps kept
constexpr size_t kAudioHead = 16384;         // audio bytes searched for a frame header
}  // namespace

int64_t ProgramClock::Unwrap(int64_t stamp) {
  int64_t t = stamp + m_wraps * kWrap;
  if (!m_started && !m_haveDts) return t;
  if (t < m_last - kWrap / 2)
    t += kWrap, ++m_wraps;
  else if (t > m_last + kWrap / 2 && m_wraps > 0)
    t -= kWrap;  // a stamp from before the last wrap
  if (t > m_last) m_last = t;
  return t;
}

void ProgramClock::Video(const uint8_t* p, size_t n) {
  bool stamped = false;
  ForEachPes(p, n, [&](uint8_t id, const uint8_t*, size_t, int64_t pts, int64_t dts) {
    if (id < 0xE0 || stamped) return;
    if (m_videoId < 0) m_videoId = id;
    if (id != m_videoId || pts == kNoStamp) return;
    stamped = true;  // the first stamp of the frame is the picture it begins
    if (!m_started && !m_haveDts) m_last = pts;
    const int64_t t = Unwrap(pts), d = dts == pts ? t : Unwrap(dts);
    if (!m_started) {
      m_started = true;
      m_origin = m_minPts = m_maxPts = t;
    }
    m_minPts = std::min(m_minPts, t);
    m_maxPts = std::max(m_maxPts, t);
    m_row = static_cast<double>(t - m_origin) / 90000.0;
    if (m_haveDts && d > m_lastDts) {
      const int64_t step = d - m_lastDts;
      if (m_steps.size() < kStepKinds || m_steps.count(step)) ++m_steps[step];
    }
    m_haveDts = true;
    m_lastDts = d;
  });
}

void ProgramClock::AudioBytes(const uint8_t* p, size_t n) {
  if (m_audioDone) return;
  m_audioHead.insert(m_audioHead.end(), p, p + std::min(n, kAudioHead - m_audioHead.size()));
  // A header is confirmed by the next one, or by a first packet that it
  // fills exactly (packets of one frame each).
  MpegAudioHeader h;
  if (MpegAudioHeader::Find(m_audioHead.data(), m_audioHead.size(), &h) ||
      (MpegAudioHeader::Parse(p, n, &h) && h.length == n)) {
    m_audioHeader = h;
    m_audioCodec = AudioCodec::OfMpegLayer(h.layer);
  }
  if (m_audioCodec || m_audioHead.size() >= kAudioHead) {
    m_audioDone = true;
    std::vector<uint8_t>().swap(m_audioHead);
  }
}

void ProgramClock::Observe(const FSX_FrameInfo& f) {
  const bool hasPayload = f.Payload && f.PayloadLength && f.ErrorFlags != FSX_ERR_NO_PAYLOAD;
  if (f.MediaType == FSX_MEDIA_VIDEO && f.FrameStart && f.FrameLength)
    Video(f.FrameStart, f.FrameLength);
  else if (f.MediaType == FSX_MEDIA_AUDIO && hasPayload)
    AudioBytes(f.Payload, f.PayloadLength);
}

std::optional<double> ProgramClock::FirstSeconds() const {
  if (!m_started) return std::nullopt;
  return static_cast<double>(m_minPts - m_origin) / 90000.0;
}

std::optional<double> ProgramClock::LastSeconds() const {
  if (!m_started) return std::nullopt;
  return static_cast<double>(m_maxPts - m_origin) / 90000.0;
}

Rate ProgramClock::PictureRate() const {
  if (m_steps.empty()) return {};
  uint64_t total = 0;
  for (const auto& [step, count] : m_steps) total += count;
  // The steps that are a whole number of 'interval' to within 'slack' ticks
  // plus 'perInterval' a picture: how many, and the mean interval they give.
  struct Fit {
    uint64_t count = 0;
    double interval = 0;
  };
  const auto fit = [&](double interval, double slack, double perInterval) {
    Fit f;
    double ticks = 0, intervals = 0;
    for (const auto& [step, count] : m_steps) {
      const double multiple = std::round(static_cast<double>(step) / interval);
      if (multiple < 1 || std::fabs(static_cast<double>(step) - multiple * interval) > slack + multiple * perInterval)
        continue;
      f.count += count;
      ticks += static_cast<double>(step) * static_cast<double>(count);
      intervals += multiple * static_cast<double>(count);
    }
    if (intervals > 0) f.interval = ticks / intervals;
    return f;
  };
  // Where several pictures share a packet only the first is stamped, so a
  // step may span several intervals: the interval is the smallest step
  // divided by the fewest pictures that make nearly every step (19 in 20) a
  // whole number of intervals, to a tick and a half. Stamps are whole ticks,
  // so the smallest step over k is off by up to 1/k of a tick, which a step
  // of m intervals multiplies by m: the steps are first matched with that
  // much room, then again, to a tick and a half, against the mean interval
  // of those matched (an interval of no whole number of ticks, 23.976 a
  // second, makes steps of two lengths).
  const double smallest = static_cast<double>(m_steps.begin()->first);
  for (int k = 1; k <= 16; ++k) {
    const double interval = smallest / k;
    if (interval < 90000.0 / 1000) break;  // over 1000 pictures a second: no picture rate
    const Fit rough = fit(interval, 1.5, 1.0 / k);
    if (rough.count * 20 < total * 19) continue;
    const Fit fine = fit(rough.interval, 1.5, 0);
    if (fine.count * 20 >= total * 19) return Rate::FromInterval90k(fine.interval);
  }
  return {};
}

}  // namespace hosts
