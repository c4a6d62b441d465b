/*
 * Names a recording's format from its first bytes, stream type and container, where an AVI
 * container outweighs whatever the stream type says.
 */
#include "hosts/core/Format.h"

#include <cstring>

namespace hosts {

bool IsAviFile(const uint8_t* p, size_t n) {
  return p && n >= 12 && !std::memcmp(p, "RIFF", 4) && !std::memcmp(p + 8, "AVI ", 4);
}

Format FormatOf(uint32_t streamType, Container container) {
  if (container == Container::Avi) return Format::Avi;
  switch (streamType) {
    case kStreamJxnk: return Format::Jxnk;
    case kStreamStartCode: return Format::StartCode;
    case kStreamBlock: return Format::Block;
    case kStreamProgram: return Format::ProgramStream;
    case kStreamJxmf: return Format::Jxmf;
    default: return Format::Unknown;
  }
}

uint32_t DetectedStreamType(const FSX_FrameInfo& f, Container container) {
  // A 1 becomes 0, so FrameFeed, which keeps the first nonzero answer, goes on asking with later
  // frames.
  if (container != Container::Avi) return f.StreamType == 1 ? 0 : f.StreamType;
  const bool told =
      f.MediaType == FSX_MEDIA_VIDEO && (f.Codec == kVideoMpeg4 || f.Codec == kVideoMjpeg || f.Codec == kVideoH264);
  return told ? f.Codec : 0;
}

}  // namespace hosts
