// Recognises a stream's format from its first bytes and hands the
// StreamObject over to the matching demuxer.
//
// One byte-by-byte scan through a 32-bit accumulator (earliest byte most
// significant) over at most 65548 bytes, keeping the last 12 bytes of the
// data out of the window so that every mark's following bytes can be read.
// Priority between the marks found: JXMF, 00 00 01 F2 blocks, AVI, JXNK,
// start-code frames, MPEG-2 program stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framesift.h"

namespace fsx {

class StreamObject;

class FormatDetector {
 public:
  // What a scan found, before any demuxer is made.
  struct Detected {
    uint32_t streamType = 0;  // 0: nothing recognised
    int aviSelector = 0;      // for AVI: 2 other codec, 3 H.264, 4 MJPEG
    FSX_FrameInfo aviParams{};  // for AVI: FrameRate, Width, Height, SampleRate, BitsPerSample
  };

  // 0 when a demuxer was chosen, -1 when nothing was recognised (the
  // StreamObject is unchanged), -18 when the demuxer could not be made (out
  // of memory; the StreamObject is back to detecting).
  static int Detect(StreamObject& so, const uint8_t* data, size_t n);
  // The scan alone.
  static Detected Scan(const uint8_t* data, size_t n);
  // Whether the scan of data recognises a format (a quick look first: no
  // mark can lie in a window without a 0x01, 'J' or 'R' byte).
  static bool Recognises(const uint8_t* data, size_t n);
  // The scan's window, and the data from which a mark found decides at once.
  static constexpr size_t kWindow = 65548;
  static constexpr size_t kDecisiveBytes = 2 * kWindow;
  // Scans of windows this far apart (15 pages) miss no mark between them: a
  // mark counts in a window with 12 window bytes after it (112 for AVI's).
  static constexpr size_t kSearchStep = 61440;
  // The stream parameters of an AVI file from the bytes after its "RIFF"
  // mark at data[from], through `left` window bytes; never reads past n.
  static FSX_FrameInfo AviParams(const uint8_t* data, size_t n, size_t from, size_t left);
  // How the file walk proceeds over these bytes: 8 (JXMF), 5 (blocks),
  // 4 (start-code frames) or 0.
  static int WalkFormat(const uint8_t* data, size_t n);
};

}  // namespace fsx
