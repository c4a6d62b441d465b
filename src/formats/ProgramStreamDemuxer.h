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
  // The base's search, noting where in the stream the mark it found ends.
  size_t FindSync(const uint8_t* p, size_t n, uint32_t* acc) const override;
  FSX_FrameInfo* NextAny() override;
  int Reset(int mode) override;

 private:
  static constexpr uint64_t kNone = UINT64_MAX;

  // What the scan behind one pack start code met up to where it stopped.
  // Positions are stream offsets: bytes counted from the first byte pushed
  // since construction or the last reset, so the record describes the same
  // bytes wherever the input loop holds them (the caller's piece, the
  // carried bytes, a copy) and however the stream was split. A later scan
  // behind a pack start code inside that span, before the first video or
  // private packet met, would meet the same start codes from there on (a
  // start code never straddles a pack start code), so it starts where the
  // recorded one stopped: a run of packs without packets is scanned once,
  // not once per pack, and a frame arriving in many pieces is not scanned
  // again from its start on every call.
  struct ScanMemo {
    bool valid = false;
    uint64_t start = 0;         // just past the pack start code scanned behind
    uint64_t end = 0;           // where the scan stopped
    uint64_t decisive = kNone;  // start of the packet that set video or private seen
    uint32_t acc = 0xFFFFFFFFu; // the accumulator at end
    bool video = false, priv = false;
    uint64_t lastKey = kNone;   // start of the last 00 00 01 BB or BC met
  };

  Parse AudioFrame(size_t codeEnd, size_t available);
  // Records the scan of s that stopped at 'stop' bytes behind its start.
  void Remember(const ScanMemo& s, size_t stop, uint32_t acc);
  // Sets up the stream offsets of a call over data[0, length).
  void BeginCall(const uint8_t* data, size_t length);
  // Gathers the video payload of m_out's frame into the work area.
  void Gather();

  std::unique_ptr<uint8_t[]> m_work;
  FSX_FrameInfo m_out{};
  ScanMemo m_memo;
  // The call in progress: its piece, the stream offset of the piece's
  // first byte, and the carried bytes in front of it.
  const uint8_t* m_data = nullptr;
  size_t m_length = 0;
  uint64_t m_fed = 0;      // stream bytes pushed before this call
  uint32_t m_join = 0;     // bytes carried into this call
  bool m_inCall = false;
  bool m_draining = false;
  mutable uint64_t m_syncAt = 0;  // stream offset just past the last sync mark found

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
