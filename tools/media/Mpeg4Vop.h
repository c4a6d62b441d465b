// What the header of an MPEG-4 Part 2 VOP says of it that its start code
// does not: whether it is coded at all. A VOP that is not coded (an "N-VOP")
// holds no picture; DivX and XviD put one where a packed B-VOP's slot is.
// Reading it needs the bits of vop_time_increment, which the video object
// layer header gives (vop_time_increment_resolution).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace media {

class Mpeg4Vop {
 public:
  // Takes the video object layer header from a picture's bytes, where it
  // has one (a key picture's header group).
  void Headers(const uint8_t* p, size_t n);
  // Whether the first VOP in the bytes is not coded; nullopt while no
  // layer header was seen, or when the VOP header is cut short.
  std::optional<bool> NotCoded(const uint8_t* p, size_t n) const;

 private:
  int m_timeBits = 0;  // bits of vop_time_increment; 0: no layer header yet
};

}  // namespace media
