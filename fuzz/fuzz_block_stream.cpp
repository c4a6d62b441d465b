// Feeds the input to the block stream demuxer whole, in pieces of the size
// the first two bytes choose, and as a whole file, and takes the frames in
// the order the third byte chooses. Every piece is an exact-size copy freed
// after its frames are read, so a read past the bytes or a frame pointing
// into an old piece is caught. The frames must not depend on the pieces.
// Blocks are 1040 bytes, so the input is also read as a list of blocks: the
// fourth byte on, each group of 8 bytes makes a block or an audio frame
// around a slice of the remaining bytes, which reaches deeper than raw bytes
// would. A run stays quick, so that the fuzzer makes many: at most 48 units
// (50 KB of stream from a few hundred input bytes) and at most 256 pieces
// to a feed (a thousand pushes of a byte each teach no more than a few).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/BlockStreamDemuxer.h"
#include "fuzz/FuzzFeed.h"

namespace {

constexpr uint32_t kCapacity = 65536;
constexpr size_t kMostUnits = 48;
constexpr size_t kMostPieces = 256;

using fuzzfeed::Check;
using fuzzfeed::Seen;

void Keep(FSX_FrameInfo* f, std::vector<Seen>* out) {
  fuzzfeed::Keep(*f, out, [](const FSX_FrameInfo& k) {
    if (k.MediaType != FSX_MEDIA_VIDEO && k.MediaType != FSX_MEDIA_AUDIO) return;
    // A re-wrapped frame: its header, then its payload.
    Check(k.FrameLength >= k.PayloadLength);
    Check(k.Payload == k.FrameStart + (k.FrameLength - k.PayloadLength));
  });
}

// The frames taken in arrival order (order 0), or from the video and the
// audio queue each (order 1: video first, 2: audio first): the frames of
// one queue do not depend on the pieces, but their interleaving with the
// other queue's does (frames are taken after every piece).
struct Taken {
  std::vector<Seen> queues[2];
};

bool Same(const Taken& a, const Taken& b) {
  return fuzzfeed::Same(a.queues[0], b.queues[0]) && fuzzfeed::Same(a.queues[1], b.queues[1]);
}

void Take(fsx::BlockStreamDemuxer& d, int order, Taken* out) {
  if (order == 0) {
    while (FSX_FrameInfo* f = d.NextAny()) Keep(f, &out->queues[0]);
    return;
  }
  // The counts name exactly the frames each hand-out gives.
  const uint32_t counts[2] = {d.FrameCount(1), d.FrameCount(2)};
  for (int pass = 0; pass < 2; ++pass) {
    const bool video = (pass == 0) == (order == 1);
    uint32_t taken = 0;
    while (FSX_FrameInfo* f = video ? d.NextVideo() : d.NextAudio()) {
      Keep(f, &out->queues[video ? 0 : 1]);
      ++taken;
    }
    Check(taken == counts[video ? 0 : 1]);
  }
  Check(d.FrameCount(1) == 0 && d.FrameCount(2) == 0);
}

Taken Stream(const std::vector<uint8_t>& data, size_t step, int order) {
  std::vector<uint8_t> buffer(kCapacity + 4);
  fsx::BlockStreamDemuxer d(buffer.data(), kCapacity);
  Taken out;
  fuzzfeed::FeedPieces(
      d, data.data(), data.size(), step, [](size_t n) { return static_cast<int>(n); }, [&] { Take(d, order, &out); });
  return out;
}

void Le(std::vector<uint8_t>* out, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Units from groups of 8 bytes: kind, number step, payload take, and noise.
std::vector<uint8_t> Units(const uint8_t* p, size_t n) {
  std::vector<uint8_t> out;
  size_t body = n / 2;  // the second half feeds the payloads
  const uint8_t* src = p + body;
  const size_t srcLength = n - body;
  size_t take = 0;
  uint32_t number = 7;
  for (size_t i = 0; i + 8 <= body && i < 8 * kMostUnits; i += 8) {
    const uint8_t* g = p + i;
    if (g[0] % 4 != 3) {  // a block
      out.insert(out.end(), {0x00, 0x00, 0x01, 0xF2, 0, g[1], g[2], g[3]});
      Le(&out, 1000000000u + g[4], 4);
      number += g[5] % 8 == 0 ? g[6] % 3 : 1;
      Le(&out, number, 4);
      for (size_t k = 0; k < 1024; ++k) out.push_back(srcLength ? src[(take + k) % srcLength] : 0xFF);
      take += 1024;
    } else {  // an audio frame
      const uint32_t length = g[4] % 64;
      out.insert(out.end(), {0x00, 0x00, 0x01, 0xF0, g[1], g[2]});
      Le(&out, g[6] % 16 == 0 ? g[5] : length, 2);
      out.insert(out.end(), 8, 0x55);
      for (size_t k = 0; k < length; ++k) out.push_back(srcLength ? src[(take + k) % srcLength] : 0);
      take += length;
    }
    if (g[7] % 8 == 0) out.insert(out.end(), g + 1, g + 1 + g[7] % 5);  // damage between units
  }
  return out;
}

void Run(const std::vector<uint8_t>& stream, size_t step, int order) {
  const auto whole = Stream(stream, stream.size(), order);
  const auto chunked = Stream(stream, std::max(step, stream.size() / kMostPieces), order);
  Check(Same(whole, chunked));
  std::vector<uint8_t> buffer(kCapacity + 4);
  fsx::BlockStreamDemuxer d(buffer.data(), kCapacity);
  Check(d.ParseAll(stream.data(), stream.size()) == 0);
  Taken all;
  Take(d, order, &all);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const size_t step = (size_t{data[0]} << 8 | data[1]) % 3000 + 1;
  const int order = data[2] % 3;
  data += 3;
  size -= 3;
  // The stream ends with a start code, so that its last unit is judged in
  // both feeds.
  std::vector<uint8_t> raw(data, data + size);
  raw.insert(raw.end(), {0x00, 0x00, 0x01, 0xF2});
  Run(raw, step, order);
  std::vector<uint8_t> units = Units(data, size);
  if (units.empty()) return 0;
  units.insert(units.end(), {0x00, 0x00, 0x01, 0xF2});
  Run(units, step, order);
  return 0;
}
