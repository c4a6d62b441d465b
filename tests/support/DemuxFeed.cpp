/*
 * Feeds a byte string to a fresh TestDemuxer piece by piece and returns copies of the frames taken
 * after each piece. A chunk plan is first turned into sizes, so both entry points run the same
 * loop.
 */
#include "support/DemuxFeed.h"

namespace fsxtest {

// Any value but Any empties video before audio, so the order between the two is lost.
void TakeAll(TestDemuxer& d, Take take, std::vector<Frame>* out) {
  if (take == Take::Any) {
    while (FSX_FrameInfo* f = d.NextAny()) out->push_back(CopyFrame(*f));
    return;
  }
  while (FSX_FrameInfo* f = d.NextVideo()) out->push_back(CopyFrame(*f));
  while (FSX_FrameInfo* f = d.NextAudio()) out->push_back(CopyFrame(*f));
}

std::vector<Frame> FeedPieces(const Bytes& bytes, const std::vector<size_t>& sizes, const DemuxFeedOptions& o,
                              DemuxFeedStats* stats) {
  std::vector<size_t> pieces;
  size_t at = 0;
  for (size_t k : sizes) {
    // Clamped to what is left: sizes 4, 0, 9 over 10 bytes give pieces of 4 and 6.
    k = std::min(k, bytes.size() - at);
    if (k) pieces.push_back(k);
    at += k;
  }
  if (at < bytes.size()) pieces.push_back(bytes.size() - at);

  std::vector<Frame> out;
  DemuxFeedStats local;
  // Failures add to the caller's count, and guardIntact is never set back to true.
  DemuxFeedStats& st = stats ? *stats : local;
  TestDemuxer d(o.capacity, o.format);
  d.SetErrorMode(o.errorMode);
  at = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    // Each piece in its own allocation, freed once its frames are taken, so
    // that a frame pointing into an earlier piece is caught.
    Bytes piece(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + pieces[i]));
    bool last = i + 1 == pieces.size();
    // Empty input gives no pieces, so neither call is made.
    int r = o.drain && last ? d.ParseAll(piece.data(), piece.size())
                            : d.Input(piece.data(), static_cast<uint32_t>(piece.size()));
    if (r < 0) ++st.failures;
    if (!d.GuardIntact()) st.guardIntact = false;
    TakeAll(d, o.take, &out);
    at += pieces[i];
  }
  st.carriedAtEnd = d.Carried();
  st.allocated = d.Allocated();
  return out;
}

std::vector<Frame> FeedDemuxer(const Bytes& bytes, const ChunkPlan& plan, const DemuxFeedOptions& o,
                               DemuxFeedStats* stats) {
  return FeedPieces(bytes, plan.Pieces(bytes.size()), o, stats);
}

}  // namespace fsxtest
