// Cuts MPEG-1/2 audio (Layer I, II, III) into its frames, by the length each
// frame header gives, whatever packets the bytes came in; a frame takes the
// time stamp of the packet it begins in. A header counts only when the next
// frame's header follows it with the same layer and rate (or the data
// ends), so bytes that merely look like one are passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "hosts/core/MpegAudioHeader.h"
#include "hosts/core/PesPackets.h"

namespace media {

class MpegAudioFramer {
 public:
  // data valid during the call only; pts kNoStamp when none came with it.
  using Sink = std::function<void(const uint8_t* data, size_t size, int64_t pts, int samples)>;

  void Feed(const uint8_t* p, size_t n, int64_t pts, const Sink& sink);
  // The frames still held (a last frame cut short is dropped).
  void Flush(const Sink& sink);

 private:
  void Cut(const Sink& sink, bool end);
  std::vector<uint8_t> m_bytes;                    // not yet handed out
  size_t m_done = 0;                               // of them already cut
  std::deque<std::pair<size_t, int64_t>> m_times;  // where each timed packet begins in m_bytes
};

}  // namespace media
