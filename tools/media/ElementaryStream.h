// What remux needs to know of a video picture's bytes: its codec, whether
// it is a key picture, and the header bytes a container keeps apart (H.264
// sequence and picture parameter sets, the MPEG-4 Part 2 headers before the
// first picture).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "framesift.h"

namespace media {

// The codec of a picture: from the record's Codec, checked against the
// bytes (MJPEG pictures begin FF D8). AV_CODEC_ID_NONE when remux cannot
// write it.
AVCodecID VideoCodecOf(const FSX_FrameInfo& f, const uint8_t* p, size_t n);
// The codec of a byte stream of start codes (program streams): H.264,
// MPEG-4 Part 2 or MPEG-1/2 video, by the start codes it holds.
AVCodecID ProbeStartCodes(const uint8_t* p, size_t n);
// A key picture: H.264 with an IDR slice, or with a sequence parameter set
// where the recording says key; an MPEG-4 I-VOP; MPEG-1/2 with a sequence
// header; every MJPEG picture.
bool IsKeyPicture(AVCodecID codec, const uint8_t* p, size_t n, bool recordSaysKey);
// The container's copy of the codec headers: H.264 parameter sets (each
// behind 00 00 00 01), the MPEG-4 or MPEG-1/2 headers before the first
// group of VOPs or picture; empty when the picture holds none.
std::vector<uint8_t> CodecHeaders(AVCodecID codec, const uint8_t* p, size_t n);

// Calls unit(offset of the byte after 00 00 01, end of the unit) for each
// unit of start-code-delimited data.
template <typename F>
void ForEachUnit(const uint8_t* p, size_t n, F&& unit) {
  size_t start = 0;  // byte after the last 00 00 01; 0: none yet
  for (size_t i = 0; i + 3 <= n; ++i) {
    if (p[i] || p[i + 1] || p[i + 2] != 1) continue;
    if (start) unit(start, i);
    start = i + 3;
    i += 2;
  }
  if (start && start < n) unit(start, n);
}

}  // namespace media
