// The byte loads and the bounds-checked byte reader every header parse
// uses: values by hand, and a value that does not lie wholly inside the
// bytes at hand reads 0 (never its first bytes alone, never bytes beyond).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "layouts/ByteLoads.h"
#include "layouts/ByteReader.h"

namespace {

using fsx::ByteReader;

constexpr uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0xF6, 0xF7};

TEST(ByteLoads, LittleAndBigEndian) {
  static_assert(fsx::LoadLe16(kBytes) == 0x0201);
  static_assert(fsx::LoadLe24(kBytes) == 0x030201);
  static_assert(fsx::LoadLe32(kBytes + 3) == 0xF7F60504u);
  static_assert(fsx::LoadBe16(kBytes + 4) == 0x05F6);
  static_assert(fsx::LoadBe32(kBytes + 3) == 0x0405F6F7u);
  // No alignment needed: every offset of a buffer.
  for (size_t at = 0; at + 4 <= sizeof kBytes; ++at) {
    uint32_t le = 0;
    for (int k = 3; k >= 0; --k) le = le << 8 | kBytes[at + k];
    EXPECT_EQ(fsx::LoadLe32(kBytes + at), le) << at;
  }
}

TEST(ByteReader, ReadsWholeValuesOnly) {
  // The reader sees the first 5 bytes; 0xF6 0xF7 lie beyond it.
  const ByteReader r(kBytes, 5);
  struct Row {
    const char* what;
    uint32_t got, want;
  };
  const Row rows[] = {
      {"U8 at 4", r.U8(4), 0x05},
      {"U8 at 5 (the end)", r.U8(5), 0},
      {"Le16 at 0", r.Le16(0), 0x0201},
      {"Le16 at 3", r.Le16(3), 0x0504},
      {"Le16 at 4: one byte short", r.Le16(4), 0},
      {"Le24 at 2", r.Le24(2), 0x050403},
      {"Le24 at 3: one byte short", r.Le24(3), 0},
      {"Le32 at 1", r.Le32(1), 0x05040302u},
      {"Le32 at 2: one byte short", r.Le32(2), 0},
      {"Be32 at 0", r.Be32(0), 0x01020304u},
      {"Be32 at 1", r.Be32(1), 0x02030405u},
      {"Be32 at 2: one byte short", r.Be32(2), 0},
      {"Le32 far beyond", r.Le32(SIZE_MAX - 1), 0},
  };
  for (const Row& row : rows) EXPECT_EQ(row.got, row.want) << row.what;
}

TEST(ByteReader, HasAndAtStayInside) {
  const ByteReader r(kBytes, 5);
  EXPECT_EQ(r.Size(), 5u);
  EXPECT_TRUE(r.Has(0, 5));
  EXPECT_TRUE(r.Has(5, 0));
  EXPECT_FALSE(r.Has(1, 5));
  EXPECT_FALSE(r.Has(6, 0));
  EXPECT_FALSE(r.Has(2, SIZE_MAX));  // no wrap of at + n
  EXPECT_EQ(r.At(3), kBytes + 3);
  EXPECT_EQ(r.At(9), kBytes + 5);  // clamped to the end
  // No bytes at all: a null pointer reads as empty, whatever size is given.
  const ByteReader none(nullptr, 100);
  EXPECT_EQ(none.Size(), 0u);
  EXPECT_EQ(none.U8(0), 0);
  EXPECT_EQ(none.Le32(0), 0u);
}

TEST(ByteReader, NeverTouchesABytePastTheEnd) {
  // The bytes sit at the very end of an allocation: a read past them would
  // show under the address sanitizer.
  for (size_t n = 0; n <= 6; ++n) {
    std::unique_ptr<uint8_t[]> p(new uint8_t[n ? n : 1]);
    std::memset(p.get(), 0xAB, n);
    const ByteReader r(p.get(), n);
    for (size_t at = 0; at <= n + 1; ++at) {
      const bool whole = at + 4 <= n;
      EXPECT_EQ(r.Le32(at), whole ? 0xABABABABu : 0u) << n << " " << at;
      EXPECT_EQ(r.Be32(at), whole ? 0xABABABABu : 0u) << n << " " << at;
      EXPECT_EQ(r.Le16(at), at + 2 <= n ? 0xABAB : 0) << n << " " << at;
    }
  }
}

}  // namespace
