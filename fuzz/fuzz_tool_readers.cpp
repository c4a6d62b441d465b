// The byte readers of the framesift tool's info, check and extract
// (hosts/core/): the walk that names a program stream's streams left out,
// fed whole and in pieces of the size the first byte chooses, which must
// name the same streams at the same offsets, inside the bytes; and the
// writer of AVI H.264 as Annex B, its configuration record read from the
// bytes and the bytes converted as a chunk. Every buffer is an exact-size copy, so any
// read past it is caught.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "hosts/core/AnnexBWriter.h"
#include "hosts/core/PsStreams.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = data[0] % 64 + 1;
  const std::vector<uint8_t> bytes(data + 1, data + size);

  hosts::PsStreams whole, pieces;
  whole.Feed(bytes.data(), bytes.size());
  for (size_t at = 0; at < bytes.size(); at += piece) {
    const std::vector<uint8_t> part(bytes.begin() + static_cast<long>(at),
                                    bytes.begin() + static_cast<long>(std::min(bytes.size(), at + piece)));
    pieces.Feed(part.data(), part.size());
  }
  Check(whole.NotCut().size() == pieces.NotCut().size());
  for (size_t i = 0; i < whole.NotCut().size(); ++i) {
    const auto& a = whole.NotCut()[i];
    const auto& b = pieces.NotCut()[i];
    Check(a.id == b.id && a.offset == b.offset && a.cut == b.cut && a.offset < bytes.size());
    Check(a.id >= 0xC0 && a.id <= 0xEF && a.id != a.cut);
  }

  hosts::AnnexBWriter writer;
  writer.ReadConfiguration(bytes.data(), bytes.size());
  std::vector<uint8_t> out;
  for (int round = 0; round < 2; ++round) {
    const std::vector<uint8_t>* converted = writer.Convert(bytes.data(), bytes.size(), &out);
    Check(!converted || hosts::AnnexBWriter::IsLengthPrefixed(bytes.data(), bytes.size()));
    // Each unit's 4-byte length becomes a start code of 3 or 4 bytes; at
    // most the parameter sets of the headers (no more than the bytes) come
    // in front of each unit.
    if (converted) Check(converted->size() <= bytes.size() * (2 * bytes.size() + 2));
  }
  return 0;
}
