// Feeds the input to the JXNK demuxer whole, in pieces of the size the first
// byte chooses, and as a whole file. Every piece is an exact-size copy freed
// after its frames are read, so a read past the bytes or a frame pointing
// into an old piece is caught. The frames other than damaged data must not
// depend on the pieces: the stream ends with 16 bytes that hold no sync
// code, so that no frame waits at the end of either feed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/JxnkDemuxer.h"
#include "fuzz/FuzzFeed.h"

namespace {

using fuzzfeed::Check;
using fuzzfeed::Same;
using fuzzfeed::Seen;

constexpr uint32_t kCapacity = 65536;

void Take(fsx::Demuxer& d, std::vector<Seen>* out) {
  fuzzfeed::Take(d, out, true, [](const FSX_FrameInfo& f) {
    if (f.FrameLength) Check(f.PayloadLength + 8 == f.FrameLength);
  });
}

std::vector<Seen> Stream(const uint8_t* data, size_t size, size_t step) {
  std::vector<uint8_t> buffer(kCapacity + 4);
  fsx::JxnkDemuxer d(buffer.data(), kCapacity);
  std::vector<Seen> out;
  fuzzfeed::FeedPieces(
      d, data, size, step, [](size_t n) { return static_cast<int>(n); }, [&] { Take(d, &out); });
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t step = data[0] % 64 + 1;
  std::vector<uint8_t> stream(data + 1, data + size);
  stream.insert(stream.end(), 16, 0xFF);
  const auto whole = Stream(stream.data(), stream.size(), stream.size());
  const auto chunked = Stream(stream.data(), stream.size(), step);
  Check(Same(whole, chunked));

  std::vector<uint8_t> file(data + 1, data + size);
  if (file.empty()) return 0;
  std::vector<uint8_t> buffer(kCapacity + 4);
  fsx::JxnkDemuxer d(buffer.data(), kCapacity);
  Check(d.ParseAll(file.data(), file.size()) == 0);
  std::vector<Seen> all;
  Take(d, &all);
  return 0;
}
