// The 4-byte frame header of MPEG-1/2 audio (Layer I, II, III): what the
// frame holds and how long it is.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hosts {

struct MpegAudioHeader {
  int layer = 0;  // 1, 2 or 3
  int rate = 0;   // samples a second
  int channels = 0;
  int samples = 0;       // in the frame
  uint32_t bitRate = 0;  // bits a second
  size_t length = 0;     // bytes of the frame, header included

  // The header of the 4 bytes at p (of n); false when they are none.
  static bool Parse(const uint8_t* p, size_t n, MpegAudioHeader* h);
  // A header at p whose frame is followed by the header of another frame of
  // the same layer and rate (or by the end of the n bytes, when end is
  // true): bytes that merely look like a header are rarely followed so.
  static bool Confirmed(const uint8_t* p, size_t n, bool end, MpegAudioHeader* h);
  // The first confirmed header in the n bytes at p; false when none is.
  static bool Find(const uint8_t* p, size_t n, MpegAudioHeader* h);
};

}  // namespace hosts
