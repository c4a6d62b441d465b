// Stateless readers of video elementary-stream headers and MPEG-2 PES
// headers: which codec a payload carries, picture sizes, intra slices and a
// frame rate from successive time stamps. None reads outside its buffer:
// bits past the end read as zero, and a truncated or hostile header gives
// no size rather than a wrong one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fsx {

// -1 neither recognised, 0 MPEG-4 Part 2, 1 H.264: decided by the first
// 00 00 01 x with x = B6 (MPEG-4 picture) or low five bits 7 or 1 (H.264
// SPS or non-IDR slice).
int ProbeVideoCodec(const uint8_t* payload, size_t length);

// The picture size of an H.264 sequence parameter set. sps points at the
// 00 00 01 prefix of the SPS NAL unit, length counts the bytes from there to
// the end of the payload (later slices there tell field pictures). 1 on
// success (width and height written), -1 when the header cannot be read.
int ParseH264Sps(const uint8_t* sps, size_t length, uint16_t* width, uint16_t* height);

// The size of the first rectangular MPEG-4 Part 2 video object layer: 0 with
// width and height written, -1 otherwise.
int ParseMpeg4Headers(const uint8_t* payload, size_t length, uint16_t* width, uint16_t* height);

// Whether an H.264 slice is intra coded (I or SI); bytes are those that
// follow the slice NAL unit's header byte.
bool IsIntraSlice(const uint8_t* bytes, size_t length);

// The 32-bit presentation time stamp of a PES header that starts at its
// 00 00 01 start code, when the header's flags announce one and its bytes
// are at hand: true with *pts set.
bool PesPts32(const uint8_t* pes, size_t length, uint32_t* pts);

// Frame rate from successive video PES time stamps: see VideoHeaders.cpp.
// pes points at a video PES start code (00 00 01 E0); *previous is the
// caller's previous time stamp. True when a time stamp was read.
bool ProbePesFrameRate(const uint8_t* pes, size_t length, uint32_t* previous, uint8_t* frameRate);

}  // namespace fsx
