// The block streams' picture cutter on queues of its own, as the block
// demuxer drives it: for the cutter's tests, which take its frames through
// the hand-out of the queues.
#pragma once

#include <cstdint>

#include "demux/Demuxer.h"
#include "formats/BlockPictureCutter.h"

namespace fsxtest {

class CutterRig : public fsx::Demuxer, private fsx::BlockPictureCutter::Sink {
 public:
  // The cutter's first buffer, and the most it may grow to (no more than
  // the first: it never grows).
  explicit CutterRig(uint32_t capacity = 1u << 20, uint32_t limit = 0)
      : Demuxer(m_unused, sizeof m_unused - 4), m_cutter(*this, capacity, limit) {}

  fsx::BlockPictureCutter& Cutter() { return m_cutter; }
  // Queues a node the test acquired from these queues and filled.
  void QueueFilled(fsx::FrameNode* node) { QueueNode(node); }

 private:
  fsx::FrameNode* AcquireNode() override { return m_video.Acquire(); }
  void QueueNode(fsx::FrameNode* node) override {
    (node->info.MediaType == FSX_MEDIA_AUDIO ? m_audio : m_video).PushBack(node);
    AppendArrival(node);
  }
  void MoveFrames(const uint8_t* from, size_t n, const uint8_t* to) override { MoveFramePointers(from, n, to); }
  bool IsSync(uint32_t) const override { return false; }

  uint8_t m_unused[68] = {};
  fsx::BlockPictureCutter m_cutter;
};

}  // namespace fsxtest
