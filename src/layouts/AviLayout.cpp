#include "layouts/AviLayout.h"

#include "layouts/RecordCodes.h"

namespace fsx::avi {

uint32_t VideoCodecOf(uint32_t fourcc) {
  static constexpr uint32_t kH264[] = {0x48323634u, 0x68323634u, 0x58323634u, 0x78323634u, 0x61766331u, 0x41564331u};
  for (uint32_t h : kH264)
    if (fourcc == h) return Codec::H264;
  if (fourcc == 0x4D4A5047u) return Codec::Jpeg;  // "MJPG"
  return Codec::Mpeg4;
}

uint16_t SampleRateOf(uint32_t rate) { return rate < 4000 || rate > 48000 ? 8000 : static_cast<uint16_t>(rate); }

uint8_t BitsPerSampleOf(uint32_t blockAlign) {
  const uint32_t bits = (8 * blockAlign) & 0xFF;  // the low 8 bits, as the record holds them
  return bits == 8 || bits == 16 ? static_cast<uint8_t>(bits) : 8;
}

}  // namespace fsx::avi
