// The builder for block files: 1040-byte video blocks opened by 00 00 01 F2
// (a 16-byte header and 1024 payload bytes) and audio frames opened by
// 00 00 01 F0 (a 16-byte header, bytes 6-7 the payload length), one after
// the other without gaps. Build lists every video block whatever the index
// mode: its offset, length 1024, frame number and rate 0, and bytes 8-11 of
// its header (the block's recording time) as the date-time, copied as it
// is. Probe reads the head and tail for the summary: the first block's
// rate (bits 3-7 of byte 5) and picture size, the first audio frame's
// format, and bytes 8-11 of the first and last blocks.
//
// The walk never searches: a position that holds no unit, or a start code
// other than F2 and F0, fails the whole build, except within the last 1024
// bytes of the file, where anything that is not 00 00 01 ends the walk.
// A block cut short by the end of the file adds no entry and ends the walk.
#pragma once

#include "index/IndexBuilder.h"
#include "layouts/BlockLayout.h"

namespace fsx {

class Type5IndexBuilder : public IndexBuilder {
 public:
  int Build(os::File& file, uint64_t startOffset, std::vector<IndexEntry>& entries, uint32_t& frameCount,
            uint32_t& firstDateTime, uint32_t& lastDateTime, uint64_t fileSize, int32_t indexMode) override;
  void Probe(os::File& probe, uint32_t& frameCount, MediaInfo& info) override;
  // An entry's length is its block's payload; the block holds its header too.
  uint64_t FrameEnd(const IndexEntry& e) const override { return uint64_t{e.offset} + kBlock; }

  static constexpr size_t kHeader = block::kHeader;
  static constexpr uint32_t kPayload = block::kPayload;
  static constexpr uint64_t kBlock = block::kBlock;
  static constexpr uint64_t kLeastForJunk = 1024;  // fewer bytes left: junk ends the walk
};

}  // namespace fsx
