// Stateless readers of video elementary-stream headers and MPEG-2 PES
// headers: which codec a payload carries, picture sizes, intra slices and a
// frame rate from successive time stamps. None reads outside its buffer:
// bits past the end read as zero, and a truncated or hostile header gives
// no size rather than a wrong one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fsx {

// kProbedNone (-1) neither recognised, kProbedMpeg4 (0) MPEG-4 Part 2,
// kProbedH264 (1) H.264: decided by the first 00 00 01 x with x = B6
// (MPEG-4 picture) or low five bits 7 or 1 (H.264 SPS or non-IDR slice).
constexpr int kProbedNone = -1, kProbedMpeg4 = 0, kProbedH264 = 1;
int ProbeVideoCodec(const uint8_t* payload, size_t length);

// The picture size of an H.264 sequence parameter set. sps points at the
// 00 00 01 prefix of the SPS NAL unit (NAL type 7), length counts the bytes
// from there to the end of the payload; the SPS is read up to the next start
// code, with its emulation-prevention bytes removed. The size is the frame
// size (both fields of an interlaced stream) less the cropping. 1 on success
// with width and height written; -1, with both untouched, when the header
// is truncated, out of range (a size that does not fit 16 bits, more
// macroblocks than any level allows, cropping of the whole picture) or has
// a pic_order_cnt_type above 2.
int ParseH264Sps(const uint8_t* sps, size_t length, uint16_t* width, uint16_t* height);

// The size of the first rectangular MPEG-4 Part 2 video object layer: 0 with
// width and height written, -1 with both untouched otherwise (a layer type
// other than 0, 1, 3 or 4, a visual object that is not video, a shape other
// than rectangular, a picture before the layer, a truncated layer or a zero
// size).
int ParseMpeg4Headers(const uint8_t* payload, size_t length, uint16_t* width, uint16_t* height);

// The coding type of the first MPEG-4 Part 2 picture (00 00 01 B6) in the
// payload: 0 intra, 1 predicted, 2 bidirectional, 3 sprite; -1 when it
// holds none (or its coding type lies past the end).
int Mpeg4CodingType(const uint8_t* payload, size_t length);

// Whether an H.264 slice is intra coded: slice_type 2, 4, 7 or 9 (I or SI);
// bytes are those that follow the slice NAL unit's header byte. False when
// the slice type cannot be read from them.
bool IsIntraSlice(const uint8_t* bytes, size_t length);

// The 32-bit presentation time stamp of a PES header that starts at its
// 00 00 01 start code, when PTS_DTS_flags (byte 7) announce one, the header
// (PES_header_data_length, byte 8) holds its 5 bytes and bytes 9..13 lie
// within length: true with *pts set to the low 32 bits, each of the three
// groups counted only when its closing marker bit is set.
bool PesPts32(const uint8_t* pes, size_t length, uint32_t* pts);

// The same reading of the 5 time-stamp bytes at b (MPEG-2 or MPEG-1 syntax).
uint32_t PesStamp32(const uint8_t* b);

// Frame rate from successive video PES time stamps. pes points at a video
// PES start code (00 00 01 E0 to EF) with length bytes at hand (at least 15);
// *previous is the caller's previous time stamp (0: none yet). With a time
// stamp: the first one, or one equal to *previous, gives 25; otherwise
// 90000 / (pts - *previous) in unsigned 32-bit arithmetic, kept modulo 256
// (so 0 when time went backwards); *previous becomes pts; true. Without a
// time stamp: 25, *previous untouched, false. A missing pointer, a short
// length or a start code other than a video stream's (00 00 01 E0 to EF):
// false with nothing written.
bool ProbePesFrameRate(const uint8_t* pes, size_t length, uint32_t* previous, uint8_t* frameRate);

// The step of ProbePesFrameRate after the time stamp was read (stamped:
// whether the packet has one, pts its value).
bool FrameRateFromStamp(bool stamped, uint32_t pts, uint32_t* previous, uint8_t* frameRate);

}  // namespace fsx
