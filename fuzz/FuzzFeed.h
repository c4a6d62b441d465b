// Shared by the demuxer fuzz targets: feeds bytes to a demuxer in pieces,
// each an exact-size copy freed after its frames are read (so a read past
// the bytes or a frame pointing into an old piece is caught), and keeps
// every frame with copies of its bytes for comparison.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "demux/Demuxer.h"

namespace fuzzfeed {

struct Seen {
  FSX_FrameInfo info;
  std::vector<uint8_t> frame, payload;
};

inline void Check(bool condition) {
  if (!condition) std::abort();
}

// Takes every frame in arrival order; damaged data is skipped when asked.
// check sees each frame while its bytes are in place.
// Keeps f with copies of its bytes; check sees it while its bytes are in
// place.
inline void Keep(const FSX_FrameInfo& f, std::vector<Seen>* out,
                 const std::function<void(const FSX_FrameInfo&)>& check = {}) {
  Seen s;
  std::memcpy(&s.info, &f, sizeof s.info);
  if (f.FrameStart && f.FrameLength) s.frame.assign(f.FrameStart, f.FrameStart + f.FrameLength);
  if (f.Payload && f.PayloadLength) s.payload.assign(f.Payload, f.Payload + f.PayloadLength);
  if (check) check(f);
  s.info.FrameStart = s.info.Payload = nullptr;
  out->push_back(std::move(s));
}

inline void Take(fsx::Demuxer& d, std::vector<Seen>* out, bool skipDamage,
                 const std::function<void(const FSX_FrameInfo&)>& check = {}) {
  while (FSX_FrameInfo* f = d.NextAny()) {
    if (skipDamage && f->MediaType == FSX_MEDIA_DAMAGED) continue;
    Keep(*f, out, check);
  }
}

// Feeds data in pieces of step bytes; every Input must answer want(piece).
// after runs once the frames of a piece are taken.
inline void FeedPieces(fsx::Demuxer& d, const uint8_t* data, size_t size, size_t step,
                       const std::function<int(size_t)>& want, const std::function<void()>& takeFrames) {
  for (size_t at = 0; at < size; at += step) {
    std::vector<uint8_t> piece(data + at, data + at + std::min(step, size - at));
    Check(d.Input(piece.data(), static_cast<uint32_t>(piece.size())) == want(piece.size()));
    takeFrames();
  }
}

inline bool Same(const std::vector<Seen>& a, const std::vector<Seen>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::memcmp(&a[i].info, &b[i].info, sizeof(FSX_FrameInfo)) != 0) return false;
    if (a[i].frame != b[i].frame || a[i].payload != b[i].payload) return false;
  }
  return true;
}

}  // namespace fuzzfeed
