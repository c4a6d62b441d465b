// Random mixtures of frames, damage and hostile lengths in a small buffer,
// at random splits: no call fails, nothing is written past the buffer, every
// record describes bytes of the stream, and the frames are those of the
// whole stream except frames given up the documented way (lengths 0, the
// length bit) when they could not be carried behind a frame of the same call.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "support/DemuxFeed.h"

using namespace fsxtest;

namespace {

Bytes RandomStream(std::mt19937& rng, uint32_t cap, bool embedded) {
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  Bytes b;
  uint8_t number = 0;
  for (int item = 0; item < 60; ++item) {
    TestFrame f;
    f.kind = static_cast<uint8_t>(1 + pick(5));
    f.number = number++;
    f.extra = pick(4) == 0 ? static_cast<uint8_t>(pick(60)) : 0;
    size_t n = pick(3) == 0 ? pick(cap) : pick(cap / 8);
    f.payload = Filler(n, rng());
    switch (pick(12)) {
      case 0: Append(&b, Filler(pick(40), rng())); continue;
      case 1: Append(&b, Bytes{'T', 'F', 'R'}); continue;
      case 2: f.badSum = true; break;
      case 3: f.declaredLength = 0xFFFFFFFFu - pick(100); break;
      case 4: f.declaredLength = cap + pick(3 * cap); break;
      case 5:
        if (embedded) {
          size_t at = pick(static_cast<uint32_t>(f.payload.size() + 1));
          Bytes inner = Write(2, number++, pick(40), rng());
          f.payload.insert(f.payload.begin() + static_cast<long>(at), inner.begin(), inner.end());
        }
        break;
      default: break;
    }
    Append(&b, Write(f));
  }
  return b;
}

bool GivenUp(const Frame& f) {
  return !f.damaged() && f.info.FrameLength == 0 && f.info.PayloadLength == 0 && (f.info.ErrorFlags & FSX_ERR_LENGTH);
}

bool InStream(const Bytes& stream, const Bytes& part) {
  return part.empty() || std::search(stream.begin(), stream.end(), part.begin(), part.end()) != stream.end();
}

}  // namespace

TEST(DemuxerStress, RandomStreamsAtRandomSplits) {
  const uint32_t cap = 512;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(seed);
    DemuxFeedOptions o;
    o.capacity = cap;
    o.format.lookAhead = seed % 3 == 0 ? 4 : 0;
    o.format.cutAtMagic = seed % 2 == 0;
    o.format.rejectBadSum = seed % 5 == 0;
    o.errorMode = seed % 4 == 1 ? 1 : 2;
    o.drain = seed % 7 == 0;
    Bytes stream = RandomStream(rng, cap, o.format.cutAtMagic);
    auto whole = Good(FeedDemuxer(stream, Whole(), o));
    for (const auto& plan : {Fixed(1), Random(seed, 60), Random(seed + 1000, 700)}) {
      DemuxFeedStats st;
      auto got = FeedDemuxer(stream, plan, o, &st);
      ASSERT_TRUE(st.guardIntact) << seed << " " << plan.name;
      ASSERT_EQ(st.failures, 0) << seed << " " << plan.name;
      for (const auto& f : got) {
        ASSERT_TRUE(InStream(stream, f.frame)) << seed << " " << plan.name;
        ASSERT_TRUE(InStream(stream, f.payload)) << seed << " " << plan.name;
      }
      // The whole stream's frames, in order; a frame may instead be given
      // up (same number). Nothing else comes between.
      auto good = Good(got);
      size_t j = 0;
      for (size_t i = 0; i < whole.size(); ++i) {
        ASSERT_LT(j, good.size()) << seed << " " << plan.name << " frame " << i;
        if (Diff({whole[i]}, {good[j]}).empty()) {
          ++j;
          continue;
        }
        ASSERT_TRUE(GivenUp(good[j]) && good[j].info.FrameNumber == whole[i].info.FrameNumber)
            << seed << " " << plan.name << " frame " << i << "\n"
            << Diff({whole[i]}, {good[j]});
        ++j;
        // Behind a frame given up in place of a whole one, the search went on
        // after its magic: frames of the whole stream resume.
      }
      EXPECT_EQ(j, good.size()) << seed << " " << plan.name;
    }
  }
}
