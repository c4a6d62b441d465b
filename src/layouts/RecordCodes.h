// The coded values of the frame record (FSX_FrameInfo) and of the error
// modes, by name. The values are those of the interface: src/api/Codes.cpp
// holds them against the names framesift.h gives hosts. MediaType values and
// ErrorFlags bits are used under their public names (FSX_MEDIA_*,
// FSX_ERR_*).
#pragma once

#include <cstdint>

namespace fsx {

// StreamType: the format whose demuxer cut the frame; also the format a
// stream object has detected (for AVI files the video's Codec: Jpeg, H264,
// or Avi for any other).
struct StreamType {
  static constexpr uint32_t None = 0;       // not named: AVI chunks, damaged-data records; not detected yet
  static constexpr uint32_t Avi = 1;        // the AVI demuxer: a block stream's key picture that began at a
                                            // block's second sync code; an AVI file of another video codec
  static constexpr uint32_t Jxnk = 3;       // JXNK frames
  static constexpr uint32_t StartCode = 4;  // start-code frames (00 00 01 F0, F1, FA to FE)
  static constexpr uint32_t Block = 5;      // block streams (00 00 01 F2)
  static constexpr uint32_t Program = 7;    // MPEG program streams
  static constexpr uint32_t Jxmf = 8;       // JXMF frames: the frame carries its own wall-clock time
};

// SubType: the kind of frame within its MediaType.
struct SubType {
  static constexpr uint32_t Key = 0;            // video: intra coded, a decoder may start here
  static constexpr uint32_t Predicted = 1;      // video
  static constexpr uint32_t Bidirectional = 2;  // video
  // Auxiliary data.
  static constexpr uint32_t Text = 4;               // JXMF picture frame of tag "TEXT"
  static constexpr uint32_t Jpeg = 5;               // JXMF picture frame of tag "JPEG"
  static constexpr uint32_t Bmp = 6;                // JXMF picture frame of tag "BMP "
  static constexpr uint32_t Ivs = 7;                // IVS analytics (FSX_ParseIvsFrame)
  static constexpr uint32_t ProgramData = 11;       // program-stream pack of private stream 1
  static constexpr uint32_t Damaged = 0xFFFFFFFFu;  // damaged-data records
};

// Codec: the coded format of the payload.
struct Codec {
  // Video.
  static constexpr uint32_t Mpeg4 = 1;   // MPEG-4 Part 2
  static constexpr uint32_t Vendor = 2;  // a proprietary code of the recorder formats
  static constexpr uint32_t Jpeg = 3;    // JPEG pictures: MJPEG of AVI files, and a proprietary code
  static constexpr uint32_t H264 = 4;
  static constexpr uint32_t Unknown = 5;  // not recognised; also the Codec of damaged-data records
  // Audio: the formats' own numbers pass through; these the library gives.
  static constexpr uint32_t AudioAviChunk = 15;  // the audio chunk of an MPEG-4 AVI file, its chunk header included
  static constexpr uint32_t AudioMpeg = 21;      // the audio packets of a program stream
  static constexpr uint32_t AudioJxmf10 = 22;    // JXMF audio of codec byte 10
  static constexpr uint32_t AudioAvi = 31;       // the data of an AVI audio chunk
  // The two 8-bit sample formats of the recorders' audio codec numbers.
  static constexpr uint32_t Audio8BitA = 7;
  static constexpr uint32_t Audio8BitB = 30;
};

// The error modes of FSX_EnableError: how payloads are cut at embedded sync
// marks.
struct ErrorMode {
  static constexpr int Whole = 0;  // payloads are taken whole
  static constexpr int CheckNext =
      1;                         // whole when the bytes after the frame begin a sync mark, else cut at an embedded one
  static constexpr int Cut = 2;  // always cut at an embedded sync mark, also while the frame grows (the default)
};

}  // namespace fsx
