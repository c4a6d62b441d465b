// Tells, from the first bytes of an MPEG program stream, whether it is one
// that GStreamer's own demuxer cannot play and framesiftdemux can: its first
// video stream (0xE0..0xEF) opens with H.264 or MPEG-4 Part 2 start codes and
// no program stream map says what the streams hold (without one, that
// demuxer takes video for MPEG-1/2 and its preroll fails). Streams with a
// map, or whose video opens as MPEG-1/2 video, are left to it.
//
// The packs are followed from the first pack header by their lengths; every
// read is checked against the bytes given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fsxgst {

class ProgramStreamProbe {
 public:
  enum class Answer : uint8_t { NotOurs, Ours, Unsure };
  // Packs looked at before the answer is "not ours".
  static constexpr unsigned kMaxPackets = 256;

  // Unsure: the bytes end before the first video packet.
  static Answer Probe(const uint8_t* data, size_t size);

  // Whether a video elementary stream opens with an H.264 or MPEG-4 Part 2
  // start code (MPEG-1/2 video does not).
  static bool OpensAsH264OrMpeg4(const uint8_t* p, size_t n);
};

}  // namespace fsxgst
