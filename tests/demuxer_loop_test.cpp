// Paths of the base input loop, one behaviour at a time, through the test
// format.
#include <gtest/gtest.h>

#include "support/DemuxFeed.h"

using namespace fsxtest;

namespace {

TestFrame Tf(uint8_t kind, uint8_t number, size_t n) {
  TestFrame f;
  f.kind = kind;
  f.number = number;
  f.payload = Filler(n, number * 5u + 1u);
  return f;
}
Bytes W(uint8_t kind, uint8_t number, size_t n) { return Write(Tf(kind, number, n)); }

std::vector<Frame> InputAll(TestDemuxer& d, const Bytes& b, Take take = Take::Any) {
  EXPECT_EQ(d.Input(b.data(), static_cast<uint32_t>(b.size())), static_cast<int>(b.size()));
  std::vector<Frame> out;
  TakeAll(d, take, &out);
  return out;
}

bool PointsInto(const uint8_t* p, const uint8_t* start, size_t n) { return p >= start && p < start + n; }

}  // namespace

TEST(DemuxerLoop, TwoFramesInOnePiecePointIntoTheHostsBytes) {
  TestDemuxer d(4096);
  Bytes b = W(1, 0, 40);
  Append(&b, W(2, 1, 60));
  ASSERT_EQ(d.Input(b.data(), uint32_t(b.size())), int(b.size()));
  EXPECT_EQ(d.FrameCount(1), 2u);
  FSX_FrameInfo* a = d.NextAny();
  FSX_FrameInfo* c = d.NextAny();
  ASSERT_TRUE(a && c);
  EXPECT_EQ(a->FrameStart, b.data());
  EXPECT_EQ(a->Payload, b.data() + kTestHeader);
  EXPECT_EQ(c->FrameStart, b.data() + 52);
  EXPECT_EQ(a->FrameLength, 52u);
  EXPECT_EQ(c->PayloadLength, 60u);
  uint32_t n = 99;
  uint8_t tmp[4];
  EXPECT_EQ(d.RemainData(tmp, &n), 0);
  EXPECT_EQ(n, 0u);
}

TEST(DemuxerLoop, AFrameOverThreePiecesIsContiguousAtTheBufferStart) {
  TestDemuxer d(4096);
  Bytes f = W(1, 0, 300);
  Bytes next = W(2, 1, 20);
  Bytes p1(f.begin(), f.begin() + 100), p2(f.begin() + 100, f.begin() + 200), p3(f.begin() + 200, f.end());
  Append(&p3, next);
  EXPECT_TRUE(InputAll(d, p1).empty());
  EXPECT_TRUE(InputAll(d, p2).empty());
  ASSERT_EQ(d.Input(p3.data(), uint32_t(p3.size())), int(p3.size()));
  FSX_FrameInfo* a = d.NextAny();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->FrameStart, d.Buffer());
  EXPECT_EQ(Bytes(a->FrameStart, a->FrameStart + a->FrameLength), f);
  FSX_FrameInfo* b = d.NextAny();  // parsed in the same call, in the host's bytes
  ASSERT_TRUE(b);
  EXPECT_TRUE(PointsInto(b->FrameStart, p3.data(), p3.size()));
  EXPECT_EQ(b->FrameNumber, 1u);
}

TEST(DemuxerLoop, FewerThan16BytesWaitAndAreCarried) {
  TestDemuxer d(4096);
  Bytes b = W(2, 0, 3);  // 15 bytes
  EXPECT_TRUE(InputAll(d, b).empty());
  uint8_t tmp[32];
  uint32_t n = sizeof tmp;
  EXPECT_EQ(d.RemainData(tmp, &n), 15);
  ASSERT_EQ(n, 15u);
  EXPECT_EQ(Bytes(tmp, tmp + 15), b);
  Bytes more = W(2, 1, 30);
  auto got = InputAll(d, more);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].frame, b);
  EXPECT_EQ(got[0].info.FrameStart, d.Buffer());
}

// Damaged-data frames hold exactly the skipped bytes, the sync mark that
// ends them included.
TEST(DemuxerLoop, GarbageBeforeBetweenAndAfterFrames) {
  struct Case {
    size_t before, between, after;
  } cases[] = {{100, 0, 0}, {0, 7, 0}, {1, 2, 40}, {3, 100, 3}, {20, 1, 16}};
  for (const auto& c : cases) {
    Bytes g1 = Filler(c.before, 1), g2 = Filler(c.between, 2), g3 = Filler(c.after, 3);
    Bytes f1 = W(1, 0, 30), f2 = W(2, 1, 30);
    Bytes b = g1;
    Append(&b, f1);
    Append(&b, g2);
    Append(&b, f2);
    Append(&b, g3);
    TestDemuxer d(4096);
    auto got = InputAll(d, b);
    std::vector<Bytes> damage;
    for (auto& f : got)
      if (f.damaged()) {
        EXPECT_EQ(f.info.ErrorFlags, FSX_ERR_SKIPPED);
        EXPECT_EQ(f.info.Codec, 5u);
        damage.push_back(f.frame);
      }
    auto with = [](Bytes g, const Bytes& f) {
      g.insert(g.end(), f.begin(), f.begin() + 4);
      return g;
    };
    std::vector<Bytes> want;
    if (c.before) want.push_back(with(g1, f1));
    if (c.between) want.push_back(with(g2, f2));
    // The garbage after the last frame stays open: no mark has ended it yet.
    EXPECT_EQ(damage, want) << c.before << "/" << c.between << "/" << c.after;
    EXPECT_EQ(Good(got).size(), 2u);
    uint32_t n = 0;
    EXPECT_EQ(d.RemainData(nullptr, &n), 0);
    uint8_t tmp[64];
    n = sizeof tmp;
    EXPECT_EQ(d.RemainData(tmp, &n), int(c.after));
    EXPECT_EQ(Bytes(tmp, tmp + n), g3);
  }
}

// A piece without a sync mark leaves its run of damage open: the mark
// that ends it in a later piece closes one record of the whole run, as when
// the bytes come whole.
TEST(DemuxerLoop, APieceWithoutSyncMarkLeavesItsRunOfDamageOpen) {
  TestDemuxer d(4096);
  Bytes g = Filler(50, 4);
  g.insert(g.end() - 2, {'T', 'F'});  // ... "TF" + 2 bytes: not a mark start at the very end
  g.push_back('T');
  g.push_back('F');
  g.push_back('R');
  EXPECT_TRUE(InputAll(d, g).empty());
  Bytes more = Filler(30, 5);  // still no mark
  EXPECT_TRUE(InputAll(d, more).empty());
  // "TFR" and the next byte make a mark across the pieces.
  Bytes f = W(2, 0, 20);
  Bytes run = g;
  Append(&run, more);
  Append(&run, Bytes(f.begin(), f.begin() + 3));
  Bytes rest(f.begin() + 3, f.end());
  auto got = InputAll(d, Bytes(f.begin(), f.begin() + 3));
  EXPECT_TRUE(got.empty());
  got = InputAll(d, rest);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].damaged());
  run.push_back(rest[0]);
  EXPECT_EQ(got[0].frame, run);  // the skipped bytes and the mark that ends them
  EXPECT_EQ(got[1].frame, f);
}

// A run longer than the cut length (half the capacity) comes in records of
// that length counted from its first byte, whatever the pieces.
TEST(DemuxerLoop, ALongRunOfDamageIsCutAtFixedLengths) {
  Bytes b = W(2, 0, 20);
  const Bytes junk = Filler(5000, 6);
  Append(&b, junk);
  const Bytes last = W(1, 1, 30);
  Append(&b, last);
  for (size_t piece : {b.size(), size_t{1000}, size_t{2047}, size_t{2048}, size_t{7}}) {
    TestDemuxer d(4096);
    std::vector<Frame> got;
    for (size_t at = 0; at < b.size(); at += piece) {
      const size_t n = std::min(piece, b.size() - at);
      ASSERT_EQ(d.Input(b.data() + at, uint32_t(n)), int(n));
      TakeAll(d, Take::Any, &got);
    }
    std::vector<size_t> lengths;
    for (const Frame& f : got)
      if (f.damaged()) lengths.push_back(f.frame.size());
    EXPECT_EQ(lengths, (std::vector<size_t>{2048, 2048, 5000 - 4096 + 4})) << piece;
    ASSERT_EQ(Good(got).size(), 2u) << piece;
    EXPECT_EQ(Good(got)[1].frame, last) << piece;
  }
}

TEST(DemuxerLoop, AHeaderSplitBetweenPiecesIsParsedNext) {
  for (size_t cut : {4u, 5u, 9u, 11u}) {
    TestDemuxer d(4096);
    Bytes f = W(2, 0, 30);
    Bytes p1 = Filler(20, 1);
    p1.insert(p1.end(), f.begin(), f.begin() + long(cut));
    Bytes p2(f.begin() + long(cut), f.end());
    auto got = InputAll(d, p1);
    ASSERT_EQ(got.size(), 1u);  // the 20 bytes and the mark
    EXPECT_TRUE(got[0].damaged());
    EXPECT_EQ(got[0].info.FrameLength, 24u);
    got = InputAll(d, p2);
    ASSERT_EQ(got.size(), 1u) << cut;
    EXPECT_EQ(got[0].frame, f);
  }
}

// A frame of the capacity or more: lengths 0 and the length bit, and the
// search goes on right after its magic, whole or in pieces.
TEST(DemuxerLoop, AFrameLargerThanTheBufferIsGivenUp) {
  Bytes b = W(1, 0, 5000);
  Append(&b, W(2, 1, 30));
  Append(&b, W(2, 2, 30));
  for (const auto& plan : {Whole(), Fixed(1), Fixed(100), SplitAt(7)}) {
    auto got = FeedDemuxer(b, plan, {});
    auto good = Good(got);
    ASSERT_EQ(good.size(), 3u) << plan.name;
    EXPECT_EQ(good[0].info.FrameNumber, 0u);
    EXPECT_EQ(good[0].info.FrameLength, 0u);
    EXPECT_EQ(good[0].info.PayloadLength, 0u);
    EXPECT_EQ(good[0].info.ErrorFlags, FSX_ERR_LENGTH);
    EXPECT_EQ(good[1].info.FrameNumber, 1u);
    EXPECT_EQ(good[2].info.FrameNumber, 2u);
    EXPECT_EQ(good[2].info.ErrorFlags, 0u);
    EXPECT_EQ(DamagedBytes(got), 5000u + 8u + 4u) << plan.name;  // after the magic, up to the next one
  }
}

TEST(DemuxerLoop, AFrameBetweenHalfAndAllOfTheBufferStraddlingPieces) {
  for (size_t n : {2048u, 3000u, 4083u}) {
    Bytes b = W(2, 0, 20);
    Bytes big = W(1, 1, n);
    Append(&b, big);
    Append(&b, W(2, 2, 20));
    Append(&b, W(2, 3, 20));
    for (const auto& plan : {Fixed(1000), Fixed(1), SplitAt(40), Random(5, 900)}) {
      DemuxFeedStats st;
      auto got = FeedDemuxer(b, plan, {}, &st);
      ASSERT_EQ(got.size(), 4u) << n << " " << plan.name;
      EXPECT_EQ(got[1].frame, big);
      EXPECT_EQ(got[1].info.ErrorFlags, 0u);
      EXPECT_EQ(got[3].info.FrameNumber, 3u);
      EXPECT_TRUE(st.guardIntact);
    }
  }
}

// A large straddling frame completed early in a call, then another large
// frame that starts at its end and does not finish in the call: the second
// cannot be carried behind the first (which must stay valid), so it waits in
// the side area, without a write past the buffer, and comes whole in the next
// call, as when the bytes come whole.
TEST(DemuxerLoop, CarryOverflowAtTheEndOfACallWaitsInTheSideArea) {
  const uint32_t cap = 4096;
  Bytes a = W(1, 0, 3000), c = W(1, 1, 3000);
  Bytes b = a;
  Append(&b, c);
  Append(&b, W(2, 2, 20));
  Append(&b, W(2, 3, 20));
  DemuxFeedOptions o;
  o.capacity = cap;
  const auto whole = Good(FeedDemuxer(b, Whole(), o));
  ASSERT_EQ(whole.size(), 4u);
  // Piece 1: most of a. Piece 2: the rest of a and 2000 bytes of c.
  for (const auto& pieces : std::vector<std::vector<size_t>>{{2000, 3000}, {2000, 1001}, {2999, 3002}, {1, 5999}}) {
    DemuxFeedStats st;
    auto got = FeedPieces(b, pieces, o, &st);
    EXPECT_TRUE(st.guardIntact);
    EXPECT_EQ(st.failures, 0);
    EXPECT_EQ(Diff(whole, Good(got)), "") << pieces[0] << "+" << pieces[1];
    EXPECT_EQ(DamagedBytes(got), 0u);
  }
}

// Frames that begin in the carried bytes behind frames kept in the buffer,
// the last ones too large to fit behind them: a carried frame is cut at the
// next magic, two short frames follow in the carried bytes, then a frame of
// nearly the capacity (itself cut at a magic) and one more large frame. All
// of them come, the same as when the bytes come whole.
TEST(DemuxerLoop, LargeFramesBehindKeptCarriedFramesComeAsWhole) {
  auto stated = [](uint8_t kind, uint8_t number, size_t real, uint32_t length) {
    TestFrame f = Tf(kind, number, real);
    f.declaredLength = length - kTestHeader;
    return Write(f);
  };
  Bytes b = stated(1, 0, 480, 3000);
  Append(&b, W(2, 1, 100));
  Append(&b, W(2, 2, 100));
  Append(&b, stated(1, 3, 1000, 3900));
  Append(&b, W(1, 4, 3488));
  Append(&b, W(2, 5, 20));
  for (int mode : {1, 2}) {
    DemuxFeedOptions o;
    o.capacity = 4096;
    o.format.cutAtMagic = true;
    o.errorMode = mode;
    const auto whole = Good(FeedDemuxer(b, Whole(), o));
    ASSERT_EQ(whole.size(), 6u) << mode;
    for (const auto& plan : {SplitAt(2999), SplitAt(3000), Fixed(2999), Fixed(1), Fixed(777), Random(11, 4000)}) {
      DemuxFeedStats st;
      auto got = Good(FeedDemuxer(b, plan, o, &st));
      EXPECT_TRUE(st.guardIntact);
      EXPECT_EQ(st.failures, 0);
      EXPECT_EQ(Diff(whole, got), "") << mode << " " << plan.name;
    }
  }
}

// A short frame behind a large carried frame that does not fit behind it in
// the buffer waits in (or is completed in) the side area: it still comes,
// the same as when the bytes come whole.
TEST(DemuxerLoop, AShortFrameBehindALargeCarriedFrame) {
  Bytes a = W(1, 0, 4050), c = W(2, 1, 100);
  Bytes b = a;
  Append(&b, c);
  Append(&b, W(2, 2, 20));
  for (uint32_t look : {0u, 4u}) {
    DemuxFeedOptions o;
    o.format.lookAhead = look;
    auto whole = FeedDemuxer(b, Whole(), o);
    ASSERT_EQ(Good(whole).size(), look ? 2u : 3u);  // the last waits for its look-ahead bytes
    // Most of a; then the rest of a and 60 bytes of c (or a and 2 bytes of
    // the next magic); then the rest.
    for (auto pieces : {std::vector<size_t>{2000, a.size() - 2000 + 60}, std::vector<size_t>{2000, a.size() - 2000 + 2},
                        std::vector<size_t>{4000, a.size() - 4000 + 1, 20}}) {
      DemuxFeedStats st;
      auto got = FeedPieces(b, pieces, o, &st);
      EXPECT_EQ(Diff(Good(whole), Good(got)), "") << look << " " << pieces[1];
      EXPECT_EQ(DamagedBytes(got), 0u);
      EXPECT_TRUE(st.guardIntact);
    }
  }
}

TEST(DemuxerLoop, ResetModes) {
  Bytes b = W(1, 0, 30);
  Append(&b, W(2, 1, 30));
  Bytes partial = W(2, 2, 100);
  Append(&b, Bytes(partial.begin(), partial.begin() + 50));
  for (int mode : {0, 1, 2}) {
    TestDemuxer d(4096);
    ASSERT_EQ(d.Input(b.data(), uint32_t(b.size())), int(b.size()));
    EXPECT_EQ(d.Reset(mode), 0);
    uint8_t tmp[128];
    uint32_t n = sizeof tmp;
    if (mode == 2) {
      EXPECT_EQ(d.RemainData(tmp, &n), 50);
      EXPECT_EQ(Bytes(tmp, tmp + n), Bytes(partial.begin(), partial.begin() + 50));
      ASSERT_NE(d.NextVideo(), nullptr);
      ASSERT_NE(d.NextAny(), nullptr);
      Bytes rest(partial.begin() + 50, partial.end());
      auto got = InputAll(d, rest);
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].frame, partial);
    } else {
      EXPECT_EQ(d.RemainData(tmp, &n), 0);
      EXPECT_EQ(d.NextVideo(), nullptr);
      EXPECT_EQ(d.NextAudio(), nullptr);
      EXPECT_EQ(d.NextAny(), nullptr);
      EXPECT_EQ(d.FrameCount(1), 0u);
      auto got = InputAll(d, W(2, 3, 30));  // starts afresh
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].info.FrameNumber, 3u);
    }
  }
}

TEST(DemuxerLoop, RemainData) {
  TestDemuxer d(4096);
  Bytes f = W(2, 0, 100);
  Bytes p(f.begin(), f.begin() + 60);
  InputAll(d, p);
  uint32_t n = 0;
  EXPECT_EQ(d.RemainData(nullptr, nullptr), -13);
  EXPECT_EQ(d.RemainData(nullptr, &n), 0);
  EXPECT_EQ(n, 0u);
  uint8_t tmp[100];
  EXPECT_EQ(d.RemainData(tmp, nullptr), -13);
  n = 10;
  EXPECT_EQ(d.RemainData(tmp, &n), 60);
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(Bytes(tmp, tmp + 10), Bytes(f.begin(), f.begin() + 10));
  n = sizeof tmp;
  EXPECT_EQ(d.RemainData(tmp, &n), 60);
  EXPECT_EQ(Bytes(tmp, tmp + n), p);
}

TEST(DemuxerLoop, RefusesEmptyInput) {
  TestDemuxer d(4096);
  uint8_t x = 0;
  EXPECT_EQ(d.Input(nullptr, 5), -13);
  EXPECT_EQ(d.Input(&x, 0), -13);
  EXPECT_EQ(d.ParseAll(nullptr, 5), -13);
}

// ParseAll drains: a frame cut short by the end is damaged data with the
// length bit; a short last frame is taken.
TEST(DemuxerLoop, ParseAllDrains) {
  Bytes last = W(2, 2, 100);
  Bytes b = W(1, 0, 30);
  Append(&b, W(2, 1, 2));  // 14 bytes
  Append(&b, Bytes(last.begin(), last.begin() + 70));
  for (bool pieces : {false, true}) {
    DemuxFeedOptions o;
    o.drain = true;
    auto got = pieces ? FeedPieces(b, {45, 10}, o) : FeedDemuxer(b, Whole(), o);
    ASSERT_EQ(Good(got).size(), 2u);
    EXPECT_EQ(Good(got)[1].info.FrameLength, 14u);
    auto& t = got.back();
    EXPECT_TRUE(t.damaged());
    EXPECT_EQ(t.info.ErrorFlags, FSX_ERR_SKIPPED | FSX_ERR_LENGTH);
    EXPECT_EQ(DamagedBytes(got), 70u);
  }
  // A header cut short by the end.
  TestDemuxer d(4096);
  Bytes h = W(2, 0, 10);
  Bytes head = W(2, 1, 10);
  Append(&h, Bytes(head.begin(), head.begin() + 7));
  ASSERT_EQ(d.ParseAll(h.data(), h.size()), 0);
  std::vector<Frame> got;
  TakeAll(d, Take::Any, &got);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].frame, Bytes(head.begin(), head.begin() + 7));
  EXPECT_EQ(got[1].info.ErrorFlags, FSX_ERR_SKIPPED | FSX_ERR_LENGTH);
}

// The payload check cuts a carried frame at a magic that lies in the bytes
// carried from the previous piece; the frame behind the cut still comes.
TEST(DemuxerLoop, APayloadCutInsideCarriedBytes) {
  TestFrame outer = Tf(1, 0, 0);
  Bytes inner = W(2, 1, 30);
  outer.payload = Filler(60, 3);
  Append(&outer.payload, inner);
  Append(&outer.payload, Filler(300, 4));
  Bytes b = Write(outer);
  Append(&b, W(2, 2, 20));
  for (int mode : {1, 2}) {
    DemuxFeedOptions o;
    o.format.cutAtMagic = true;
    o.errorMode = mode;
    // The first piece ends inside the inner frame.
    auto got = FeedPieces(b, {kTestHeader + 60 + 20}, o);
    auto good = Good(got);
    ASSERT_EQ(good.size(), 3u) << mode;
    EXPECT_EQ(good[0].info.PayloadLength, 60u);
    EXPECT_EQ(good[0].info.FrameLength, kTestHeader + 60);
    EXPECT_EQ(good[0].info.ErrorFlags, FSX_ERR_LENGTH);
    EXPECT_EQ(good[1].frame, inner);
    EXPECT_EQ(good[2].info.FrameNumber, 2u);
    EXPECT_EQ(DamagedBytes(got), 300u + 4u);
    EXPECT_EQ(Diff(Good(FeedDemuxer(b, Whole(), o)), good), "");
  }
}

// One bad-checksum frame, then 20 good ones: the refused header is handed
// over at once (every ErrorFlags bit set) and the search resumes after its
// magic.
TEST(DemuxerLoop, ARefusedHeaderThenTwentyGoodFrames) {
  TestFrame bad = Tf(1, 0, 1500);
  bad.badSum = true;
  Bytes b = Write(bad);
  for (uint8_t i = 1; i <= 20; ++i) Append(&b, W(2, i, 50));
  for (const auto& plan : {Whole(), Fixed(7), SplitAt(14), Fixed(1)}) {
    auto got = FeedDemuxer(b, plan, {});
    auto good = Good(got);
    ASSERT_EQ(good.size(), 21u) << plan.name;
    EXPECT_EQ(good[0].info.ErrorFlags, FSX_ERR_NO_PAYLOAD);
    EXPECT_EQ(good[0].frame, Bytes(b.begin(), b.begin() + 12));
    for (uint8_t i = 1; i <= 20; ++i) EXPECT_EQ(good[i].info.FrameNumber, i);
    EXPECT_EQ(DamagedBytes(got), 8u + 1500u + 4u);  // after its magic, up to the next one
  }
}

// Nodes are recycled: thousands of frames, fed whole and in pieces and
// taken in either way, need no more nodes than the most that waited at once.
TEST(DemuxerLoop, NoAllocationPerFrameInSteadyState) {
  Bytes cycle;
  for (uint8_t i = 0; i < 8; ++i) Append(&cycle, W(i % 2 ? 4 : 2, i, 20u + i));
  Append(&cycle, Filler(30, 1));
  for (Take take : {Take::Any, Take::VideoThenAudio}) {
    TestDemuxer d(4096);
    uint32_t warm = 0;
    for (int round = 0; round < 3000; ++round) {
      size_t cut = size_t(round * 37) % cycle.size();
      Bytes p1(cycle.begin(), cycle.begin() + long(cut)), p2(cycle.begin() + long(cut), cycle.end());
      std::vector<Frame> out;
      if (!p1.empty()) d.Input(p1.data(), uint32_t(p1.size()));
      TakeAll(d, take, &out);
      d.Input(p2.data(), uint32_t(p2.size()));
      TakeAll(d, take, &out);
      if (round == 100) warm = d.Allocated();
    }
    EXPECT_EQ(d.Allocated(), warm);
    EXPECT_LE(d.Allocated(), 2u * fsx::FrameQueue::kInitialNodes + 16u);
  }
}

// An audio node that the format queued as video (or the reverse) goes back
// to the free list of its own queue.
TEST(DemuxerLoop, NodesReturnToTheirOwnQueue) {
  TestDemuxer d(4096);
  for (int round = 0; round < 1000; ++round) {
    FSX_FrameInfo a{};
    a.MediaType = FSX_MEDIA_AUDIO;
    FSX_FrameInfo v{};
    v.MediaType = FSX_MEDIA_VIDEO;
    d.Add(a);
    d.Add(v);
    d.Add(a);
    if (round % 2) {
      while (d.NextAny()) {
      }
      d.Reset(1);
    } else {
      while (d.NextAudio()) {
      }
      while (d.NextVideo()) {
      }
    }
  }
  EXPECT_EQ(d.AudioQueue().Allocated(), uint32_t(fsx::FrameQueue::kInitialNodes));
  EXPECT_EQ(d.VideoQueue().Allocated(), uint32_t(fsx::FrameQueue::kInitialNodes));
  EXPECT_EQ(d.AudioQueue().FreeCount(), uint32_t(fsx::FrameQueue::kInitialNodes));
  EXPECT_EQ(d.VideoQueue().FreeCount(), uint32_t(fsx::FrameQueue::kInitialNodes));
}

TEST(DemuxerLoop, AudioFormatFromRateCode) {
  struct {
    uint8_t code;
    uint16_t rate;
  } rates[] = {{1, 4000},  {2, 8000},  {3, 11025}, {4, 16000}, {5, 20000}, {6, 22050},
               {7, 32000}, {8, 44100}, {9, 48000}, {0, 8000},  {10, 8000}, {255, 8000}};
  for (auto r : rates) {
    FSX_FrameInfo f{};
    f.Codec = 14;
    fsx::Demuxer::SetAudioFormat(&f, r.code);
    EXPECT_EQ(f.SampleRate, r.rate) << int(r.code);
    EXPECT_EQ(f.BitsPerSample, 16);
  }
  for (uint32_t codec : {7u, 30u}) {
    FSX_FrameInfo f{};
    f.Codec = codec;
    fsx::Demuxer::SetAudioFormat(&f, 8);
    EXPECT_EQ(f.BitsPerSample, 8);
  }
}
