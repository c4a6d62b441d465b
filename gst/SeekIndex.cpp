#include "gst/SeekIndex.h"

namespace fsxgst {

size_t SeekIndex::Build(const std::string& fileName) {
  Clear();
  FSX_HANDLE file = nullptr;
  if (fileName.empty() || FSX_CreateFile(fileName.c_str(), &file) != FSX_OK) return 0;
  int n = FSX_CreateFileIndexEx(file, nullptr, 0);
  for (int i = 0; i < n; ++i) {
    FSX_IndexRecord r{};
    if (FSX_GetIndexByOffset(file, static_cast<uint32_t>(i), &r) != FSX_OK) break;
    // Entries lie in file order; one that does not is not a place to start.
    if (!m_entries.empty() && r.offset <= m_entries.back().offset) continue;
    m_entries.push_back(r);
  }
  FSX_Destroy(file);
  return m_entries.size();
}

void SeekIndex::Clear() {
  m_entries.clear();
  m_offsetMs = 0;
}

bool SeekIndex::dated() const { return !m_entries.empty() && m_entries.front().dateTime != 0; }

void SeekIndex::Calibrate(int64_t firstKeyWallMs) {
  if (m_entries.empty()) return;
  m_offsetMs = firstKeyWallMs - CalendarSeconds(m_entries.front().dateTime) * 1000;
}

uint64_t SeekIndex::FramesBefore(size_t i) const {
  uint32_t n = m_entries[i].frameNumber;
  return n > 0 ? n - 1 : 0;
}

int64_t SeekIndex::Estimate(size_t i, const FrameClock& clock) const {
  if (!dated()) return static_cast<int64_t>(FramesBefore(i) * clock.interval());
  int64_t wallMs = CalendarSeconds(m_entries[i].dateTime) * 1000 + m_offsetMs;
  return (wallMs - clock.baseMs()) * static_cast<int64_t>(FrameClock::kMs);
}

ptrdiff_t SeekIndex::LastAtOrBefore(int64_t ns, const FrameClock& clock) const {
  // Estimates rise with the entries except where a recorder's clock was set
  // back; the walk takes the last entry at or before the time.
  ptrdiff_t found = -1;
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (Estimate(i, clock) <= ns) found = static_cast<ptrdiff_t>(i);
  return found;
}

int64_t SeekIndex::CalendarSeconds(uint32_t packed) {
  int64_t y = 2000 + (packed >> 26);
  int64_t m = (packed >> 22) & 15, d = (packed >> 17) & 31;
  int64_t hh = (packed >> 12) & 31, mm = (packed >> 6) & 63, ss = packed & 63;
  if (m < 1) m = 1;
  if (m > 12) m = 12;
  // Days from the civil date (proleptic Gregorian calendar).
  y -= m <= 2;
  int64_t era = y / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t days = era * 146097 + doe - 719468;
  return days * 86400 + hh * 3600 + mm * 60 + ss;
}

}  // namespace fsxgst
