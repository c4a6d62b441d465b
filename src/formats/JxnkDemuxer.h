// The demuxer of JXNK frames, StreamType 3.
#pragma once

#include "demux/Demuxer.h"

namespace fsx {

class JxnkDemuxer : public Demuxer {
 public:
  JxnkDemuxer(uint8_t* buffer, uint32_t capacity) : Demuxer(buffer, capacity) {}
  bool IsSync(uint32_t acc) const override { return acc == 0x4A584E4Bu; }
};

}  // namespace fsx
