// The sync-mark searches against the byte-at-a-time accumulator they
// replace: same answer and same accumulator, on every path, for random
// bytes with planted and half-planted marks, on every alignment and length
// up to 300, from accumulators that already hold the start of a mark, and
// over a stream cut into pieces.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "demux/SyncScan.h"

namespace {

using fsx::ByteSet;
using fsx::ScanPath;

// The reference: shift each byte in, test after each.
size_t Reference(const uint8_t* p, size_t n, uint32_t* acc, const std::function<bool(uint32_t)>& isSync) {
  uint32_t a = *acc;
  for (size_t i = 0; i < n; ++i) {
    a = (a << 8) | p[i];
    if (isSync(a)) {
      *acc = a;
      return i + 1;
    }
  }
  *acc = a;
  return 0;
}

// One kind of mark: how to search for it and how the reference tests it.
struct Case {
  std::string name;
  std::function<size_t(ScanPath, const uint8_t*, size_t, uint32_t*)> find;
  std::function<bool(uint32_t)> isSync;
  std::vector<uint8_t> mark;  // one instance to plant
};

Case MagicCase(const std::string& name, uint32_t magic) {
  return {name,
          [magic](ScanPath path, const uint8_t* p, size_t n, uint32_t* acc) {
            return fsx::FindMagic32With(path, p, n, magic, acc);
          },
          [magic](uint32_t a) { return a == magic; },
          {static_cast<uint8_t>(magic >> 24), static_cast<uint8_t>(magic >> 16), static_cast<uint8_t>(magic >> 8),
           static_cast<uint8_t>(magic)}};
}

Case StartCodeCase(const std::string& name, ByteSet codes, uint8_t example) {
  return {name,
          [codes](ScanPath path, const uint8_t* p, size_t n, uint32_t* acc) {
            return fsx::FindStartCodeWith(path, p, n, codes, acc);
          },
          [codes](uint32_t a) { return (a >> 8) == 1 && codes.Has(static_cast<uint8_t>(a)); },
          {0, 0, 1, example}};
}

std::vector<Case> Cases() {
  return {
      MagicCase("Jxmf", 0x4A584D46u),
      MagicCase("PackStart", 0x000001BAu),
      MagicCase("SelfOverlapping", 0x41414141u),
      MagicCase("SameEnds", 0x46584D46u),
      StartCodeCase("OneCode", ByteSet{}.Add(0xF0), 0xF0),
      StartCodeCase("HighCodes", ByteSet{}.AddRange(0xB9, 0xFF), 0xE0),
      StartCodeCase("ZeroAndOne", ByteSet{}.Add(0x00).Add(0x01), 0x01),
      StartCodeCase("EveryCode", ByteSet{}.AddRange(0, 255), 0x42),
  };
}

// Random bytes biased towards the bytes of marks, with marks and their
// first one to three bytes planted.
std::vector<uint8_t> Stream(size_t n, const Case& c, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) {
    const uint32_t r = rng() % 8;
    b = r < 3 ? c.mark[rng() % 4] : r == 3 ? static_cast<uint8_t>(rng() % 2) : static_cast<uint8_t>(rng());
  }
  for (size_t k = 0; n >= 8 && k < n / 40 + 1; ++k) {
    const size_t at = rng() % (n - 4);
    const size_t len = 1 + rng() % 4;
    for (size_t i = 0; i < len; ++i) v[at + i] = c.mark[i];
  }
  return v;
}

std::vector<ScanPath> Paths() {
  std::vector<ScanPath> paths;
  for (ScanPath p : {ScanPath::Portable, ScanPath::Sse2, ScanPath::Avx2})
    if (fsx::Available(p)) paths.push_back(p);
  return paths;
}

const char* Name(ScanPath p) { return p == ScanPath::Avx2 ? "Avx2" : p == ScanPath::Sse2 ? "Sse2" : "Portable"; }

// Starting accumulators: empty, none of the mark, and each proper prefix of
// the mark in its last bytes.
std::vector<uint32_t> Accumulators(const Case& c) {
  std::vector<uint32_t> accs = {0xFFFFFFFFu, 0u, 0x12345678u};
  for (size_t len = 1; len <= 3; ++len) {
    uint32_t a = 0xFFFFFFFFu;
    for (size_t i = 0; i < len; ++i) a = (a << 8) | c.mark[i];
    accs.push_back(a);
  }
  return accs;
}

TEST(SyncScan, MatchesTheAccumulatorOnEveryAlignmentAndLength) {
  for (const Case& c : Cases()) {
    const auto data = Stream(300 + 32, c, 11);
    for (uint32_t start : Accumulators(c))
      for (size_t align = 0; align < 32; ++align)
        for (size_t n = 0; n <= 300; ++n) {
          const uint8_t* p = data.data() + align;
          uint32_t want = start;
          const size_t expected = Reference(p, n, &want, c.isSync);
          for (ScanPath path : Paths()) {
            uint32_t got = start;
            ASSERT_EQ(c.find(path, p, n, &got), expected)
                << c.name << " " << Name(path) << " align " << align << " n " << n;
            ASSERT_EQ(got, want) << c.name << " " << Name(path) << " align " << align << " n " << n;
          }
        }
  }
}

// Every mark of a long stream, searched piece by piece with the accumulator
// carried, resuming after each mark: the positions the accumulator finds
// over the whole stream.
TEST(SyncScan, FindsEveryMarkAcrossPieces) {
  for (const Case& c : Cases())
    for (uint32_t density : {40u, 2000u}) {
      auto data = Stream(60000, c, density);
      if (density > 100)  // sparse: mostly plain random bytes
        for (size_t i = 0; i < data.size(); ++i)
          if (i % density > 8) data[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
      std::vector<size_t> expected;
      uint32_t a = 0xFFFFFFFFu;
      for (size_t at = 0; at < data.size();) {
        const size_t k = Reference(data.data() + at, data.size() - at, &a, c.isSync);
        if (!k) break;
        expected.push_back(at += k);
      }
      for (ScanPath path : Paths())
        for (size_t maxPiece : {1, 5, 64, 1000, 100000}) {
          std::mt19937 rng(static_cast<uint32_t>(maxPiece));
          std::vector<size_t> found;
          uint32_t acc = 0xFFFFFFFFu;
          for (size_t at = 0; at < data.size();) {
            const size_t end = std::min(data.size(), at + 1 + rng() % maxPiece);
            while (at < end) {
              const size_t k = c.find(path, data.data() + at, end - at, &acc);
              if (!k) {
                at = end;
                break;
              }
              found.push_back(at += k);
            }
          }
          ASSERT_EQ(found, expected) << c.name << " " << Name(path) << " pieces up to " << maxPiece;
        }
    }
}

TEST(SyncScan, ChosenPathIsAvailable) { EXPECT_TRUE(fsx::Available(fsx::ChosenScanPath())); }

}  // namespace
