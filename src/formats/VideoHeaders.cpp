#include "formats/VideoHeaders.h"

namespace fsx {

// Placeholders until the header readers land: nothing is recognised.
int ProbeVideoCodec(const uint8_t*, size_t) { return -1; }
int ParseH264Sps(const uint8_t*, size_t, uint16_t*, uint16_t*) { return -1; }
int ParseMpeg4Headers(const uint8_t*, size_t, uint16_t*, uint16_t*) { return -1; }
bool IsIntraSlice(const uint8_t*, size_t) { return false; }
bool PesPts32(const uint8_t*, size_t, uint32_t*) { return false; }
bool ProbePesFrameRate(const uint8_t*, size_t, uint32_t*, uint8_t*) { return false; }

}  // namespace fsx
