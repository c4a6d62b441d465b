/*
 * Packs frames into fixed-size records as they are read and answers queries by scanning them. Add
 * appends in file order and keeps the running time, key and clock state; AddProblem then ties a
 * problem to a frame already added, so it has to follow the Add of that frame. Queries walk the
 * records in file order, and because the clock may step back, they do not take times as sorted. An
 * index handed out stays valid, since records are only appended.
 */
#include "tools/view/FrameTable.h"

#include <algorithm>
#include <cmath>

namespace view {

namespace {

// In the order of FrameKind, because both conversions cast between the index and the enum; the
// assert below checks the count but not the order.
constexpr const char* kKindWords[] = {"key",  "predicted", "bidirectional", "audio", "ivs",
                                      "text", "jpeg",      "bmp",           "aux",   "damaged"};
static_assert(std::size(kKindWords) == static_cast<size_t>(FrameKind::Count));

// Video frames further apart than this many frame intervals (or set back)
// have a gap in the clock between them.
constexpr double kGapIntervals = 2.0;
// Shared by all forms that come after the table is full. It is no index into m_forms, which holds
// 255 entries at most (0 to 254).
constexpr uint8_t kOtherForm = 255;

}  // namespace

const char* KindWord(FrameKind k) { return k < FrameKind::Count ? kKindWords[static_cast<size_t>(k)] : "?"; }

std::optional<FrameKind> KindOfWord(const std::string& word) {
  for (size_t i = 0; i < std::size(kKindWords); ++i)
    if (word == kKindWords[i]) return static_cast<FrameKind>(i);
  return std::nullopt;
}

FrameTable::FrameTable() = default;
FrameTable::~FrameTable() = default;
FrameTable::FrameTable(FrameTable&&) noexcept = default;
FrameTable& FrameTable::operator=(FrameTable&&) noexcept = default;

uint8_t FrameTable::FormOf(const FrameForm& f) {
  for (size_t i = 0; i < m_forms.size(); ++i)
    if (m_forms[i].codec == f.codec && m_forms[i].width == f.width && m_forms[i].height == f.height)
      return static_cast<uint8_t>(i);
  if (m_forms.size() >= kOtherForm) return kOtherForm;
  m_forms.push_back(f);
  return static_cast<uint8_t>(m_forms.size() - 1);
}

void FrameTable::Add(const Frame& f) {
  // A new chunk starts at frame 0, 65536, 131072 and so on. Full chunks are never reallocated, so
  // references to records stay valid while the table grows.
  if (m_count % kChunk == 0) m_chunks.push_back(std::make_unique<FrameRecord[]>(kChunk));
  FrameRecord& r = m_chunks.back()[m_count % kChunk];
  const uint64_t offset = std::min(f.offset, FrameRecord::kMaxOffset);
  r.offsetLow = static_cast<uint32_t>(offset);
  // The offset is capped at 40 bits, so its high part fits the top byte and leaves 24 bits for the
  // length. Offset 0x100000010 is stored as low word 0x10 and top byte 1.
  r.highAndLength = static_cast<uint32_t>(offset >> 32) << 24 | std::min(f.length, FrameRecord::kMaxLength);
  // A frame without a time repeats the last known one, so that it still falls into a bin beside
  // its neighbours.
  int64_t ms = f.ms.value_or(m_lastMs);
  ms = std::clamp<int64_t>(ms, INT32_MIN + 1, INT32_MAX);
  r.ms = static_cast<int32_t>(ms);
  r.number = f.number;
  // Bit 15 is masked out of ordinary flags, so that they cannot be mistaken for kNoPayload.
  r.flags = f.errorFlags == 0xFFFFFFFFu ? FrameRecord::kNoPayload : static_cast<uint16_t>(f.errorFlags & 0x7FFF);
  r.kind = static_cast<uint8_t>(f.kind) | (f.exact ? FrameRecord::kExact : 0) | (f.ms ? 0 : FrameRecord::kUntimed);
  r.form = FormOf(f.form);
  const bool video = r.Video() && r.flags != FrameRecord::kNoPayload;
  // Refused and untimed frames neither get a gap mark nor move the video clock. At 25 pictures a
  // second the interval is 40 ms, so a step of 80 ms passes and 81 ms is marked; backwards, a step
  // has to exceed 1000 ms.
  if (video && f.ms) {
    const double interval = 1000.0 / (f.rate > 0 ? f.rate : 25.0);
    if (m_lastVideoMs && (ms - *m_lastVideoMs > kGapIntervals * interval || ms < *m_lastVideoMs - 1000))
      r.kind |= FrameRecord::kClockGap;
    m_lastVideoMs = ms;
  }
  if (f.ms) {
    // m_timed tells an unset range from one that really starts at 0, which matters when times are
    // negative.
    if (!m_timed || ms < m_first) m_first = ms;
    if (!m_timed || ms > m_last) m_last = ms;
    m_timed = true;
    m_lastMs = ms;
  }
  // Has to run before m_count grows, as m_count is still this frame's own index here.
  if (r.Kind() == FrameKind::Key && r.flags != FrameRecord::kNoPayload) {
    ++m_keys;
    if (!m_firstKey) m_firstKey = m_count;
  }
  ++m_count;
}

void FrameTable::AddProblem(uint64_t ordinal, uint64_t offset) {
  // With no frame to belong to, the problem is dropped; the ordinals kept may then run ahead of
  // their index in m_problems, which is why FrameOfProblem can fall back to a search.
  if (!m_count) return;
  // Most problems are found at the frame just added, or the one before it;
  // the few found at the end of the read (a note, bytes before the format
  // was recognised) lie anywhere.
  size_t at = m_count - 1;
  // Walks back at most 4096 frames, which keeps the usual case cheap. If that does not reach the
  // offset, the scan below starts again from frame 0, where a problem before the first frame also
  // ends up.
  for (size_t steps = 0; at > 0 && (*this)[at].Offset() > offset && steps < 4096; ++steps) --at;
  if (at > 0 && (*this)[at].Offset() > offset) {
    at = 0;
    while (at + 1 < m_count && (*this)[at + 1].Offset() <= offset) ++at;
  }
  m_problems.emplace_back(static_cast<uint32_t>(at), static_cast<uint32_t>(ordinal));
}

std::optional<size_t> FrameTable::FrameOfProblem(uint64_t ordinal) const {
  // Problems come in the order found: mostly at their ordinal.
  if (ordinal < m_problems.size() && m_problems[ordinal].second == ordinal) return m_problems[ordinal].first;
  for (const auto& [frame, o] : m_problems)
    if (o == ordinal) return frame;
  return std::nullopt;
}

size_t FrameTable::Bytes() const {
  // Chunks count in full, however few records they hold: one frame already costs 65536 * 20 =
  // 1310720 bytes.
  return m_chunks.size() * kChunk * sizeof(FrameRecord) + m_problems.capacity() * sizeof(m_problems[0]) +
         m_forms.size() * sizeof(FrameForm);
}

Bins FrameTable::Bin(int64_t from, int64_t to, size_t n) const {
  Bins b;
  b.from = from;
  // At least 1 ms wide, so that the scale below does not divide by zero.
  b.to = std::max(to, from + 1);
  n = std::max<size_t>(n, 1);
  b.videoBytes.assign(n, 0);
  b.audioBytes.assign(n, 0);
  b.videoMax.assign(n, 0);
  b.frames.assign(n, 0);
  b.videoFrames.assign(n, 0);
  b.audioFrames.assign(n, 0);
  b.keys.assign(n, 0);
  b.firstKey.assign(n, -1);
  b.largest.assign(n, -1);
  b.damage.assign(n, 0);
  b.firstProblem.assign(n, -1);
  b.clockGaps.assign(n, 0);
  b.numberGaps.assign(n, 0);
  const double scale = static_cast<double>(n) / static_cast<double>(b.to - b.from);
  const auto binOf = [&](int64_t ms) -> std::optional<size_t> {
    if (ms < b.from || ms >= b.to) return std::nullopt;
    // For 10 bins over 0 to 1000 ms the scale is 0.01, so 250 ms falls into bin 2. The min keeps a
    // time just before the end inside the last bin should the product round up.
    return std::min(n - 1, static_cast<size_t>(static_cast<double>(ms - b.from) * scale));
  };
  std::vector<uint32_t> largestLength(n, 0);
  for (size_t i = 0; i < m_count; ++i) {
    const FrameRecord& r = (*this)[i];
    const std::optional<size_t> at = binOf(r.ms);
    if (!at) continue;
    const size_t k = *at;
    ++b.frames[k];
    const bool payload = r.flags != FrameRecord::kNoPayload;
    if (r.Video() && payload) {
      ++b.videoFrames[k];
      b.videoBytes[k] += r.Length();
      b.videoMax[k] = std::max(b.videoMax[k], r.Length());
      if (r.Kind() == FrameKind::Key) {
        // The count is still 0 only at the bin's first key picture, first in file order.
        if (!b.keys[k]++) b.firstKey[k] = static_cast<int64_t>(i);
      }
      if (r.kind & FrameRecord::kClockGap) ++b.clockGaps[k];
      if (r.flags & 0x80) ++b.numberGaps[k];
    } else if (r.Audio() && payload) {
      ++b.audioFrames[k];
      b.audioBytes[k] += r.Length();
    }
    // The largest frame, video before the others.
    const uint32_t weight = r.Length() + (r.Video() ? FrameRecord::kMaxLength + 1 : 0);
    if (b.largest[k] < 0 || weight > largestLength[k]) {
      largestLength[k] = weight;
      b.largest[k] = static_cast<int64_t>(i);
    }
  }
  for (const auto& [frame, ordinal] : m_problems) {
    // A problem is drawn at the time of its frame, as it has only an offset of its own.
    const std::optional<size_t> at = binOf((*this)[frame].ms);
    if (!at) continue;
    ++b.damage[*at];
    if (b.firstProblem[*at] < 0 || ordinal < b.firstProblem[*at]) b.firstProblem[*at] = int64_t{ordinal};
  }
  return b;
}

std::vector<size_t> FrameTable::SpreadKeys(int64_t from, int64_t to, size_t n) const {
  std::vector<size_t> keys;
  if (n == 0 || to <= from) return keys;
  std::vector<int64_t> first(n, -1);
  const double scale = static_cast<double>(n) / static_cast<double>(to - from);
  for (size_t i = 0; i < m_count; ++i) {
    const FrameRecord& r = (*this)[i];
    if (r.Kind() != FrameKind::Key || r.flags == FrameRecord::kNoPayload || r.ms < from || r.ms >= to) continue;
    const size_t k = std::min(n - 1, static_cast<size_t>(static_cast<double>(r.ms - from) * scale));
    // Four shares of 0 to 1000 ms with keys at 10, 200 and 600 ms give the keys at 10 and 600; a
    // share without a key adds nothing to the result.
    if (first[k] < 0) first[k] = static_cast<int64_t>(i);
  }
  for (int64_t i : first)
    if (i >= 0) keys.push_back(static_cast<size_t>(i));
  return keys;
}

bool FrameTable::Passes(const FrameRecord& r, const std::string& filter) {
  if (filter.empty()) return true;
  if (filter == "video") return r.Video();
  // Refused headers pass too, since kNoPayload is a flag bit that Damaged counts.
  if (filter == "damaged") return r.Damaged();
  const std::optional<FrameKind> k = KindOfWord(filter);
  // An unknown word matches no frame, rather than all of them.
  return k && r.Kind() == *k;
}

FrameTable::Page FrameTable::List(const std::string& filter, uint64_t start, size_t count) const {
  Page page;
  for (size_t i = 0; i < m_count; ++i) {
    if (!Passes((*this)[i], filter)) continue;
    // The scan goes on after the page is full, because total has to count all matches.
    if (page.total >= start && page.indices.size() < count) page.indices.push_back(i);
    ++page.total;
  }
  return page;
}

uint64_t FrameTable::PositionAt(const std::string& filter, int64_t ms) const {
  uint64_t position = 0, seen = 0;
  for (size_t i = 0; i < m_count; ++i) {
    const FrameRecord& r = (*this)[i];
    if (!Passes(r, filter)) continue;
    // No early stop at a later time: with times 0, 40, 20, 80 and ms 30, the answer is position 2,
    // the frame at 20.
    if (r.ms <= ms) position = seen;
    ++seen;
  }
  return position;
}

std::optional<size_t> FrameTable::VideoAt(int64_t ms) const {
  std::optional<size_t> before, after;
  for (size_t i = 0; i < m_count; ++i) {
    const FrameRecord& r = (*this)[i];
    if (!r.Video() || r.flags == FrameRecord::kNoPayload) continue;
    // Of equal times the later frame wins here, while the line below keeps the earlier one.
    if (r.ms <= ms && (!before || r.ms >= (*this)[*before].ms)) before = i;
    if (r.ms > ms && (!after || r.ms < (*this)[*after].ms)) after = i;
  }
  return before ? before : after;
}

std::optional<size_t> FrameTable::KeyBefore(size_t i) const {
  // Starts at frame i itself, or at the last frame if i lies past the end; an empty table skips
  // the loop.
  for (size_t k = std::min(i + 1, m_count); k-- > 0;) {
    const FrameRecord& r = (*this)[k];
    if (r.Kind() == FrameKind::Key && r.flags != FrameRecord::kNoPayload) return k;
  }
  return std::nullopt;
}

}  // namespace view
