/*
 * Runs a demuxer built by the caller's factory over a byte string, whole or in pieces, and
 * collects copied frames in arrival order. It also loads clip files from the source tree.
 */
#include "support/DirectFeed.h"

#include <cstdio>
#include <string>

namespace fsxtest {

std::vector<Frame> FeedDirect(const MakeDemuxer& make, const Bytes& bytes, const ChunkPlan& plan, uint32_t capacity,
                              bool wholeFile) {
  // Declared before the demuxer so that it outlives it; the 4 extra bytes are not counted in the
  // capacity passed on.
  std::vector<uint8_t> buffer(size_t{capacity} + 4);
  std::unique_ptr<fsx::Demuxer> d = make(buffer.data(), capacity);
  std::vector<Frame> out;
  auto take = [&] {
    while (FSX_FrameInfo* f = d->NextAny()) out.push_back(CopyFrame(*f));
  };
  if (wholeFile) {
    d->ParseAll(bytes.data(), bytes.size());
    take();
    return out;
  }
  size_t at = 0;
  for (size_t n : plan.Pieces(bytes.size())) {
    // Each piece in its own allocation, so that a frame pointing into an
    // earlier piece is caught by the address sanitizer.
    std::vector<uint8_t> piece(bytes.begin() + at, bytes.begin() + at + n);
    d->Input(piece.data(), static_cast<uint32_t>(n));
    take();
    at += n;
  }
  return out;
}

Bytes ReadClip(const char* name) {
  std::string path = std::string(FRAMESIFT_SOURCE_DIR) + "/tests/data/" + name;
  Bytes out;
  // A file that can't be opened gives empty bytes, just as an empty file does.
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t tmp[65536];
    size_t n;
    while ((n = std::fread(tmp, 1, sizeof tmp, f)) > 0) out.insert(out.end(), tmp, tmp + n);
    std::fclose(f);
  }
  return out;
}

}  // namespace fsxtest
