// The audio and video streams of a program stream that the library does not
// cut. It cuts the first audio stream (0xC0..0xDF) and the first video
// stream (0xE0..0xEF) met in a program (a program ends at the end code
// 00 00 01 B9); every other one is named once, with the offset of its first
// packet, so that a user knows a track was left out.
//
// Fed the input piece by piece as it is read: a walk by lengths over pack
// headers and packets, so no payload is searched; where the bytes hold no
// pack header or packet, the search for the next pack start code takes over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hosts {

class PsStreams {
 public:
  struct Stream {
    uint8_t id;
    uint64_t offset;  // of its first packet
    uint8_t cut;      // the stream of its kind that is cut there
  };

  // The next n bytes of the input.
  void Feed(const uint8_t* p, size_t n);
  // The streams met that are not cut, in the order met.
  const std::vector<Stream>& NotCut() const { return m_notCut; }

 private:
  // A pack header or packet whose first `have` bytes are at u: what it is,
  // once enough of it is at hand. Answers the bytes of its header used (the
  // rest of it is passed over), 0 while more are needed.
  size_t Unit(const uint8_t* u, size_t have);
  void Noted(uint8_t id, uint8_t cut);

  uint64_t m_pos = 0;       // bytes fed
  uint64_t m_skip = 0;      // bytes still to pass over (the rest of a packet)
  bool m_searching = true;  // looking for a pack start code
  uint32_t m_acc = 0xFFFFFFFFu;
  uint8_t m_unit[14] = {};  // the header of a pack or packet read so far
  size_t m_have = 0;
  uint64_t m_unitAt = 0;
  uint8_t m_audio = 0, m_video = 0;  // the program's first streams (0: none yet)
  bool m_named[256] = {};
  std::vector<Stream> m_notCut;
};

}  // namespace hosts
