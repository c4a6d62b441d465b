// The demuxer of 00 00 01 F2 block streams, StreamType 5.
//
// The video elementary stream is cut into numbered blocks of 1024 bytes,
// each behind 00 00 01 F2 and a 12-byte header; audio frames stand between
// them behind 00 00 01 F0 (offsets from the start code, little-endian):
//   F2  5 frame rate (bits 3-7), 6-7 width / 16 (bits 3-8) and height / 16
//       (bits 9-15), 8-11 recording time (seconds since 1970), 12-15 block
//       number, payload 16-1039
//   F0  4 codec, 5 rate code, 6-7 payload length, payload at 16
// Pictures are not aligned with blocks. The demuxer works in two stages:
// its own unit loop cuts the host's bytes into blocks and audio frames,
// taking a unit only when the next start code follows it directly (or the
// data ends there); the payloads of each run of consecutive block numbers
// are fed to the picture cutter (BlockPictureCutter), which cuts the
// reassembled stream into frames, and audio frames go straight to the audio
// queue. A block that breaks the numbering is not fed (the
// picture in progress is lost; the next block starts a new run), unless
// its payload begins the video's MPEG-4 headers: then it starts the new run
// itself, and where the numbering went back a recording starts again
// (recordings joined end to end), so the picture in progress is the last
// of the recording before, closed whole. Bytes of no unit come out as
// damaged-data records, and a unit cut
// short by the end of the data as a truncated one (flags 0x20 and 0x4), in
// arrival order with the frames and as they are. Frames are handed out
// re-wrapped in the start-code frame layout in a private output buffer:
//   key picture        00 00 01 FB, 0, rate | 0x40, width / 8, height / 8,
//                      packed date-time, 32-bit payload length (16 bytes)
//   predicted picture  00 00 01 FA, 32-bit payload length (8 bytes)
//   audio              00 00 01 F0, 12, 2, 16-bit payload length (8 bytes)
//
// Every decision depends only on the bytes of the stream, never on where
// the host split them: a unit is judged only once the 4 bytes after it are
// at hand (or the data ends), bytes that may begin a start code wait for
// the next piece, and a unit too long to be held with those 4 bytes in the
// stream buffer is given up wherever it lies.
#pragma once

#include <cstdint>
#include <memory>

#include "demux/Demuxer.h"
#include "formats/BlockPictureCutter.h"

namespace fsx {

class BlockStreamDemuxer : public Demuxer, private BlockPictureCutter::Sink {
 public:
  static constexpr uint32_t kBlockCode = 0x000001F2u;
  static constexpr uint32_t kAudioCode = 0x000001F0u;
  static constexpr uint32_t kHeaderLength = 16;
  static constexpr uint32_t kBlockPayload = 1024;
  // The picture cutter's buffer: a frame is shorter than kSubCapacity; the
  // buffer grows (to at most kSubGrowLimit) when the frames one input
  // closes do not fit in it, so that a large input loses none.
  static constexpr uint32_t kSubCapacity = 1u << 20;
  static constexpr uint32_t kSubGrowLimit = 1u << 30;
  static constexpr uint32_t kOutCapacity = 1u << 20;  // the output buffer
  // A re-wrapped frame longer than this is not handed out.
  static constexpr uint32_t kMaxWrapped = 524288;
  // The longest unit: an audio frame of 65,535 payload bytes.
  static constexpr uint32_t kMaxUnit = kHeaderLength + 0xFFFF;
  // The unit area: the units of one input that begin in the carried bytes
  // (which hold at most one unit and the 3 bytes after it).
  static constexpr uint32_t kUnitArea = 2 * (kMaxUnit + 4);

  BlockStreamDemuxer(uint8_t* buffer, uint32_t capacity);
  ~BlockStreamDemuxer() override;

  bool IsSync(uint32_t acc) const override { return acc == kBlockCode || acc == kAudioCode; }
  // length when the bytes were taken; -13 for null data or length 0; -1 when
  // the private buffers are missing or no node can be had for an audio frame.
  int Input(const uint8_t* data, uint32_t length) override;
  int ParseAll(const uint8_t* data, size_t length) override;
  FSX_FrameInfo* NextVideo() override;
  FSX_FrameInfo* NextKeyFrame() override;
  FSX_FrameInfo* NextAudio() override;
  FSX_FrameInfo* NextAny() override;
  // The frames waiting that the hand-out of that kind gives.
  uint32_t FrameCount(int kind) const override;
  // The picture cutter's shortage counts too.
  bool TakeStarved() override;
  // mode 2: nothing; any other mode: drops the carried bytes, the run of
  // blocks and the cutter's unfinished picture (and lets the diagnostic
  // line of a picture before the stream's headers be written again).
  int Reset(int mode) override;
  // Drops the carried bytes and the waiting frames, but keeps the run of
  // blocks and the picture it opened in the cutter: a file whose blocks
  // continue the run (the carried bytes of a stream pushed before) closes
  // that picture at its end, as the parse of the whole stream does.
  void PrepareFile() override;

  // The unit fields of a block or audio header (16 bytes at h).
  static void DescribeBlock(const uint8_t* h, FSX_FrameInfo* f);
  static void DescribeAudio(const uint8_t* h, FSX_FrameInfo* f);
  // The recording time of a block header as Timestamp and date fields.
  static void SetRecordingTime(uint32_t seconds, LocalTimeCache& calendar, FSX_FrameInfo* f);
  // f's date fields as a packed date-time.
  static uint32_t PackDate(const FSX_FrameInfo& f);
  // A block's recording time as the packed date-time of the date fields its
  // frames get (0 when it cannot be converted).
  static uint32_t PackedRecordingTime(uint32_t seconds, LocalTimeCache& calendar);
  // Writes the start-code header of frame f at out: its length (16, 8 or 0).
  static uint32_t WrapHeader(const FSX_FrameInfo& f, uint8_t* out);

  const BlockPictureCutter& Cutter() const { return m_cutter; }

 private:
  class Pass;
  friend class Pass;
  enum class Kind : uint8_t { Video, Audio, Any };

  // The cutter's sink: this demuxer's queues.
  FrameNode* AcquireNode() override;
  void QueueNode(FrameNode* node) override;
  void MoveFrames(const uint8_t* from, size_t n, const uint8_t* to) override;

  int Run(const uint8_t* data, size_t length, bool draining);
  // The second stage, one unit at a time (its bytes contiguous at
  // FrameStart). accepted false: the unit was not followed by a start code.
  // False when no node could be had.
  bool FeedUnit(const FSX_FrameInfo& unit, bool accepted);
  void FeedBlock(const FSX_FrameInfo& unit);
  void RestartSub();
  // Whether a block's payload begins a recording's video (its MPEG-4
  // headers).
  static bool BeginsRecording(const FSX_FrameInfo& unit);
  // Whether the hand-out of that kind gives f (the others are passed over).
  static bool HandsOut(const FSX_FrameInfo& f, Kind kind);
  FSX_FrameInfo* HandOut(Kind kind);
  void Wrap(FSX_FrameInfo* f);
  void StampTime(uint32_t seconds, FSX_FrameInfo* f);

  std::unique_ptr<uint8_t[]> m_out;
  // Units that begin in the carried bytes, made contiguous; valid until the
  // next input, like the host's bytes the other units point into.
  std::unique_ptr<uint8_t[]> m_units;
  BlockPictureCutter m_cutter;
  // The run of consecutive block numbers being fed (the number of the last
  // block fed is m_formatWord).
  bool m_inRun = false;
  // The last recording time converted, to spare the calendar per block.
  bool m_timeCached = false;
  uint32_t m_timeSeconds = 0;
  FSX_FrameInfo m_timeFields{};
};

}  // namespace fsx
