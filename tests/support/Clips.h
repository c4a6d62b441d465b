// The encoded clips of tools/samples/ (made by make-clips.sh with ffmpeg),
// cut into pictures and audio frames for the writers of sample recordings:
// four seconds of a moving test picture, 352x288 at 25 frames per second, a
// key picture every 25, no B-pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fsxtest::clips {

using Bytes = std::vector<uint8_t>;

inline constexpr uint16_t kWidth = 352;
inline constexpr uint16_t kHeight = 288;
inline constexpr uint8_t kRate = 25;
inline constexpr int kKeyInterval = 25;

struct Picture {
  Bytes bytes;
  bool key = false;
};

// H.264 access units as the byte stream holds them (start codes included),
// the parameter sets at the head of each IDR picture. A new access unit
// begins at an access unit delimiter, at a parameter set or SEI after a
// slice, or at a slice whose first_mb_in_slice is 0 after a slice.
const std::vector<Picture>& H264();
// MPEG-4 Part 2 pictures: each VOP, with the header group (visual object
// sequence to group of VOPs) that precedes it; key pictures are I-VOPs.
const std::vector<Picture>& Mpeg4();
// 8000 Hz mono G.711 A-law, one byte a sample.
const Bytes& Alaw();
// MPEG-1 Layer II frames (48 kHz mono, 64 kbit/s, 1152 samples each).
const std::vector<Bytes>& Mp2Frames();

// Bytes of the MPEG audio frame whose header is at p (n bytes there); 0 when
// the 4 bytes are no Layer I, II or III frame header.
size_t MpegAudioFrameLength(const uint8_t* p, size_t n);

}  // namespace fsxtest::clips
