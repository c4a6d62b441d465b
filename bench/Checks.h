// The checks of the demux rows: what our side hands out from a clean input
// against an independent reference (the frames the writer wrote, or the
// packets libavformat reads from the same file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/Harness.h"
#include "bench/Inputs.h"

namespace bench {

// Pushes the stream to a fresh handle in pieces: every frame taken must be
// the next frame written, byte for byte with its payload, unflagged, and
// every frame written must be taken but those still carried at the end.
Verdict CheckRecorderStream(const RecorderStream& s, size_t piece);

// The elementary streams libavformat's av_read_frame reads from a file:
// the bytes of the first video and the first audio stream, and the size of
// each video packet.
struct PeerStreams {
  std::vector<uint8_t> video, audio;
  std::vector<uint32_t> videoPackets;
  std::string error;
};
PeerStreams ReadPeerStreams(const std::string& path);

// Pushes p[0, n) to a fresh handle in pieces: no frame flagged, no damaged
// data, the video and audio payloads together the peer's streams (all but
// what the handle still carries at the end) and, when framesArePackets, one
// video frame per video packet of its size.
Verdict CheckContainer(const uint8_t* p, size_t n, size_t piece, const PeerStreams& peer, bool framesArePackets);

}  // namespace bench
