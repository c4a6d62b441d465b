// Builds IVS object lists (the payload of IVS analytics frames) for tests.
//
//   Bytes list = ivs::List(0x5A).Object(7, 1, {{1, 2, 3, 4}}).Object(8, 3, {}, 2).Build();
//
// Layout (little-endian): version (16 bits), object count, list byte; per
// object: id (32 bits), type byte, point count, one zero byte, m (extra
// 32-bit words), 4 zero bytes, m words, then the points (four 16-bit values
// each).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace fsxtest::ivs {

using Bytes = std::vector<uint8_t>;
using Point = std::array<uint16_t, 4>;

class List {
 public:
  explicit List(uint8_t listByte = 0) : m_listByte(listByte) {}
  List& Version(uint16_t v) {
    m_version = v;
    return *this;
  }
  // An object with its points and m extra words.
  List& Object(uint32_t id, uint8_t type, const std::vector<Point>& points, uint8_t extraWords = 0);
  // The count byte as stored (by default the number of objects added).
  List& Count(uint8_t n) {
    m_count = n;
    return *this;
  }
  Bytes Build() const;

 private:
  uint16_t m_version = 1;
  uint8_t m_listByte;
  int m_count = -1;
  int m_objects = 0;
  Bytes m_body;
};

// n points (i, i+1, i+2, i+3), i from 10 on.
std::vector<Point> Points(int n);

}  // namespace fsxtest::ivs
