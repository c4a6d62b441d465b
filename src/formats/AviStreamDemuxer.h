// The demuxer of AVI-carried streams. The mode, fixed at construction,
// selects how frames are cut:
//  1: the video stream of a block stream, fed by its owner (the block stream
//     demuxer) payload by payload; start-code path; size, rate and date come
//     from a template the owner sets;
//  2: AVI whose video is neither H.264 nor MJPEG; start-code path; size and
//     rate from the stream record; "01wb" chunks are audio;
//  3: AVI with H.264 video, 4: AVI with MJPEG video; chunk path.
// record: the stream parameters read from the AVI headers (FrameRate,
// Width, Height, SampleRate, BitsPerSample), or null.
//
// Start-code path: the stream is cut at the sync codes 00 00 01 B6 (MPEG-4
// picture), 00 00 01 F0 (audio header), 00 00 01 F1 (information header)
// and "01wb" (AVI audio chunk). A frame runs from its sync code (or, for a
// key picture, from the start of the header group before it) up to the next
// sync code. Every decision depends only on the bytes of the stream since
// its start, never on where the host cut them: the results are those of the
// whole stream pushed in one piece.
//
// Chunk path: the 'movi' chunks "00dc" and "00db" (and "01dc"/"01db") are
// video frames, "01wb" and "01wc" audio frames; other bytes are passed over.
#pragma once

#include <cstdint>
#include <memory>

#include "demux/Demuxer.h"

namespace fsx {

class AviStreamDemuxer : public Demuxer {
 public:
  AviStreamDemuxer(uint8_t* buffer, uint32_t capacity, int mode, const FSX_FrameInfo* record);

  bool IsSync(uint32_t) const override { return true; }
  Parse ParseHeader() override { return Parse::Reject; }
  uint32_t SyncLength() const override { return 0; }
  // 0 (the bytes were taken), or -1 when no node can be had (chunk path).
  int Input(const uint8_t* data, uint32_t length) override;
  int ParseAll(const uint8_t* data, size_t length) override;
  int Reset(int mode) override;

  int Mode() const { return m_mode; }

  // ---- for the owner of a mode-1 demuxer ------------------------------
  // The size, rate and date of the frames closed from now on.
  void SetTemplate(const FSX_FrameInfo& frame) { m_template = frame; }
  // mode 1: takes the buffer given at construction and lets it grow (to at
  // most 'limit' bytes) when the frames of one input fill it, instead of
  // giving frames up. A frame still never reaches the first capacity, so
  // which frames are kept never depends on the host's split. The grown
  // buffer is kept; frames queued point into the new one, and frames handed
  // out before the input that grew it are no longer valid (as after any
  // input).
  void AllowGrowth(std::unique_ptr<uint8_t[]> buffer, uint32_t limit);
  // Queues a node the owner acquired from this demuxer's queues and filled.
  void QueueFrame(FrameNode* node);
  // mode 1: moves the unfinished frame to the start of the buffer (call it
  // when every waiting frame has been taken). Any other mode: the stream
  // starts afresh; the unfinished frame is dropped, frames already closed
  // stay queued.
  void Restart(int mode);
  // Drops the frames waiting (those closed by earlier inputs).
  void DropWaiting();
  // The end of the stream: the unfinished frame is closed where the bytes
  // fed so far end (a whole-file parse has nothing more to come).
  void Finish();

 private:
  // ---- start-code path ---------------------------------------------------
  int RunStartCodes(const uint8_t* data, size_t length, bool draining);
  // Closes the current frame at the sync code at absolute position q and
  // opens the next one.
  bool CloseAt(uint64_t q, uint32_t code);
  // The frame bytes [start, end) contiguous, in the piece or in the kept
  // region; null when they could not be kept.
  const uint8_t* Bytes(uint64_t start, uint64_t end);
  // Whether buffer bytes [0, end) can be used, growing the buffer when that
  // is allowed and needed.
  bool Room(uint64_t end);
  bool Grow(uint64_t end);
  uint8_t ByteAt(uint64_t abs) const;
  uint32_t Be32At(uint64_t abs) const;
  void Describe(FSX_FrameInfo* f, const uint8_t* bytes, uint64_t length);
  void KeepCurrent();
  void PushFrame(FSX_FrameInfo* f);

  // ---- chunk path ----------------------------------------------------------
  int RunChunks(const uint8_t* data, size_t length, bool draining);

  int m_mode;
  FSX_FrameInfo m_record{};
  FSX_FrameInfo m_template{};

  // The piece of the current call.
  const uint8_t* m_data = nullptr;
  size_t m_length = 0;
  uint64_t m_pieceStart = 0;  // absolute offset of m_data[0]

  // Start-code path state. Absolute offsets count from the stream's start.
  uint64_t m_abs = 0;  // bytes of the stream seen so far
  uint32_t m_acc = 0xFFFFFFFFu;
  uint32_t m_syncCount = 0;
  bool m_headersSeen = false;
  uint8_t m_history[64] = {};  // the stream's last bytes before m_data
  uint32_t m_historyLength = 0;
  uint64_t m_frameStart = 0;  // of m_current
  bool m_frameLost = false;   // m_current's bytes could not be kept
  // The kept region: buffer bytes [m_regionOffset, +m_regionLength) hold
  // the stream's bytes from absolute m_regionStart.
  bool m_region = false;
  uint64_t m_regionStart = 0;
  uint32_t m_regionOffset = 0;
  uint32_t m_regionLength = 0;
  uint32_t m_used = 0;  // buffer bytes that frames of this call (mode 1: since the last Restart) use
  // A frame is shorter than this: the capacity given at construction.
  uint32_t m_frameLimit;
  // Growth (mode 1, when the owner allows it): the buffer, owned here, may
  // grow to m_growLimit bytes (0: it never grows).
  std::unique_ptr<uint8_t[]> m_owned;
  uint32_t m_growLimit = 0;

  // Chunk path state.
  bool m_started = false;  // the first chunk's place is known
  uint64_t m_skip = 0;     // bytes still to pass over
};

}  // namespace fsx
