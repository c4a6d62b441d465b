#include "tools/media/PresentationOrder.h"

#include <algorithm>

namespace media {

int64_t PresentationOrder::SlotTime(int64_t index) const {
  const int64_t last = m_slotsFrom + static_cast<int64_t>(m_slots.size()) - 1;
  if (m_slots.empty()) return 0;
  // Slots past the last one known follow at its step (a recording with
  // dropped frames steps by more than the interval).
  const int64_t step = m_slots.size() > 1 && m_slots.back() > m_slots[m_slots.size() - 2]
                           ? m_slots.back() - m_slots[m_slots.size() - 2]
                           : m_interval;
  if (index < m_slotsFrom) return m_slots.front() - (m_slotsFrom - index) * m_interval;
  if (index > last) return m_slots.back() + (index - last) * step;
  return m_slots[static_cast<size_t>(index - m_slotsFrom)];
}

void PresentationOrder::Push(const Picture& p, int64_t key, int64_t intervalUs, const Sink& sink) {
  m_interval = intervalUs > 0 ? intervalUs : m_interval;
  // Its depth: the pictures coded before it that are shown after it.
  int64_t depth = 0;
  for (int64_t k : m_shownKeys) depth += k > key;
  for (const Waiting& w : m_waiting) depth += w.key > key;
  m_depth = std::max(m_depth, depth);
  m_waiting.push_back({p, std::vector<uint8_t>(p.data, p.data + p.size), key});
  m_slots.push_back(p.dts);
  if (m_waiting.size() > kWindow) Emit(sink);
}

void PresentationOrder::Emit(const Sink& sink) {
  Waiting w = std::move(m_waiting.front());
  m_waiting.pop_front();
  const int64_t index = m_next++;
  // Its place in presentation order: those coded before it and shown after,
  // those coded after it and shown before.
  int64_t place = index;
  for (int64_t k : m_shownKeys) place -= k > w.key;
  for (const Waiting& later : m_waiting) place += later.key < w.key;
  w.picture.data = w.bytes.data();
  w.picture.at = SlotTime(place);
  w.picture.pts = std::max(SlotTime(place + m_depth), w.picture.dts);
  sink(w.picture);
  m_shownKeys.push_back(w.key);
  if (m_shownKeys.size() > kWindow) m_shownKeys.pop_front();
  // Slot times of pictures long handed out are not asked for again.
  while (m_slotsFrom + static_cast<int64_t>(kWindow) * 2 < m_next) {
    m_slots.pop_front();
    ++m_slotsFrom;
  }
}

void PresentationOrder::Flush(const Sink& sink) {
  while (!m_waiting.empty()) Emit(sink);
}

}  // namespace media
