// What our side hands out in one run, and the loop that takes it: bytes
// pushed to a stream handle in pieces, every frame taken in arrival order
// after each piece. The timed runs keep only a digest; the checks look at
// each frame as it is taken.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "framesift.h"

namespace bench {

struct Taken {
  uint64_t frames = 0, flagged = 0, damaged = 0;
  uint64_t digest = 0;  // of every record's kind, lengths and flags, in order

  void Add(const FSX_FrameInfo& f) {
    ++frames;
    flagged += f.ErrorFlags != 0;
    damaged += f.MediaType == FSX_MEDIA_DAMAGED;
    digest = (digest * 1000003u) ^ (uint64_t{f.MediaType} << 56 | uint64_t{f.PayloadLength} << 24 | f.FrameLength);
    digest = digest * 31 + f.ErrorFlags;
  }
  uint64_t Digest() const { return digest ^ (frames << 40) ^ (flagged << 20) ^ damaged; }
  // What a clean input must not give: empty when nothing was flagged.
  std::string Problems() const {
    if (!flagged && !damaged) return {};
    return std::to_string(flagged) + " of " + std::to_string(frames) + " frames flagged, " + std::to_string(damaged) +
           " damaged-data records";
  }
};

// Pushes p[0, n) to h in pieces of `piece` bytes, taking every frame after
// each piece; onFrame sees each record while its bytes are valid.
template <class OnFrame>
Taken PushAndTake(FSX_HANDLE h, const uint8_t* p, size_t n, size_t piece, OnFrame&& onFrame) {
  Taken t;
  FSX_FrameInfo f;
  for (size_t at = 0; at < n; at += piece) {
    FSX_InputData(h, p + at, static_cast<int32_t>(std::min(piece, n - at)));
    while (FSX_GetMediaFrame(h, &f) == 0) {
      t.Add(f);
      onFrame(f);
    }
  }
  return t;
}

inline Taken PushAndTake(FSX_HANDLE h, const uint8_t* p, size_t n, size_t piece) {
  return PushAndTake(h, p, n, piece, [](const FSX_FrameInfo&) {});
}

// The bytes h carries to its next input (the start of a frame not yet
// closed).
inline uint32_t CarriedBytes(FSX_HANDLE h) {
  uint8_t probe = 0;
  uint32_t n = 1;
  const int carried = FSX_GetRemainData(h, &probe, &n);
  return carried > 0 ? static_cast<uint32_t>(carried) : 0;
}

}  // namespace bench
