// Start-code streams through the public interface: detection picks the
// start-code demuxer, FSX_EnableError chooses how payloads are cut, and the
// frames are the same at every chunking and through FSX_ParseFile.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "framesift.h"
#include "support/Chunking.h"
#include "support/ScopedTz.h"
#include "support/StartCodeWriter.h"

namespace {

using fsxtest::Bytes;
using fsxtest::PayloadBytes;
using fsxtest::StartCodeWriter;

// A recording of every frame type with one payload cut short by a wrong
// length and one holding a whole frame, ending in a frame long enough that
// nothing of it waits for more bytes.
StartCodeWriter Recording() {
  fsxtest::KeyHeader key{
      .variant = 2, .rate = 25, .width = 704, .height = 576, .date = fsxtest::PackDate(2022, 8, 9, 10, 11, 12)};
  const Bytes inner = StartCodeWriter().Predicted(0xFC, PayloadBytes(5, 77)).bytes();
  Bytes holding = PayloadBytes(30, 8);
  holding.insert(holding.begin() + 10, inner.begin(), inner.end());
  StartCodeWriter w;
  w.Key(0xFD, key, PayloadBytes(900, 1));      // 0
  w.Audio(14, 9, PayloadBytes(320, 2));        // 1
  w.Predicted(0xFC, PayloadBytes(400, 3));     // 2
  w.Predicted(0xFC, PayloadBytes(60, 4), 90);  // 3: runs into frame 4
  w.Predicted(0xFA, holding);                  // 4: a frame inside
  w.Aux(PayloadBytes(44, 5));                  // 5
  w.Raw(PayloadBytes(33, 6));                  // 6: damaged data
  w.Key(0xFB, PayloadBytes(500, 7));           // 7
  w.Key(0xFE, PayloadBytes(70, 9));            // 8
  w.Predicted(0xFC, PayloadBytes(200, 10));    // 9
  return w;
}

class StartCodeStreamTest : public ::testing::Test {
 protected:
  fsxtest::ScopedTz m_tz{"UTC0"};
};

// Chunkings whose first piece holds the first header: detection looks only
// at the bytes of one push.
std::vector<fsxtest::ChunkPlan> Plans(size_t n) {
  std::vector<fsxtest::ChunkPlan> plans = {fsxtest::Whole()};
  for (size_t rest : {1, 3, 7, 4096}) plans.push_back({"64 then " + std::to_string(rest), {64, rest}, 0, 0});
  for (size_t k = 40; k < n; k += 37) plans.push_back(fsxtest::SplitAt(k));
  return plans;
}

TEST_F(StartCodeStreamTest, DetectedAndCutByErrorMode) {
  // A start code at the end tells error mode 1 where the last frame ends.
  StartCodeWriter w = Recording();
  w.Raw({0x00, 0x00, 0x01, 0xFC});
  const Bytes& bytes = w.bytes();
  // (MediaType, PayloadLength) of the frames that are not damaged data.
  using Seq = std::vector<std::pair<uint32_t, uint32_t>>;
  const Seq head = {{1, 900}, {2, 320}, {1, 400}};
  const Seq tail = {{3, 44}, {1, 500}, {1, 70}, {1, 200}};
  struct Case {
    int mode;  // -1: the default (2)
    Seq middle;
  } cases[] = {
      {0, {{1, 90}}},                   // the wrong length is trusted
      {1, {{1, 60}, {1, 43}}},          // cut: no start code after it
      {2, {{1, 60}, {1, 10}, {1, 5}}},  // and the frame inside is found
      {-1, {{1, 60}, {1, 10}, {1, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("error mode " + std::to_string(c.mode));
    fsxtest::FeedOptions opt;
    opt.errorMode = c.mode;
    auto whole = fsxtest::Good(fsxtest::Feed(bytes, fsxtest::Whole(), opt));
    for (const auto& plan : Plans(bytes.size())) {
      auto got = fsxtest::Good(fsxtest::Feed(bytes, plan, opt));
      ASSERT_EQ(fsxtest::Diff(whole, got), "") << plan.name;
    }
    Seq want = head;
    want.insert(want.end(), c.middle.begin(), c.middle.end());
    want.insert(want.end(), tail.begin(), tail.end());
    Seq seen;
    for (const auto& f : whole) seen.emplace_back(f.info.MediaType, f.info.PayloadLength);
    EXPECT_EQ(seen, want);
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(whole[0].info.StreamType, 4u);
    EXPECT_EQ(whole[0].info.Year, 2006);    // 2022 written 16 years ahead
    EXPECT_EQ(whole[0].info.ScanMode, 1u);  // H.264, variant 2
    EXPECT_EQ(whole[0].payload, PayloadBytes(900, 1));
    EXPECT_EQ(whole.back().payload, PayloadBytes(200, 10));
  }
}

// A frame whose payload holds no start code comes out of the push that
// completes it in error mode 1, as in the other modes.
TEST_F(StartCodeStreamTest, ErrorMode1GivesAWholeFrameAtOnce) {
  Bytes frame = {0x00, 0x00, 0x01, 0xFC, 0x18, 0x00, 0x00, 0x00};
  for (uint8_t b = 0x10; b <= 0x27; ++b) frame.push_back(b);
  for (int mode = 0; mode <= 2; ++mode) {
    SCOPED_TRACE(mode);
    FSX_HANDLE h = nullptr;
    ASSERT_EQ(FSX_CreateStream(0, &h), 0);
    FSX_EnableError(h, mode);
    EXPECT_EQ(FSX_InputData(h, frame.data(), static_cast<int32_t>(frame.size())), static_cast<int32_t>(frame.size()));
    FSX_FrameInfo f{};
    ASSERT_EQ(FSX_GetMediaFrame(h, &f), 0);
    EXPECT_EQ(f.MediaType, 1u);
    EXPECT_EQ(f.SubType, 1u);
    EXPECT_EQ(f.Codec, 4u);
    EXPECT_EQ(f.FrameLength, 32u);
    EXPECT_EQ(f.PayloadLength, 24u);
    uint8_t rest[64];
    uint32_t n = sizeof rest;
    EXPECT_EQ(FSX_GetRemainData(h, rest, &n), 0);
    FSX_Destroy(h);
  }
}

TEST_F(StartCodeStreamTest, WholeFileGivesTheStreamsFrames) {
  StartCodeWriter w = Recording();
  auto pushed = fsxtest::Feed(w.bytes(), {"64 then 7", {64, 7}, 0, 0});
  auto parsed = fsxtest::ParseFileFrames(w.bytes());
  EXPECT_EQ(fsxtest::Diff(fsxtest::Good(pushed), fsxtest::Good(parsed)), "");
  // The damaged data: the 33 bytes and the start code after them, and the
  // 20 bytes after the frame found inside a payload and the start code after
  // them.
  EXPECT_EQ(fsxtest::DamagedBytes(parsed), 33u + 4u + 20u + 4u);
}

}  // namespace
