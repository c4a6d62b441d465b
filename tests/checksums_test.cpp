// Every CRC-32 and word-sum path against the reference: zlib's crc32 and
// the plain little-endian word loop, on every alignment and length up to
// 300, on large sizes, and continued across piece boundaries.
#include <gtest/gtest.h>

#ifdef FRAMESIFT_HAVE_ZLIB
#include <zlib.h>
#endif

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "formats/Checksums.h"

namespace {

using fsx::CrcPath;
using fsx::SumPath;

// The fixed seed makes each run see the same bytes, so a failing alignment and length can be
// reproduced.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Takes the CRC of the bytes before p and returns it extended over n more; 0 starts afresh. Both
// branches follow this convention, so the tests can compare continued values too.
uint32_t ZlibCrc(uint32_t crc, const uint8_t* p, size_t n) {
#ifdef FRAMESIFT_HAVE_ZLIB
  return static_cast<uint32_t>(crc32(crc, p, static_cast<uInt>(n)));
#else
  crc = ~crc;  // bit by bit, where zlib is not at hand
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // mixed in without a branch: a crc of 1 becomes 0xEDB88320, a crc of 2 becomes 1.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
#endif
}

// Bytes are grouped in fours from p, not from an aligned address, and a short last word counts as
// if padded with zeros: 01 02 03 04 05 gives 0x04030201 + 0x05 = 0x04030206. The sum wraps modulo
// 2^32.
uint32_t ReferenceSum(const uint8_t* p, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += uint32_t{p[i]} << (8 * (i % 4));
  return sum;
}

const char* Name(CrcPath p) {
  // Indexed by the enumerator's value with no range check, so a new path needs its name here at
  // the matching position.
  static const char* const kNames[] = {"Table", "Clmul", "Clmul256", "Clmul512"};
  return kNames[static_cast<int>(p)];
}
const char* Name(SumPath p) {
  static const char* const kNames[] = {"Portable", "Sse2", "Avx2"};
  return kNames[static_cast<int>(p)];
}
// gtest appends this to the test name, so each name must be unique and made of letters, digits or
// underscores.
std::string CrcPathName(const testing::TestParamInfo<CrcPath>& info) { return Name(info.param); }
std::string SumPathName(const testing::TestParamInfo<SumPath>& info) { return Name(info.param); }

constexpr size_t kLarge[] = {511, 512, 1024 + 17, 4096, 65536 + 5, (1u << 20) + 3};

class CrcPaths : public testing::TestWithParam<CrcPath> {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the bodies can call the path without
    // asking again.
    if (!fsx::Available(GetParam())) GTEST_SKIP() << "not on this processor";
  }
};

TEST_P(CrcPaths, MatchesZlibOnEveryAlignmentAndLength) {
  const auto data = RandomBytes(300 + 64, 1);
  // Sixty-four consecutive offsets meet every address modulo 64, wherever the vector itself
  // starts. The last one reads up to byte 63 + 300 = 363 of the 364.
  for (size_t align = 0; align < 64; ++align)
    for (size_t n = 0; n <= 300; ++n) {
      const uint8_t* p = data.data() + align;
      ASSERT_EQ(fsx::Crc32With(GetParam(), 0, p, n), ZlibCrc(0, p, n)) << "align " << align << " n " << n;
      // A nonzero start shows that the path really folds in the incoming CRC.
      ASSERT_EQ(fsx::Crc32With(GetParam(), 0x9E3779B9u, p, n), ZlibCrc(0x9E3779B9u, p, n))
          << "align " << align << " n " << n;
    }
}

TEST_P(CrcPaths, MatchesZlibOnLargeSizes) {
  const auto data = RandomBytes((1u << 20) + 64, 2);
  for (size_t n : kLarge)
    for (size_t align : {0, 1, 13, 32}) {
      const uint8_t* p = data.data() + align;
      EXPECT_EQ(fsx::Crc32With(GetParam(), 0, p, n), ZlibCrc(0, p, n)) << "align " << align << " n " << n;
    }
  // Long runs of one value exercise the folds with degenerate lanes.
  for (uint8_t fill : {0x00, 0xFF}) {
    std::vector<uint8_t> same(70000, fill);
    EXPECT_EQ(fsx::Crc32With(GetParam(), 0, same.data(), same.size()), ZlibCrc(0, same.data(), same.size()));
  }
}

TEST_P(CrcPaths, ContinuesAcrossPieces) {
  const auto data = RandomBytes(20000, 3);
  const uint32_t whole = ZlibCrc(0, data.data(), data.size());
  std::mt19937 rng(4);
  for (size_t maxPiece : {1, 7, 100, 300, 3000}) {
    uint32_t crc = 0;
    for (size_t at = 0; at < data.size();) {
      // A piece has 1 to maxPiece bytes, cut to what is left; never being 0, it always moves the
      // loop forward.
      const size_t k = std::min(data.size() - at, size_t{1} + rng() % maxPiece);
      crc = fsx::Crc32With(GetParam(), crc, data.data() + at, k);
      at += k;
    }
    EXPECT_EQ(crc, whole) << "pieces up to " << maxPiece;
  }
}

TEST_P(CrcPaths, CheckValue) {
  const std::string s = "123456789";
  // The published CRC-32 check value, which holds independently of ZlibCrc.
  EXPECT_EQ(fsx::Crc32With(GetParam(), 0, reinterpret_cast<const uint8_t*>(s.data()), s.size()), 0xCBF43926u);
  EXPECT_EQ(fsx::Crc32With(GetParam(), 0, nullptr, 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Checksums, CrcPaths,
                         testing::Values(CrcPath::Table, CrcPath::Clmul, CrcPath::Clmul256, CrcPath::Clmul512),
                         CrcPathName);

class SumPaths : public testing::TestWithParam<SumPath> {
 protected:
  void SetUp() override {
    if (!fsx::Available(GetParam())) GTEST_SKIP() << "not on this processor";
  }
};

TEST_P(SumPaths, MatchesTheWordLoopOnEveryAlignmentAndLength) {
  const auto data = RandomBytes(300 + 64, 5);
  for (size_t align = 0; align < 64; ++align)
    for (size_t n = 0; n <= 300; ++n) {
      const uint8_t* p = data.data() + align;
      ASSERT_EQ(fsx::WordSumWith(GetParam(), p, n), ReferenceSum(p, n)) << "align " << align << " n " << n;
    }
}

TEST_P(SumPaths, MatchesTheWordLoopOnLargeSizes) {
  const auto data = RandomBytes((1u << 20) + 64, 6);
  for (size_t n : kLarge)
    for (size_t align : {0, 3, 32}) {
      const uint8_t* p = data.data() + align;
      EXPECT_EQ(fsx::WordSumWith(GetParam(), p, n), ReferenceSum(p, n)) << "align " << align << " n " << n;
    }
  // Every word at its maximum: the sum wraps many times.
  std::vector<uint8_t> ones(100003, 0xFF);
  // 100003 bytes are 25000 words of 0xFFFFFFFF, each taking 1 off modulo 2^32, and a tail of
  // 0x00FFFFFF: the sum is 0x00FF9E57.
  EXPECT_EQ(fsx::WordSumWith(GetParam(), ones.data(), ones.size()), ReferenceSum(ones.data(), ones.size()));
  EXPECT_EQ(fsx::WordSumWith(GetParam(), nullptr, 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Checksums, SumPaths, testing::Values(SumPath::Portable, SumPath::Sse2, SumPath::Avx2),
                         SumPathName);

TEST(Checksums, DispatchedFormsUseAWorkingPath) {
  const auto data = RandomBytes(5000, 7);
  EXPECT_TRUE(fsx::Available(fsx::ChosenCrcPath()));
  EXPECT_TRUE(fsx::Available(fsx::ChosenSumPath()));
  EXPECT_EQ(fsx::Crc32(0, data.data(), data.size()), ZlibCrc(0, data.data(), data.size()));
  // Starting one byte in leaves 4999 bytes, 1249 words and a tail of 3.
  EXPECT_EQ(fsx::WordSum(data.data() + 1, data.size() - 1), ReferenceSum(data.data() + 1, data.size() - 1));
}

}  // namespace

namespace fsx {
// Parameters print as their names in the test list.
void PrintTo(CrcPath p, std::ostream* os) { *os << Name(p); }
// gtest finds PrintTo through the argument's namespace, so it has to stand in fsx beside the enum.
void PrintTo(SumPath p, std::ostream* os) { *os << Name(p); }
}  // namespace fsx
