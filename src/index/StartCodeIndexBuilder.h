// The builder for start-code frame files: frames opened by 00 00 01 FB or FD
// (key frames, 16-byte header), FA or FC (predicted, 8 bytes), F0 (audio,
// 8 bytes) and F1 (auxiliary data, 16 bytes). Build reads a 16-byte header
// at every frame start, jumps over the payload by the length it gives, and
// steps one byte at a time over anything else (00 00 01 FE included) until
// the next frame start; within the last 1024 bytes of the file such bytes
// end the walk.
//
// Frame numbers: a counter, 1 when Build starts, numbers every key and
// predicted frame in file order (the first video frame of the walk is 1).
// A frame that does not fit before the end of the file, or whose length is
// below its header's or above 512000, is not a frame: the walk steps one
// byte on and adds no entry for it, in either mode.
//
// Key-frame mode lists key frames (their rate and date-time) and stores the
// summary: the number of key frames, the first key frame's date-time, and
// the last one's advanced by the frames after it at its rate. Every-frame
// mode lists every frame; predicted frames carry their frame number and rate
// mark 0, audio and auxiliary frames frame number 0 and rate mark -1; frames
// other than key frames carry date-time 0 (they hold none).
#pragma once

#include "index/IndexBuilder.h"

namespace fsx {

class StartCodeIndexBuilder : public IndexBuilder {
 public:
  int Build(os::File& file, uint64_t startOffset, std::vector<IndexEntry>& entries, uint32_t& frameCount,
            uint32_t& firstDateTime, uint32_t& lastDateTime, uint64_t fileSize, int32_t indexMode) override;
  void Probe(os::File& probe, uint32_t& frameCount, MediaInfo& info) override;

  static constexpr size_t kHeader = 16;            // read at every step
  static constexpr uint64_t kLeastForJunk = 1024;  // bytes left for the walk to pass over junk
  static constexpr uint64_t kMinLength = 5;
  static constexpr uint64_t kMaxLength = 512000;

 private:
  // Key and predicted frames met by the last Build, plus 1.
  uint32_t m_frameCounter = 1;
};

}  // namespace fsx
