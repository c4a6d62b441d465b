#include "stream/FormatDetector.h"

namespace fsx {

// Filled in with the demuxers; until then nothing is recognised.
int FormatDetector::Detect(StreamObject&, const uint8_t*, size_t) { return -1; }
int FormatDetector::WalkFormat(const uint8_t*, size_t) { return 0; }

}  // namespace fsx
