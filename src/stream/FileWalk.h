// The file walk behind FSX_CallBack, FSX_CallBackEx and FSX_CallBackAndAES:
// reads a JXMF or start-code file frame by frame and calls the host's
// function once per frame on the caller's thread.
//
// The walk finds the frames in the file itself (with 64-bit seeks and
// reads), feeds each frame alone, as a whole stream, to a private
// StreamObject and hands the host what comes out, with the frame's position
// record (offset in its low 32 bits, length, and for JXMF frames the packed
// date-time of the header). A negative answer of the callback stops the
// walk; every other walk ends with one call with two null pointers.
//
// JXMF files: frames are found by their opening magic and accepted when the
// header checksum holds, the length is plausible and the closing magic stands
// where the length says; a frame the demuxer hands nothing out for is passed
// over. Bytes between frames are not reported.
//
// Start-code files: a frame is a start code whose header gives a length that
// covers at least the header and fits in the file. Bytes that belong to no
// frame (a gap before, between or after frames) are reported once per gap,
// as one damaged-data call covering exactly its bytes.
#pragma once

#include <cstdint>

#include "framesift.h"

namespace fsx {

class FileWalk {
 public:
  // 0 when the walk ran; 1 when the file cannot be opened or is not a
  // regular file, or memory ran out (before the first call: no call is
  // made; during the walk: it ends there, and the end-of-walk call
  // follows); -1 for a null name or callback or a negative offset; -2 for
  // a block file.
  static int Walk(const char* fileName, FSX_FrameCallback callback, void* userData, int64_t offset, const void* key);

  static constexpr uint32_t kReadBuffer = 0x100000;    // largest start-code frame walked
  static constexpr uint32_t kJxmfMaxLength = 1024000;  // largest JXMF frame walked
};

}  // namespace fsx
