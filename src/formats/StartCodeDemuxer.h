// The demuxer of start-code frames (00 00 01 F0, F1, FA to FE), StreamType 4.
#pragma once

#include "demux/Demuxer.h"

namespace fsx {

class StartCodeDemuxer : public Demuxer {
 public:
  StartCodeDemuxer(uint8_t* buffer, uint32_t capacity) : Demuxer(buffer, capacity) {}
  bool IsSync(uint32_t acc) const override { return acc == 0x000001F0u; }
};

}  // namespace fsx
