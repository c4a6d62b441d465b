// Recognises a stream's format from its first bytes and hands the
// StreamObject over to the matching demuxer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fsx {

class StreamObject;

class FormatDetector {
 public:
  // 0 when a demuxer was chosen, -1 when nothing was recognised (the
  // StreamObject is unchanged).
  static int Detect(StreamObject& so, const uint8_t* data, size_t n);
  // How the file walk proceeds over these bytes: 8 (JXMF), 5 (blocks),
  // 4 (start-code frames) or 0.
  static int WalkFormat(const uint8_t* data, size_t n);
};

}  // namespace fsx
