// The demuxer of JXMF frames (StreamType 8).
#pragma once

#include "demux/Demuxer.h"

namespace fsx {

class JxmfDemuxer : public Demuxer {
 public:
  JxmfDemuxer(uint8_t* buffer, uint32_t capacity) : Demuxer(buffer, capacity) {}
  bool IsSync(uint32_t acc) const override { return acc == 0x4A584D46u; }  // "JXMF"
};

}  // namespace fsx
