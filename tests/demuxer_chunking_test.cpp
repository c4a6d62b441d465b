// Whatever the host's split of the same bytes, every frame comes out the
// same (bytes, fields, flags) as when the stream is pushed whole, the
// damaged-data records too.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/DemuxFeed.h"

using namespace fsxtest;

namespace {

struct StreamCase {
  std::string name;
  std::function<Bytes()> build;
  DemuxFeedOptions options;
};

TestFrame Tf(uint8_t kind, uint8_t number, size_t n, uint8_t extra = 0) {
  TestFrame f;
  f.kind = kind;
  f.number = number;
  f.extra = extra;
  f.payload = Filler(n, number * 7u + 3u);
  return f;
}

Bytes Clean() {
  Bytes b;
  const uint8_t kinds[] = {1, 2, 2, 3, 4, 5};
  const size_t sizes[] = {0, 1, 3, 4, 5, 15, 16, 17, 40, 300, 2, 1000};
  for (uint8_t i = 0; i < 30; ++i) Append(&b, Write(Tf(kinds[i % 6], i, sizes[i % 12])));
  return b;
}

Bytes Garbage() {
  Bytes b = Filler(37, 1);
  Append(&b, Write(Tf(1, 0, 50)));
  Append(&b, Write(Tf(2, 1, 20)));
  Append(&b, Filler(5, 2));  // fewer bytes than a sync mark
  Append(&b, Write(Tf(4, 2, 30)));
  Append(&b, Filler(100, 3));
  Append(&b, Bytes{'T', 'F', 'R', 'T', 'F', 'R'});  // sync marks begun, never finished
  Append(&b, Write(Tf(2, 3, 9)));
  Append(&b, Filler(1, 4));
  Append(&b, Write(Tf(5, 4, 0)));
  Append(&b, Write(Tf(2, 5, 60)));
  Append(&b, Filler(23, 5));
  return b;
}

Bytes BadSums() {
  Bytes b;
  TestFrame bad = Tf(1, 0, 700);
  bad.badSum = true;
  Append(&b, Write(bad));
  for (uint8_t i = 1; i <= 20; ++i) Append(&b, Write(Tf(i % 5 ? 2 : 1, i, 10u + i * 13u)));
  bad.number = 21;
  bad.payload = Filler(3, 9);
  Append(&b, Write(bad));
  Append(&b, Write(Tf(2, 22, 33)));
  return b;
}

Bytes LongHeaders() {
  Bytes b;
  const uint8_t extras[] = {200, 255, 13, 0, 90};
  for (uint8_t i = 0; i < 10; ++i) Append(&b, Write(Tf(2, i, 5u + i * 31u, extras[i % 5])));
  return b;
}

// Frames up to half the capacity (4096) less 16 bytes: whatever the split,
// a frame completed from carried bytes and a frame carried behind it in the
// same call fit in the buffer together. (When they do not, the second is
// given up: see the loop tests.)
Bytes LargeFrames() {
  Bytes b;
  const size_t sizes[] = {2000, 1500, 2020, 60, 2020, 70, 2019, 1};
  for (uint8_t i = 0; i < 8; ++i) Append(&b, Write(Tf(i % 3 ? 2 : 1, i, sizes[i])));
  return b;
}

// A frame of the capacity or more is given up; every good frame behind it
// still comes.
Bytes TooLarge() {
  Bytes b = Write(Tf(2, 0, 30));
  Append(&b, Write(Tf(1, 1, 5000)));
  Append(&b, Write(Tf(2, 2, 30)));
  TestFrame huge = Tf(1, 3, 40);
  huge.declaredLength = 0xFFFFFFF0u;  // a length that would wrap
  Append(&b, Write(huge));
  Append(&b, Write(Tf(2, 4, 30)));
  Append(&b, Write(Tf(1, 5, 4084)));  // 4096 bytes in all: the capacity
  Append(&b, Write(Tf(2, 6, 30)));
  return b;
}

// A frame whose declared payload holds another frame: the payload check
// cuts it at the embedded magic and the inner frame comes next.
Bytes Embedded() {
  Bytes b = Write(Tf(2, 0, 20));
  for (uint8_t i = 0; i < 4; ++i) {
    TestFrame outer = Tf(1, uint8_t(10 + i), 0);
    Bytes inner = Write(Tf(2, uint8_t(20 + i), 25u + i));
    outer.payload = Filler(30u + 200u * i, i);
    Append(&outer.payload, inner);
    Append(&outer.payload, Filler(40, i + 5u));
    Append(&b, Write(outer));
  }
  Append(&b, Write(Tf(2, 30, 20)));
  return b;
}

Bytes LookAheadStream() {
  Bytes b;
  for (uint8_t i = 0; i < 12; ++i) {
    Append(&b, Write(Tf(i % 4 ? 2 : 1, i, 3u + i * 57u)));
    if (i % 3 == 2) Append(&b, Filler(i, i));
  }
  return b;
}

std::vector<StreamCase> Cases() {
  DemuxFeedOptions plain;
  DemuxFeedOptions reject;
  reject.format.rejectBadSum = true;
  DemuxFeedOptions cut2;
  cut2.format.cutAtMagic = true;
  DemuxFeedOptions cut1 = cut2;
  cut1.errorMode = 1;
  DemuxFeedOptions look;
  look.format.lookAhead = 4;
  DemuxFeedOptions lookCut = look;
  lookCut.format.cutAtMagic = true;
  return {
      {"clean", Clean, plain},
      {"garbage", Garbage, plain},
      {"bad sums refused", BadSums, plain},
      {"bad sums rejected", BadSums, reject},
      {"long headers", LongHeaders, plain},
      {"large frames", LargeFrames, plain},
      {"too large", TooLarge, plain},
      {"embedded, error mode 2", Embedded, cut2},
      {"embedded, error mode 1", Embedded, cut1},
      {"look-ahead", LookAheadStream, look},
      {"look-ahead and cut", Embedded, lookCut},
      {"garbage, look-ahead", Garbage, look},
  };
}

std::vector<ChunkPlan> Plans() {
  std::vector<ChunkPlan> p = StandardPlans();
  for (size_t k : {2, 4, 5, 13, 16, 17, 255, 2049}) p.push_back(Fixed(k));
  for (uint32_t seed : {7u, 8u, 9u}) p.push_back(Random(seed, 40));
  p.push_back(Random(10, 3000));
  return p;
}

void ExpectSameAsWhole(const StreamCase& c, const Bytes& bytes, const std::vector<Frame>& whole,
                       const std::vector<size_t>& pieces, const std::string& plan) {
  DemuxFeedStats st;
  auto got = FeedPieces(bytes, pieces, c.options, &st);
  EXPECT_EQ(Diff(whole, got), "") << c.name << ", " << plan;
  EXPECT_TRUE(st.guardIntact) << c.name << ", " << plan;
  EXPECT_EQ(st.failures, 0) << c.name << ", " << plan;
}

}  // namespace

TEST(DemuxerChunking, EveryPlanGivesTheFramesOfTheWholeStream) {
  for (const auto& c : Cases()) {
    Bytes bytes = c.build();
    DemuxFeedStats st;
    auto whole = FeedDemuxer(bytes, Whole(), c.options, &st);
    ASSERT_FALSE(Good(whole).empty()) << c.name;
    for (const auto& plan : Plans()) ExpectSameAsWhole(c, bytes, whole, plan.Pieces(bytes.size()), plan.name);
  }
}

TEST(DemuxerChunking, EverySplitPointOfSmallStreams) {
  for (const auto& c : Cases()) {
    Bytes bytes = c.build();
    if (bytes.size() > 3000) continue;
    auto whole = FeedDemuxer(bytes, Whole(), c.options);
    for (size_t k = 1; k < bytes.size(); ++k) ExpectSameAsWhole(c, bytes, whole, {k}, "split at " + std::to_string(k));
  }
}

TEST(DemuxerChunking, EveryPairOfSplitPointsOfATinyStream) {
  Bytes bytes = Filler(3, 1);
  Append(&bytes, Write(Tf(1, 0, 9)));
  Append(&bytes, Write(Tf(4, 1, 0)));
  Append(&bytes, Filler(4, 2));
  Append(&bytes, Write(Tf(2, 2, 20, 3)));
  TestFrame bad = Tf(2, 3, 2);
  bad.badSum = true;
  Append(&bytes, Write(bad));
  Append(&bytes, Write(Tf(2, 4, 17)));
  StreamCase c{"tiny", nullptr, {}};
  c.options.format.lookAhead = 4;
  auto whole = FeedDemuxer(bytes, Whole(), c.options);
  ASSERT_EQ(Good(whole).size(), 4u);  // the last waits for its look-ahead bytes
  for (size_t i = 1; i < bytes.size(); ++i)
    for (size_t j = 1; i + j < bytes.size(); ++j)
      ExpectSameAsWhole(c, bytes, whole, {i, j}, "pieces " + std::to_string(i) + "+" + std::to_string(j));
}

// At the end of a file (ParseAll) nothing waits for more bytes: the same
// frames whether the file is parsed whole or after earlier pieces.
TEST(DemuxerChunking, DrainingGivesTheSameFrames) {
  for (const auto& c : Cases()) {
    Bytes bytes = c.build();
    Append(&bytes, Write(Tf(2, 99, 5)));  // shorter than 16 bytes: only draining takes it
    DemuxFeedOptions o = c.options;
    o.drain = true;
    auto whole = FeedDemuxer(bytes, Whole(), o);
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(Good(whole).back().info.FrameNumber, 99u) << c.name;
    for (const auto& plan : {Fixed(1), Fixed(7), Fixed(500), Random(3, 64)}) {
      auto got = FeedDemuxer(bytes, plan, o);
      EXPECT_EQ(Diff(whole, got), "") << c.name << ", " << plan.name;
    }
  }
}
