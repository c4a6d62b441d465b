/*
 * Collects objects as little-endian bytes in a body and puts the list header in front only in
 * Build. Version and Count may therefore be called before or after the objects.
 */
#include "support/IvsWriter.h"

namespace fsxtest::ivs {

static void Le16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

static void Le32(Bytes& b, uint32_t v) {
  Le16(b, static_cast<uint16_t>(v));
  Le16(b, static_cast<uint16_t>(v >> 16));
}

List& List::Object(uint32_t id, uint8_t type, const std::vector<Point>& points, uint8_t extraWords) {
  Le32(m_body, id);
  m_body.push_back(type);
  m_body.push_back(static_cast<uint8_t>(points.size()));
  m_body.push_back(0);
  m_body.push_back(extraWords);
  Le32(m_body, 0);
  // The extra words are recognisable filler: two of them are E0E0E000 and E0E0E001.
  for (uint8_t i = 0; i < extraWords; ++i) Le32(m_body, 0xE0E0E000u + i);
  for (const Point& p : points)
    for (uint16_t v : p) Le16(m_body, v);
  ++m_objects;
  return *this;
}

Bytes List::Build() const {
  Bytes b;
  Le16(b, m_version);
  // A negative m_count means no override. The count is cut to one byte, so 256 objects would be
  // stored as 0.
  b.push_back(static_cast<uint8_t>(m_count >= 0 ? m_count : m_objects));
  b.push_back(m_listByte);
  b.insert(b.end(), m_body.begin(), m_body.end());
  return b;
}

std::vector<Point> Points(int n) {
  std::vector<Point> out;
  for (int i = 0; i < n; ++i) {
    // Points(2) gives {10, 11, 12, 13} and {11, 12, 13, 14}.
    uint16_t v = static_cast<uint16_t>(10 + i);
    out.push_back({v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2), static_cast<uint16_t>(v + 3)});
  }
  return out;
}

}  // namespace fsxtest::ivs
