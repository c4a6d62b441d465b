// Feeds bytes straight to a TestDemuxer at a chunk plan and collects every
// frame with copies of its bytes (see Chunking.h for the plans and Diff).
#pragma once

#include <vector>

#include "support/Chunking.h"
#include "support/TestDemuxer.h"

namespace fsxtest {

struct DemuxFeedOptions {
  TestFormatOptions format;
  uint32_t capacity = 4096;
  int errorMode = 2;
  bool drain = false;  // the last piece goes through ParseAll
  Take take = Take::Any;
};

struct DemuxFeedStats {
  bool guardIntact = true;
  int failures = 0;  // calls that answered less than 0
  uint32_t carriedAtEnd = 0;
  uint32_t allocated = 0;  // nodes of both queues at the end
};

// Takes every waiting frame of a demuxer.
void TakeAll(TestDemuxer& d, Take take, std::vector<Frame>* out);

std::vector<Frame> FeedDemuxer(const Bytes& bytes, const ChunkPlan& plan, const DemuxFeedOptions& o = {},
                               DemuxFeedStats* stats = nullptr);
// Feeds in pieces of the given sizes (the rest as one last piece).
std::vector<Frame> FeedPieces(const Bytes& bytes, const std::vector<size_t>& sizes, const DemuxFeedOptions& o = {},
                              DemuxFeedStats* stats = nullptr);

}  // namespace fsxtest
