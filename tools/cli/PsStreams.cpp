/*
 * Walks the units of an MPEG program stream and notes audio and video stream ids that differ from
 * the first of their kind. Feed gathers header bytes; Decide then sets a skip or starts a search
 * for a pack header. Members hold the state, so input may be split at any byte.
 */
#include "PsStreams.h"

#include <algorithm>

namespace cli {

void PsStreams::Feed(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    if (m_skip) {
      const size_t k = static_cast<size_t>(std::min<uint64_t>(m_skip, n - i));
      i += k;
      m_pos += k;
      m_skip -= k;
      continue;
    }
    const uint8_t b = p[i++];
    ++m_pos;
    if (m_searching) {
      m_acc = (m_acc << 8) | b;
      if (m_acc != 0x000001BAu) continue;
      m_searching = false;
      m_unitAt = m_pos - 4;
      m_unit[0] = m_unit[1] = 0;
      m_unit[2] = 1;
      m_unit[3] = 0xBA;
      m_have = 4;
      continue;
    }
    if (m_have == 0) m_unitAt = m_pos - 1;
    m_unit[m_have++] = b;
    Decide();
  }
}

void PsStreams::Decide() {
  if (m_have < 4) return;
  const uint8_t id = m_unit[3];
  if (m_unit[0] != 0 || m_unit[1] != 0 || m_unit[2] != 1 || id < 0xB9) {
    // No pack header or packet here: search on from these bytes.
    m_searching = true;
    // These bytes may begin a pack start code: after 00 00 00 01, a following BA completes it.
    m_acc = uint32_t{m_unit[0]} << 24 | m_unit[1] << 16 | m_unit[2] << 8 | id;
    m_have = 0;
    return;
  }
  if (id == 0xB9) {  // the program ends: the next one has streams of its own
    m_audio = m_video = 0;
    m_have = 0;
    return;
  }
  if (id == 0xBA) {
    // MPEG-1: 12 bytes; MPEG-2: 14 and the stuffing its last byte counts.
    if (m_have < 5) return;
    const bool mpeg1 = (m_unit[4] & 0xF0) == 0x20;
    if (m_have < (mpeg1 ? 12u : 14u)) return;
    m_skip = mpeg1 ? 0 : m_unit[13] & 7;
    m_have = 0;
    return;
  }
  if (m_have < 6) return;
  // Big-endian length of what follows the six header bytes: 07 EC skips 2028.
  m_skip = uint32_t{m_unit[4]} << 8 | m_unit[5];
  m_have = 0;
  if (id >= 0xC0 && id <= 0xDF) {
    if (!m_audio) m_audio = id;
    else if (id != m_audio) Noted(id, m_audio);
  } else if (id >= 0xE0 && id <= 0xEF) {
    if (!m_video) m_video = id;
    else if (id != m_video) Noted(id, m_video);
  }
}

void PsStreams::Noted(uint8_t id, uint8_t cut) {
  // An id is noted once, at its first such packet; a program end does not clear m_named.
  if (m_named[id]) return;
  m_named[id] = true;
  m_notCut.push_back({id, m_unitAt, cut});
}

}  // namespace cli
