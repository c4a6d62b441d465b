// Feeds the input to the AVI stream demuxer in the mode the first byte
// chooses (2 to 4), or for 1 to the block streams' MPEG-4 picture cutter,
// whole and in pieces of the size the second byte chooses, and as a whole
// file. Every piece is an exact-size copy freed after its frames are read,
// so a read past the bytes or a frame pointing into an old piece is caught.
// The frames must not depend on the pieces; for the cutter (each piece a
// block's payload) only where a key picture opened at a piece's second sync
// code begins: at that code, with StreamType 1, instead of at its header
// group.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/AviStreamDemuxer.h"
#include "fuzz/FuzzFeed.h"
#include "tests/support/CutterRig.h"

namespace {

using fuzzfeed::Check;
using fuzzfeed::Same;
using fuzzfeed::Seen;

constexpr uint32_t kCapacity = 65536;

// The cutter on queues of its own, compacted once drained as the block
// demuxer does.
std::vector<Seen> Cut(const uint8_t* data, size_t size, size_t step, bool finish) {
  fsxtest::CutterRig rig(kCapacity);
  std::vector<Seen> out;
  for (size_t at = 0; at < size; at += step) {
    std::vector<uint8_t> piece(data + at, data + at + std::min(step, size - at));
    rig.Cutter().Feed(piece.data(), piece.size());
    fuzzfeed::Take(rig, &out, false);
    rig.Cutter().Compact();
  }
  if (finish) {
    rig.Cutter().Finish();
    fuzzfeed::Take(rig, &out, false);
  }
  return out;
}

FSX_FrameInfo Record() {
  FSX_FrameInfo r{};
  r.Width = 352;
  r.Height = 288;
  r.FrameRate = 25;
  r.SampleRate = 8000;
  r.BitsPerSample = 16;
  return r;
}

std::vector<Seen> Stream(int mode, const uint8_t* data, size_t size, size_t step) {
  std::vector<uint8_t> buffer(kCapacity + 4);
  const FSX_FrameInfo r = Record();
  fsx::AviStreamDemuxer d(buffer.data(), kCapacity, mode, &r);
  std::vector<Seen> out;
  fuzzfeed::FeedPieces(
      d, data, size, step, [](size_t) { return 0; }, [&] { fuzzfeed::Take(d, &out, false); });
  return out;
}

// The record without the date and time that the hand-out stamps on frames
// other than video from the video clock (after a video frame of StreamType 1).
FSX_FrameInfo Unstamped(FSX_FrameInfo f) {
  if (f.MediaType != FSX_MEDIA_VIDEO) {
    f.Year = f.Month = f.Day = f.Hour = f.Minute = f.Second = 0;
    f.Timestamp = 0;
  }
  return f;
}

// a and b are the same frame, or b begins later in it as a key picture
// opened at an input's second sync code does (or a does).
bool SameOrRepointed(const Seen& a, const Seen& b) {
  const FSX_FrameInfo x = Unstamped(a.info), y = Unstamped(b.info);
  if (std::memcmp(&x, &y, sizeof x) == 0) return a.frame == b.frame && a.payload == b.payload;
  const Seen& whole = a.info.StreamType == 1 ? b : a;
  const Seen& later = a.info.StreamType == 1 ? a : b;
  if (later.info.StreamType != 1 || whole.info.StreamType != 0 || later.info.MediaType != FSX_MEDIA_VIDEO) return false;
  const uint32_t cut = static_cast<uint32_t>(whole.frame.size() - later.frame.size());
  if (later.frame.size() > whole.frame.size() ||
      !std::equal(later.frame.begin(), later.frame.end(), whole.frame.end() - later.frame.size()))
    return false;
  FSX_FrameInfo f = whole.info;
  f.StreamType = 1;
  f.FrameLength -= cut;
  f.PayloadLength -= cut;
  return std::memcmp(&f, &later.info, sizeof f) == 0;
}

bool SameUpToInputs(const std::vector<Seen>& a, const std::vector<Seen>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!SameOrRepointed(a[i], b[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int mode = data[0] % 4 + 1;
  const size_t step = data[1] % 64 + 1;
  data += 2;
  size -= 2;
  if (mode == 1) {
    Check(SameUpToInputs(Cut(data, size, size, false), Cut(data, size, step, false)));
    Cut(data, size, size, true);
    return 0;
  }
  Check(Same(Stream(mode, data, size, size), Stream(mode, data, size, step)));

  std::vector<uint8_t> file(data, data + size);
  std::vector<uint8_t> buffer(kCapacity + 4);
  const FSX_FrameInfo r = Record();
  fsx::AviStreamDemuxer d(buffer.data(), kCapacity, mode, &r);
  Check(d.ParseAll(file.data(), file.size()) == 0);
  std::vector<Seen> all;
  fuzzfeed::Take(d, &all, false);
  return 0;
}
