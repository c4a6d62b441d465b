// The demuxer of MPEG-2 program streams, StreamType 7.
//
// The stream is cut at pack start codes (00 00 01 BA). Three kinds of frame
// come out of the scan behind each pack start code:
// - a video frame: from a pack start code up to the first pack start code
//   that follows a video PES packet (stream 0xE0); packs before that packet
//   that hold none belong to the frame too;
// - an audio frame: a pack whose first PES packet is stream 0xC0, ending
//   with that packet, its Payload the packet's payload;
// - a data frame: packs holding private stream 1 (0xBD) and no video.
// Video frames are queued as pack-level descriptions without a payload; the
// elementary stream is gathered out of their PES packets into the work area
// only when they are taken in arrival order (NextAny), which also finds the
// codec, picture size, frame rate and time.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Platform.h"
#include "demux/Demuxer.h"

namespace fsx {

class ProgramStreamDemuxer : public Demuxer {
 public:
  static constexpr uint32_t kWorkAreaSize = 0x180000;

  ProgramStreamDemuxer(uint8_t* buffer, uint32_t capacity);
  ~ProgramStreamDemuxer() override;

  bool IsSync(uint32_t acc) const override { return acc == 0x000001BAu; }
  Parse ParseHeader() override;
  bool CheckEnd() override { return m_accumulator == 0x000001BAu; }
  uint32_t SyncLength() const override { return 4; }
  int Input(const uint8_t* data, uint32_t length) override;
  int ParseAll(const uint8_t* data, size_t length) override;
  FSX_FrameInfo* NextAny() override;
  int Reset(int mode) override;

 private:
  // Where the scan behind the current pack start code stopped, so that a
  // frame arriving in many pieces is not scanned again from its start.
  struct ScanState {
    bool valid = false;
    uint32_t offset = 0;  // bytes after the pack start code already scanned
    uint32_t acc = 0xFFFFFFFFu;
    bool packSeen = false, keySeen = false, videoSeen = false, privateSeen = false;
  };

  Parse AudioFrame(size_t codeEnd, size_t available);
  Parse NeedMore(const ScanState& s, size_t available);
  void ClearScan() { m_scan = ScanState{}; }
  // Gathers the video payload of m_out's frame into the work area.
  void Gather();

  std::unique_ptr<uint8_t[]> m_work;
  FSX_FrameInfo m_out{};
  ScanState m_scan;
  // The saved scan belongs to the ParseHeader call at m_scanReadPos with
  // m_scanAvailable bytes, in pass m_scanPass; or, when m_scanCarried, to
  // the frame the previous call carried to the buffer start.
  const uint8_t* m_scanReadPos = nullptr;
  size_t m_scanAvailable = 0;
  uint32_t m_pass = 0, m_scanPass = 0;
  bool m_lastNeedMore = false;
  bool m_scanCarried = false;
  bool m_firstParse = false;
  bool m_draining = false;

  int64_t m_time = 0;  // base of the video frame times
  uint32_t m_videoCount = 0;
  uint32_t m_previousPts = 0;
  // The local time of the last frame time converted: frames of one second
  // share it, so the conversion runs once a second, not once a frame.
  int64_t m_dateOf = INT64_MIN;
  os::DateFields m_date{};
  bool m_dateOk = false;
};

}  // namespace fsx
