// Damaged recordings of every format pushed whole and in pieces of many
// sizes: every record, the damaged-data records too, is the same at every
// split. A run of skipped bytes stays open until the next sync mark (or
// chunk or unit) or the end of the data, so what a host is told about damage
// never depends on how it read the stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Chunking.h"
#include "support/Recordings.h"
#include "support/TestFrames.h"

namespace {

using fsxtest::Bytes;
using fsxtest::ChunkPlan;
using fsxtest::Format;
using fsxtest::Frame;

// The handle's buffer: the smallest, so that a run of damage is longer than
// its cut length (half the buffer) in a small test.
constexpr uint32_t kBuffer = 65536;

// The recording (twice, the second after the first) with junk in it: 600
// bytes at a third (inside a frame, most likely), 5 bytes at half, a run of
// three cut lengths and more at two thirds, and 40 bytes at the end.
Bytes Damaged(const Format& f) {
  Bytes base = f.first;
  fsxtest::Append(&base, f.second);
  const size_t n = base.size();
  Bytes out(base.begin(), base.begin() + static_cast<long>(n / 3));
  fsxtest::Append(&out, fsxtest::Filler(600, 11));
  out.insert(out.end(), base.begin() + static_cast<long>(n / 3), base.begin() + static_cast<long>(n / 2));
  fsxtest::Append(&out, fsxtest::Filler(5, 12));
  out.insert(out.end(), base.begin() + static_cast<long>(n / 2), base.begin() + static_cast<long>(2 * n / 3));
  fsxtest::Append(&out, fsxtest::Filler(3 * kBuffer / 2 + 123, 13));
  out.insert(out.end(), base.begin() + static_cast<long>(2 * n / 3), base.end());
  fsxtest::Append(&out, fsxtest::Filler(40, 14));
  return out;
}

// Detection decides from the first piece: it gets the recording's head.
std::vector<ChunkPlan> Plans() {
  constexpr size_t kHead = 8192;
  return {fsxtest::Fixed(777),
          fsxtest::Fixed(4096),
          fsxtest::AfterFirst(kHead, fsxtest::Fixed(1)),
          fsxtest::AfterFirst(kHead, fsxtest::Fixed(13)),
          fsxtest::AfterFirst(kHead, fsxtest::Fixed(kBuffer / 2)),
          fsxtest::AfterFirst(kHead, fsxtest::Fixed(kBuffer + 5)),
          fsxtest::AfterFirst(kHead, fsxtest::Random(5, 3000)),
          fsxtest::AfterFirst(kHead, fsxtest::Random(6, 100000))};
}

class DamageSplit : public testing::TestWithParam<Format> {};

TEST_P(DamageSplit, RecordsAreTheSameAtEverySplit) {
  const Bytes bytes = Damaged(GetParam());
  fsxtest::FeedOptions o;
  o.bufferSize = kBuffer;
  const std::vector<Frame> whole = fsxtest::Feed(bytes, fsxtest::Whole(), o);
  ASSERT_FALSE(fsxtest::Good(whole).empty());
  ASSERT_GT(fsxtest::DamagedBytes(whole), 0u);
  for (const ChunkPlan& plan : Plans()) {
    SCOPED_TRACE(plan.name);
    EXPECT_EQ(fsxtest::Diff(whole, fsxtest::Feed(bytes, plan, o)), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, DamageSplit, testing::ValuesIn(fsxtest::Recordings()),
                         [](const testing::TestParamInfo<Format>& i) { return std::string(i.param.name); });

}  // namespace
