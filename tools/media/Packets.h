// What MediaReader hands out: pictures and audio packets with their times,
// in µs on one time line (0: the recording's first picture).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "framesift.h"

namespace media {

struct Picture {
  const uint8_t* data;  // valid during the call only
  size_t size;
  AVCodecID codec;
  bool key;
  int64_t at;        // the user's time of the picture: when it is shown, from the first picture
  int64_t pts, dts;  // the container's presentation and decoding stamps
  int64_t duration;
  FSX_FrameInfo info;  // the record it came in (a program stream: the pack it begins in)
  uint64_t offset;     // of that record in the file
};

struct AudioPacket {
  const uint8_t* data;  // valid during the call only
  size_t size;
  int64_t us, durationUs;
};

}  // namespace media
