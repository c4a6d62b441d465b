// Small recordings of every format the library reads, two of each, for
// tests that run one operation over every format: JXMF, start-code, JXNK
// and block streams from the writers, program streams and AVI files from
// the corpus under tests/data/corpus (made by real muxers).
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "support/Chunking.h"

namespace fsxtest {

// Twelve JXMF frames (key, predicted and audio, CRC-32 checked); the seed
// varies their numbers and payloads.
Bytes JxmfRecording(uint32_t seed);
// Twelve start-code frames (key, predicted and audio).
Bytes StartCodeRecording(uint32_t seed);
// Ten JXNK video frames (MPEG-4, a key picture every fourth) and audio.
Bytes JxnkRecording(uint32_t seed);
// MPEG-4 pictures cut into three runs of numbered blocks, with audio.
Bytes BlockRecording(uint32_t seed);
// MPEG-4 video of 'count' pictures: every groupEvery-th a key picture behind
// the header group (mpeg4::HeaderGroup), the others predicted; picture i's
// body is body(i).
Bytes Mpeg4Pictures(uint32_t count, uint32_t groupEvery, const std::function<Bytes(uint32_t)>& body);
// ff-avi-audio-first-mpeg4.avi of the corpus cut short inside a chunk, at
// two thirds of its length.
Bytes CutAviRecording();
// About 'bytes' bytes of a JXMF recording (payloads of half to one and a
// half times frameBytes) with damage as failing storage leaves it: 4 random
// bytes put in about every 'every' bytes (inside frames and between them).
// The seed varies the damage.
Bytes DamagedJxmf(size_t bytes, size_t frameBytes, size_t every, uint32_t seed);

struct Format {
  const char* name;
  Bytes first, second;  // two recordings of the format
  bool indexed;         // a builder of its own lists its frames
  bool walked;          // the walk hands out its frames
};

inline void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

// Every format: jxmf, startcode, jxnk, block, ps, avi.
std::vector<Format> Recordings();

}  // namespace fsxtest
