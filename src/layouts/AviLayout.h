// The AVI file layout: RIFF chunks (a 4-byte id, a 32-bit little-endian data
// size, the data, a pad byte after data of odd size) and lists ("RIFF" or
// "LIST", the size, a 4-byte list type, the chunks inside). The headers
// ("LIST" "hdrl") hold the main header "avih" and a "LIST" "strl" per
// stream with its header "strh" and format "strf"; the frames lie in
// "LIST" "movi" as chunks "NNdc"/"NNdb" (video of stream NN) and "NNwb"
// (audio).
#pragma once

#include <cstddef>
#include <cstdint>

namespace fsx::avi {

// Chunk ids and list types, first byte most significant.
inline constexpr uint32_t kRiff = 0x52494646u;     // "RIFF"
inline constexpr uint32_t kAviType = 0x41564920u;  // "AVI "
inline constexpr uint32_t kAvih = 0x61766968u;     // "avih"
inline constexpr uint32_t kStrf = 0x73747266u;     // "strf"
inline constexpr uint32_t kVids = 0x76696473u;     // "vids": strh's stream type of video
inline constexpr uint32_t kAuds = 0x61756473u;     // "auds": of audio

inline constexpr size_t kChunkHeader = 8;  // id and size
inline constexpr size_t kListHeader = 12;  // id, size and list type

// Fields of the main header "avih", from its data's first byte.
inline constexpr size_t kMicroSecPerFrame = 0, kWidth = 32, kHeight = 36;
// Fields of an audio stream's format "strf" (a wave format), from its data.
inline constexpr size_t kFormatChannels = 2, kSamplesPerSec = 4, kBlockAlign = 12;

// The video codec of a stream header's handler FourCC (first byte most
// significant): the Codec of its frames, H.264 for the FourCCs writers give
// it ("H264", "h264", "X264", "x264", "avc1", "AVC1"), JPEG for "MJPG",
// and for any other the MPEG-4 Part 2 path.
uint32_t VideoCodecOf(uint32_t fourcc);

// The record's audio fields from a wave format: rates outside 4000..48000
// give 8000; the sample size is the low 8 bits of 8 x the block align, and
// any size but 8 and 16 gives 8.
uint16_t SampleRateOf(uint32_t samplesPerSecond);
uint8_t BitsPerSampleOf(uint32_t blockAlign);

}  // namespace fsx::avi
