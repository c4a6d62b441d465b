// Recognises a stream's format from its first bytes and hands the
// StreamObject over to the matching demuxer: the formats' marks, their order
// and the demuxers are those of the format table (stream/Formats.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "framesift.h"
#include "layouts/ByteReader.h"
#include "stream/Formats.h"

namespace fsx {

class StreamObject;

class FormatDetector {
 public:
  using Detected = fsx::Detected;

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
  // The video codec of an AVI file (the Codec of its frames: H264, Jpeg, or
  // Mpeg4 for any other) from the FourCC after its first "vids" (`at` is the
  // offset of the first byte after the "RIFF" mark, `left` the window bytes
  // from there).
  static uint32_t AviVideoCodec(const ByteReader& v, size_t at, size_t left);
  // How the file walk proceeds over these bytes: by the first file mark of
  // a walked format.
  static WalkKind WalkFormat(const uint8_t* data, size_t n);
};

}  // namespace fsx
