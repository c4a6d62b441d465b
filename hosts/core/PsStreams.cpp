#include "hosts/core/PsStreams.h"

#include <algorithm>
#include <cstring>

namespace hosts {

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
    if (m_searching) {
      // The next byte 0xBA, and whether the three before it (some perhaps
      // of the piece before) make it a pack start code.
      const void* hit = std::memchr(p + i, 0xBA, n - i);
      const size_t end = hit ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - p) + 1 : n;
      for (size_t k = end - std::min<size_t>(end - i, 4); k < end; ++k) m_acc = (m_acc << 8) | p[k];
      m_pos += end - i;
      i = end;
      if (m_acc != 0x000001BAu) continue;
      m_searching = false;
      m_unitAt = m_pos - 4;
      m_unit[0] = m_unit[1] = 0;
      m_unit[2] = 1;
      m_unit[3] = 0xBA;
      m_have = 4;
      if (Unit(m_unit, m_have)) m_have = 0;
      continue;
    }
    if (m_have == 0 && n - i >= sizeof m_unit) {
      // A whole header at hand: decided where it lies.
      m_unitAt = m_pos;
      const size_t k = Unit(p + i, n - i);
      i += k;
      m_pos += k;
      continue;
    }
    if (m_have == 0) m_unitAt = m_pos;
    m_unit[m_have++] = p[i++];
    ++m_pos;
    if (Unit(m_unit, m_have)) m_have = 0;
  }
}

size_t PsStreams::Unit(const uint8_t* u, size_t have) {
  if (have < 4) return 0;
  const uint8_t id = u[3];
  if (u[0] != 0 || u[1] != 0 || u[2] != 1 || id < 0xB9) {
    // No pack header or packet here: search on from these bytes.
    m_searching = true;
    m_acc = uint32_t{u[0]} << 24 | u[1] << 16 | u[2] << 8 | id;
    return 4;
  }
  if (id == 0xB9) {  // the program ends: the next one has streams of its own
    m_audio = m_video = 0;
    return 4;
  }
  if (id == 0xBA) {
    // MPEG-1: 12 bytes; MPEG-2: 14 and the stuffing its last byte counts.
    if (have < 5) return 0;
    const bool mpeg1 = (u[4] & 0xF0) == 0x20;
    const size_t length = mpeg1 ? 12 : 14;
    if (have < length) return 0;
    m_skip = mpeg1 ? 0 : u[13] & 7;
    return length;
  }
  if (have < 6) return 0;
  m_skip = uint32_t{u[4]} << 8 | u[5];
  if (id >= 0xC0 && id <= 0xDF) {
    if (!m_audio)
      m_audio = id;
    else if (id != m_audio)
      Noted(id, m_audio);
  } else if (id >= 0xE0 && id <= 0xEF) {
    if (!m_video)
      m_video = id;
    else if (id != m_video)
      Noted(id, m_video);
  }
  return 6;
}

void PsStreams::Noted(uint8_t id, uint8_t cut) {
  if (m_named[id]) return;
  m_named[id] = true;
  m_notCut.push_back({id, m_unitAt, cut});
}

}  // namespace hosts
