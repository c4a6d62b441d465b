// The demuxer of 00 00 01 F2 block streams, StreamType 5.
#pragma once

#include "demux/Demuxer.h"

namespace fsx {

class BlockStreamDemuxer : public Demuxer {
 public:
  BlockStreamDemuxer(uint8_t* buffer, uint32_t capacity) : Demuxer(buffer, capacity) {}
  bool IsSync(uint32_t acc) const override { return acc == 0x000001F2u; }
};

}  // namespace fsx
