// The MPEG-4 picture cutter of block streams: the block demuxer feeds it the
// payloads of a run of consecutive block numbers, one block at a time, and
// it cuts the video stream they make into frames.
//
// The stream is cut at the sync codes 00 00 01 B6 (MPEG-4 picture),
// 00 00 01 F0 (audio header), 00 00 01 F1 (information header) and "01wb"
// (AVI audio chunk). A frame runs from its sync code (or, for a key picture,
// from the start of the header group before it) up to the next sync code,
// except that the frame opened at the second sync code of a block begins at
// the code itself (a key picture's header group then stays only in the
// frame before it, and the picture gets StreamType 1). Size, rate and date
// of key pictures come from a template the owner sets from the block's
// header. Each block payload is one input, so the block stream's frames
// never depend on where the host split its data; every other decision
// depends only on the bytes of the stream since its start.
//
// A frame's bytes are where they lie: in the block payload they began in
// (valid until the owner's next input, as the owner's bytes are), or, when
// they span blocks, in the cutter's own buffer, which grows (up to a limit)
// when the frames of one input fill it, so that a large input loses none.
// A frame still never reaches the first capacity, so which frames are kept
// never depends on the host's split.
#pragma once

#include <cstdint>
#include <memory>

#include "demux/FrameNode.h"
#include "framesift.h"

namespace fsx {

class BlockPictureCutter {
 public:
  // Where the cutter's frames go: nodes of the owner's queues.
  class Sink {
   public:
    virtual ~Sink() = default;
    // A zeroed node of the video queue, or null when memory ran out.
    virtual FrameNode* AcquireNode() = 0;
    // Queues a node (by its MediaType) and appends it to the arrival list.
    virtual void QueueNode(FrameNode* node) = 0;
    // The frames queued since the owner's last input whose pointers lie in
    // [from, from + n] move to the same places from `to`.
    virtual void MoveFrames(const uint8_t* from, size_t n, const uint8_t* to) = 0;
  };

  // capacity: the first buffer, which frames never reach; limit: the most
  // the buffer may grow to.
  BlockPictureCutter(Sink& sink, uint32_t capacity, uint32_t limit);
  ~BlockPictureCutter();
  BlockPictureCutter(const BlockPictureCutter&) = delete;
  BlockPictureCutter& operator=(const BlockPictureCutter&) = delete;

  // Whether the buffer could be had.
  bool Ready() const { return m_buffer != nullptr; }
  // The buffer's size now (it grows as inputs need it).
  uint32_t Capacity() const { return m_capacity; }
  // Whether memory ran out since the last call (a larger buffer). Clears it.
  bool TakeStarved();

  // The size, rate and date of the key pictures closed from now on.
  void SetTemplate(const FSX_FrameInfo& frame) { m_template = frame; }
  // One block's payload.
  void Feed(const uint8_t* payload, size_t length);
  // The end of the stream: the unfinished frame is closed where the bytes
  // fed so far end.
  void Finish();
  // Moves the unfinished frame to the start of the buffer (call it when
  // every waiting frame has been taken or dropped).
  void Compact();
  // The stream starts afresh: the unfinished frame is dropped; frames closed
  // already stay queued.
  void Restart();
  // The diagnostic line of a frame closed before the stream's MPEG-4 headers
  // ("find error frame", on standard error) is written once, at the first
  // such frame, until this is called (a reset of the handle): a host's log
  // must not get a line per frame.
  void AllowDiagnostic() { m_toldErrorFrame = false; }

 private:
  // Closes the current frame at the sync code at absolute position q and
  // opens the one it begins (code 0: the end of the data, nothing opens).
  // False when no node can be had.
  bool CloseAt(uint64_t q, uint32_t code);
  // A node for a frame the stream opens: a key picture (its header group
  // before it) takes the template's size, rate and date.
  FSX_FrameInfo* TemplateFrame(bool key);
  // Hands out the current frame, which ends at q.
  void CloseCurrent(uint64_t q);
  // next becomes the current frame, opened by code at q; it begins at start
  // (its header group), or at q when q is the input's second sync code.
  void OpenAt(FSX_FrameInfo* next, uint32_t code, uint64_t start, uint64_t q);
  // The frame bytes [start, end) contiguous, in the piece or in the kept
  // region; null when they could not be kept.
  const uint8_t* Bytes(uint64_t start, uint64_t end);
  // Whether buffer bytes [0, end) can be used, growing the buffer when that
  // is allowed and needed.
  bool Room(uint64_t end);
  bool Grow(uint64_t end);
  uint8_t ByteAt(uint64_t abs) const;
  uint32_t Be32At(uint64_t abs) const;
  // Keeps the unfinished frame's bytes of the piece for the next input.
  void KeepCurrent();
  // The stream's last bytes, for the look-back of the next piece.
  void RememberLastBytes(const uint8_t* data, size_t length);
  void DropCurrent();

  Sink& m_sink;
  std::unique_ptr<uint8_t[]> m_owned;  // the buffer: its capacity and 4 bytes more
  uint8_t* m_buffer = nullptr;
  uint32_t m_capacity;
  uint32_t m_growLimit;
  // A frame is shorter than this: the capacity given at construction.
  uint32_t m_frameLimit;
  bool m_starved = false;

  FSX_FrameInfo m_template{};
  FSX_FrameInfo* m_current = nullptr;  // the unfinished frame (a node of the sink's)
  // Set when the first MPEG-4 header group before a picture is found.
  bool m_headersSeen = false;
  // The diagnostic line was written (AllowDiagnostic).
  bool m_toldErrorFrame = false;

  // The piece of the current input. Absolute offsets count from the
  // stream's start.
  const uint8_t* m_data = nullptr;
  size_t m_length = 0;
  uint64_t m_pieceStart = 0;  // absolute offset of m_data[0]
  uint64_t m_abs = 0;         // bytes of the stream seen so far
  uint32_t m_acc = 0xFFFFFFFFu;
  uint32_t m_syncCount = 0;    // sync codes of the current input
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
  uint32_t m_used = 0;  // buffer bytes that frames since the last Compact use
};

}  // namespace fsx
