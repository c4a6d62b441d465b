// How the MPEG-4 Part 2 video of AVI files (MPEG-4 chunks) and of block
// streams is cut into frames: a picture (00 00 01 B6), an audio header
// (00 00 01 F0) or an information header (00 00 01 F1) opens a frame, which
// runs up to the next one; a key picture begins at the start of the header
// group before it. Shared by AviStreamDemuxer and BlockPictureCutter.
#pragma once

#include <cstdint>

#include "demux/SyncScan.h"
#include "framesift.h"

namespace fsx {

class Mpeg4Frames {
 public:
  static constexpr uint32_t kPicture = 0x000001B6u;
  static constexpr uint32_t kAudioHeader = 0x000001F0u;
  static constexpr uint32_t kInfoHeader = 0x000001F1u;
  static constexpr uint64_t kNone = ~uint64_t{0};
  // The last bytes of the sync codes that open frames.
  static constexpr ByteSet kCodes = ByteSet{}.Add(kPicture & 0xFF).Add(kAudioHeader & 0xFF).Add(kInfoHeader & 0xFF);
  // The header group before a picture is looked for this far back.
  static constexpr uint32_t kGroupLookBack = 60;

  // The start of the header group before the picture start code at q: once
  // a video object layer header (00 00 01 20) has been met looking back, the
  // earliest video object or visual object sequence header (00 00 01 00, 01,
  // B0) before it within 60 bytes, never before low; kNone when there is
  // none. be32At(i) reads the 4 bytes at i as a big-endian number.
  template <class Be32At>
  static uint64_t GroupStart(uint64_t q, uint64_t low, Be32At be32At) {
    uint64_t group = kNone;
    bool layer = false;
    for (uint64_t k = 0; k < kGroupLookBack && k <= q - low; ++k) {
      const uint32_t v = be32At(q - k);
      if (v == 0x00000120u)
        layer = true;
      else if (layer && (v == 0x00000100u || v == 0x00000101u || v == 0x000001B0u))
        group = q - k;
    }
    return group;
  }

  // What Describe needs to know of the stream.
  struct Context {
    bool headersSeen;             // a header group was met before: frames are whole
    bool aviChunks;               // the frames are an AVI file's (MPEG-4 chunks), not a block stream's
    const FSX_FrameInfo* record;  // AVI: the stream parameters of its headers
    bool* toldErrorFrame;         // the diagnostic line was written
  };
  // Fills a frame's lengths and kind fields from its n bytes at b. A frame
  // before the stream's first header group (when none was seen) is an error
  // frame: no payload, the length bit, and once a diagnostic line on
  // standard error.
  static void Describe(FSX_FrameInfo* f, const uint8_t* b, uint64_t n, const Context& c);
};

}  // namespace fsx
