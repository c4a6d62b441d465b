// The demuxer of MPEG-2 program streams and MPEG-1 system streams,
// StreamType 7.
//
// The stream is cut at pack start codes (00 00 01 BA). The video stream is
// the first PES stream of 0xE0..0xEF met in the stream, the audio stream the
// first of 0xC0..0xDF; they stay those streams until the program ends (the
// end code, a new stream after FSX_Reset(0), the end of a whole file), also
// across a reset that drops the carried bytes (a host seeking in the same
// file). Packets of other streams, padding (0xBE) and private stream 2
// (0xBF) are passed over silently. Packet headers are read in the syntax of
// their pack's header (MPEG-2 or MPEG-1); an audio or video packet whose
// header does not hold together is no packet: its bytes are searched on, so
// that it never hides a pack start code. Three kinds of frame come out:
// - a video frame: from a pack start code up to the first pack start code
//   that follows a video packet; packs before that packet that hold none
//   belong to the frame too. In a pack that an audio packet opens, a video
//   frame begins at the pack's first video packet instead. A frame is a key
//   frame when its span (or, for one begun inside a pack, its pack) holds a
//   system header or a stream map;
// - an audio frame: every audio PES packet of a pack that does not hold
//   video before it, and every audio packet inside a video frame's span;
//   its Payload is exactly the packet's payload. Audio packets inside a
//   video frame come out just before that frame, when it is closed;
// - a data frame: packs holding private stream 1 (0xBD) and no video.
// The program end code (00 00 01 B9) closes the frame in progress; packs
// after it are read as a new start (files joined end to end).
// At the end of a whole file, packs that hold nothing of these streams
// (other streams' packets, padding) are passed over; a packet the end cuts
// short is the one frame cut off (a damaged-data record with the length
// bit), and a video frame in progress ends before it.
// Video frames are queued as pack-level descriptions without a payload; the
// elementary stream is gathered out of their PES packets into the work area
// only when they are taken in arrival order (NextAny), which also finds the
// codec, picture size, frame rate and time. A frame whose payload the codec
// probe does not recognise continues the picture before it and takes the
// stream's codec.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/LocalTimeCache.h"
#include "base/Platform.h"
#include "demux/Demuxer.h"

namespace fsx {

class ProgramStreamDemuxer : public Demuxer {
 public:
  static constexpr uint32_t kWorkAreaSize = 0x180000;

  ProgramStreamDemuxer(uint8_t* buffer, uint32_t capacity);
  ~ProgramStreamDemuxer() override;

  bool IsSync(uint32_t acc) const override { return acc == 0x000001BAu || acc == 0x000001B9u; }
  Parse ParseHeader(const HeaderBytes& in, HeaderAnswer* out) override;
  bool CheckEnd() override { return m_accumulator == 0x000001BAu; }
  uint32_t SyncLength() const override { return 4; }
  // The end of a whole file ends the program: the next bytes start afresh.
  void EndCall(bool endOfData, bool ok) override;
  // As the base, and when the carried bytes begin at the next packet of a
  // pack an audio packet opened, the file they are handed in as goes on with
  // that pack.
  void PrepareFile() override;
  // The base's search; right after an audio packet that did not end its
  // pack, the next packet start code is a mark too (the rest of that pack).
  size_t FindSync(const uint8_t* p, size_t n, uint32_t* acc) const override;
  FSX_FrameInfo* NextAny() override;
  int Reset(int mode) override;

 protected:
  // Queues the audio packets inside a video frame's span, then the frame.
  int Queue() override;

 private:
  static constexpr uint64_t kNone = UINT64_MAX;

  // An audio packet inside a video frame's span: its start code, length and
  // payload offset (from the start code); stream offsets while scanning,
  // offsets from FrameStart once queued.
  struct Packet {
    uint64_t at;
    uint32_t length;
    uint32_t payloadAt;
  };
  // The frame tag: the video stream id, and whether the frame's first pack
  // is MPEG-1.
  static constexpr uint16_t kTagMpeg1 = 0x100;

  // What the scan behind one pack start code (or, inPack, behind the first
  // video packet of a pack an audio packet opened) met up to where it
  // stopped. Positions are stream offsets: bytes counted from the first
  // byte pushed since construction or the last reset, so the record
  // describes the same bytes wherever the input loop holds them (the
  // caller's piece, the carried bytes, a copy) and however the stream was
  // split. A later scan behind a pack start code inside that span, before
  // the first packet jumped over or the first private packet met, would
  // meet the same start codes from there on (a start code never straddles
  // a pack start code), so it
  // starts where the recorded one stopped: a run of packs without packets
  // is scanned once, not once per pack, and a frame arriving in many pieces
  // is not scanned again from its start on every call.
  struct ScanMemo {
    bool valid = false;
    bool inPack = false;
    uint64_t start = 0;          // just past the mark scanned behind
    uint64_t end = 0;            // where the scan stopped
    uint64_t decisive = kNone;   // the first packet jumped over, or that set video or private seen
    uint32_t acc = 0xFFFFFFFFu;  // the accumulator at end
    bool video = false, priv = false;
    bool mpeg1 = false;        // the pack being scanned is MPEG-1
    uint64_t lastKey = kNone;  // start of the last 00 00 01 BB or BC met
    uint64_t lastEnd = kNone;  // just past the last packet jumped over
  };

  // The rest of a pack after an audio packet: the packet (of stream id) at
  // the mark, its bytes after the start code at p.
  Parse PackRest(const uint8_t* p, uint8_t id, uint64_t at, size_t available, HeaderAnswer* out);
  Parse AudioFrame(const uint8_t* p, size_t codeEnd, size_t available, uint64_t at, bool mpeg1, HeaderAnswer* out);
  // Whether bytes [0, n) after a pack start code are pack headers and whole
  // packets, and nothing else.
  static bool WholePacks(const uint8_t* p, size_t n);
  // Whether the audio or video packet at pes (its whole length at hand)
  // holds together.
  static bool HoldsTogether(const uint8_t* pes, size_t n, bool mpeg1);
  // An audio frame from start, its payload payloadAt bytes in.
  static void FillAudio(FSX_FrameInfo* f, const uint8_t* start, uint32_t payloadAt, uint32_t payload);
  // No pack an audio packet opened goes on.
  void EndPackRest() {
    m_restAt = kNone;
    m_restKey = false;
    m_restMpeg1 = false;
  }
  // A new start: the streams are learnt again.
  void NewProgram() {
    m_videoId = m_audioId = 0;
    EndPackRest();
  }
  bool IsVideoId(uint8_t id) const { return m_videoId ? id == m_videoId : (id & 0xF0) == 0xE0; }
  bool IsAudioId(uint8_t id) const { return m_audioId ? id == m_audioId : id >= 0xC0 && id <= 0xDF; }
  // Records the scan of s that stopped at 'stop' bytes behind its start.
  void Remember(const ScanMemo& s, size_t stop, uint32_t acc);
  // Gathers the video payload of m_out's frame (of its tag) into the work
  // area.
  void Gather(uint16_t tag);
  // Codec, picture size and time of m_out from its gathered payload.
  void Describe();

  std::unique_ptr<uint8_t[]> m_work;
  FSX_FrameInfo m_out{};
  ScanMemo m_memo;
  std::vector<Packet> m_memoAudio;  // the audio packets the memo's scan met
  std::vector<Packet> m_scanAudio;  // those of the scan in progress
  std::vector<Packet> m_spanAudio;  // those of the video frame being queued

  // The streams, learnt from the first packets met (0: not yet).
  uint8_t m_videoId = 0;
  uint8_t m_audioId = 0;
  // The rest of a pack that an audio packet opened: where its next packet
  // begins (kNone: no such pack), and whether the pack held a system header
  // or stream map before.
  uint64_t m_restAt = kNone;
  bool m_restKey = false;
  bool m_restMpeg1 = false;  // the pack is MPEG-1

  int64_t m_time = 0;  // base of the video frame times
  uint32_t m_videoCount = 0;
  uint32_t m_previousPts = 0;
  // The codec of the video stream as the frames handed out showed it: -1
  // not yet known, kProbedMpeg4, kProbedH264, or 2 a codec the library does
  // not cut (MPEG-1/2 video).
  int m_streamCodec = -1;
  // The local time of the last frame time converted: frames of one second
  // share it, so the conversion runs once a second, not once a frame.
  LocalTimeCache m_date;
};

}  // namespace fsx
