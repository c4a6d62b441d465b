// Feeds the input to the start-code demuxer whole and in pieces, in the
// error mode and piece size the first two bytes choose, and as a whole file.
// Every piece is an exact-size copy freed after its frames are read, so a
// read past the bytes or a frame pointing into an old piece is caught. The
// frames (damaged data aside) must not depend on the pieces. The stream ends
// with 16 bytes that hold no start code: a frame that begins within the last
// 15 bytes a call has at hand is parsed when the scan reached it from further
// back, but waits when the call began there, so only a stream that goes on
// past its last frame is comparable.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/StartCodeDemuxer.h"
#include "fuzz/FuzzFeed.h"

namespace {

using fuzzfeed::Check;
using fuzzfeed::Same;
using fuzzfeed::Seen;

constexpr uint32_t kCapacity = 65536;

void Take(fsx::Demuxer& d, std::vector<Seen>* out) {
  fuzzfeed::Take(d, out, true, [](const FSX_FrameInfo& f) {
    // A start-code frame holds its header and payload within its length.
    if (f.ErrorFlags != FSX_ERR_NO_PAYLOAD && f.FrameLength) Check(f.PayloadLength <= f.FrameLength);
  });
}

std::vector<Seen> Stream(const uint8_t* data, size_t size, size_t step, int mode) {
  std::vector<uint8_t> buffer(kCapacity + 4);
  fsx::StartCodeDemuxer d(buffer.data(), kCapacity);
  d.SetErrorMode(mode);
  std::vector<Seen> out;
  fuzzfeed::FeedPieces(
      d, data, size, step, [](size_t n) { return static_cast<int>(n); }, [&] { Take(d, &out); });
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int mode = data[0] % 3;
  const size_t step = data[1] % 64 + 1;
  std::vector<uint8_t> stream(data + 2, data + size);
  stream.insert(stream.end(), 16, 0xFF);
  const auto whole = Stream(stream.data(), stream.size(), stream.size(), mode);
  const auto chunked = Stream(stream.data(), stream.size(), step, mode);
  Check(Same(whole, chunked));
  data += 2;
  size -= 2;
  if (size == 0) return 0;

  std::vector<uint8_t> file(data, data + size);
  std::vector<uint8_t> buffer(kCapacity + 4);
  fsx::StartCodeDemuxer d(buffer.data(), kCapacity);
  d.SetErrorMode(mode);
  Check(d.ParseAll(file.data(), file.size()) == 0);
  std::vector<Seen> all;
  Take(d, &all);
  return 0;
}
