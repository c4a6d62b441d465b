// Feeds the input to the AVI stream demuxer in the mode the first byte
// chooses (1 to 4), whole and in pieces of the size the second byte
// chooses, and as a whole file. Every piece is an exact-size copy freed
// after its frames are read, so a read past the bytes or a frame pointing
// into an old piece is caught. The frames must not depend on the pieces.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzFeed.h"
#include "formats/AviStreamDemuxer.h"

namespace {

using fuzzfeed::Check;
using fuzzfeed::Same;
using fuzzfeed::Seen;

constexpr uint32_t kCapacity = 65536;

void Take(fsx::AviStreamDemuxer& d, std::vector<Seen>* out) {
  fuzzfeed::Take(d, out, false);
  if (d.Mode() == 1) d.Restart(1);  // as its owner does once it is drained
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
  fuzzfeed::FeedPieces(d, data, size, step, [](size_t) { return 0; }, [&] { Take(d, &out); });
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int mode = data[0] % 4 + 1;
  const size_t step = data[1] % 64 + 1;
  data += 2;
  size -= 2;
  const auto whole = Stream(mode, data, size, size);
  const auto chunked = Stream(mode, data, size, step);
  Check(Same(whole, chunked));

  std::vector<uint8_t> file(data, data + size);
  std::vector<uint8_t> buffer(kCapacity + 4);
  const FSX_FrameInfo r = Record();
  fsx::AviStreamDemuxer d(buffer.data(), kCapacity, mode, &r);
  Check(d.ParseAll(file.data(), file.size()) == 0);
  std::vector<Seen> all;
  Take(d, &all);
  return 0;
}
