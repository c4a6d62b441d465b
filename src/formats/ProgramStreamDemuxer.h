// The demuxer of MPEG-2 program streams, StreamType 7.
#pragma once

#include "demux/Demuxer.h"

namespace fsx {

class ProgramStreamDemuxer : public Demuxer {
 public:
  ProgramStreamDemuxer(uint8_t* buffer, uint32_t capacity) : Demuxer(buffer, capacity) {}
  bool IsSync(uint32_t acc) const override { return acc == 0x000001BAu; }
};

}  // namespace fsx
