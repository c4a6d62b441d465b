// Feeds bytes straight to a demuxer object at a chunk plan and collects the
// frames it hands out after each piece, with copies of their bytes: for
// demuxers tested below the public interface.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "demux/Demuxer.h"
#include "support/Chunking.h"

namespace fsxtest {

// A demuxer on its own stream buffer (capacity + 4 bytes).
struct DemuxerRig {
  std::vector<uint8_t> buffer;
  std::unique_ptr<fsx::Demuxer> demuxer;
};

using MakeDemuxer = std::function<std::unique_ptr<fsx::Demuxer>(uint8_t* buffer, uint32_t capacity)>;

// Feeds every piece with Input (the whole plan: ParseAll when wholeFile)
// and takes frames in arrival order after each.
std::vector<Frame> FeedDirect(const MakeDemuxer& make, const Bytes& bytes, const ChunkPlan& plan,
                              uint32_t capacity = 1u << 20, bool wholeFile = false);

// The bytes of a file under tests/data.
Bytes ReadClip(const char* name);

}  // namespace fsxtest
