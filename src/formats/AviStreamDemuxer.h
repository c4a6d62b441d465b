// The demuxer of AVI-carried streams. mode 1: the payloads of block streams
// (start-code path, size and date from a template); 2: AVI whose video is
// neither H.264 nor MJPEG (start-code path); 3: AVI with H.264 video and 4:
// AVI with MJPEG video (chunk path). record: the stream parameters read
// from the AVI headers (FrameRate, Width, Height, SampleRate,
// BitsPerSample), or null.
#pragma once

#include "demux/Demuxer.h"

namespace fsx {

class AviStreamDemuxer : public Demuxer {
 public:
  AviStreamDemuxer(uint8_t* buffer, uint32_t capacity, int mode, const FSX_FrameInfo* record)
      : Demuxer(buffer, capacity), m_mode(mode) {
    if (record) m_record = *record;
  }
  bool IsSync(uint32_t) const override { return false; }
  int Mode() const { return m_mode; }

 private:
  int m_mode;
  FSX_FrameInfo m_record{};
};

}  // namespace fsx
