#include "tools/media/MpegAudioFramer.h"

namespace media {

using namespace hosts;

void MpegAudioFramer::Cut(const Sink& sink, bool end) {
  size_t at = m_done;
  MpegAudioHeader h;
  while (at + 4 <= m_bytes.size()) {
    const size_t left = m_bytes.size() - at;
    if (!MpegAudioHeader::Parse(&m_bytes[at], left, &h)) {
      ++at;  // not in step with the frames: look for the next header
      continue;
    }
    if (!end && h.length + 4 > left) break;  // its successor is not in yet
    if (!MpegAudioHeader::Confirmed(&m_bytes[at], left, end, &h)) {
      ++at;
      continue;
    }
    int64_t pts = kNoStamp;
    while (!m_times.empty() && m_times.front().first <= at) {
      pts = m_times.front().second;
      m_times.pop_front();
    }
    sink(&m_bytes[at], h.length, pts, h.samples);
    at += h.length;
  }
  m_done = at;
  // Keep what is not cut yet at the front.
  if (m_done > 65536 || m_done == m_bytes.size()) {
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_done));
    for (auto& t : m_times) t.first = t.first > m_done ? t.first - m_done : 0;
    m_done = 0;
  }
}

void MpegAudioFramer::Feed(const uint8_t* p, size_t n, int64_t pts, const Sink& sink) {
  if (pts != kNoStamp) m_times.emplace_back(m_bytes.size(), pts);
  m_bytes.insert(m_bytes.end(), p, p + n);
  Cut(sink, false);
}

void MpegAudioFramer::Flush(const Sink& sink) {
  Cut(sink, true);
  m_bytes.clear();
  m_times.clear();
  m_done = 0;
}

}  // namespace media
