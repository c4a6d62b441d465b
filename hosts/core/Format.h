// The formats of recordings as the hosts tell them apart: the stream type
// the library's detection chose (the record's StreamType), and the
// container the first bytes show where the stream type alone leaves it open
// (AVI files share stream types with JXNK and start-code frames). The named
// values of the record's StreamType and video Codec are framesift.h's names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framesift.h"

namespace hosts {

// The record's StreamType: the format that cut the frame. Frames of AVI
// files carry 0; detection chose their video codec (kVideoMpeg4,
// kVideoMjpeg, kVideoH264) as the stream type. Outside AVI files, 1 marks the
// key pictures a block stream's frames begin at.
inline constexpr uint32_t kStreamJxnk = FSX_STREAM_JXNK;
inline constexpr uint32_t kStreamStartCode = FSX_STREAM_START_CODE;
inline constexpr uint32_t kStreamBlock = FSX_STREAM_BLOCK;
inline constexpr uint32_t kStreamProgram = FSX_STREAM_PROGRAM;
inline constexpr uint32_t kStreamJxmf = FSX_STREAM_JXMF;

// The record's Codec of a video frame.
inline constexpr uint32_t kVideoMpeg4 = FSX_CODEC_MPEG4;
inline constexpr uint32_t kVideoVendor2 = FSX_CODEC_VENDOR;
inline constexpr uint32_t kVideoMjpeg = FSX_CODEC_JPEG;  // in AVI files; a vendor's code elsewhere
inline constexpr uint32_t kVideoH264 = FSX_CODEC_H264;
inline constexpr uint32_t kVideoUnknown = FSX_CODEC_UNKNOWN;

enum class Container : uint8_t { Unknown, Avi };

enum class Format : uint8_t { Unknown, Jxmf, Jxnk, StartCode, Block, ProgramStream, Avi };

// Whether the bytes begin an AVI file ("RIFF", a size, "AVI ").
bool IsAviFile(const uint8_t* p, size_t n);

// The format of a stream type in a container.
Format FormatOf(uint32_t streamType, Container container);

// The stream type detection chose, as far as the frame tells it (0: not):
// its StreamType, but 1 outside AVI files (a block stream's key picture),
// and in AVI files the video codec.
uint32_t DetectedStreamType(const FSX_FrameInfo& f, Container container);

}  // namespace hosts
