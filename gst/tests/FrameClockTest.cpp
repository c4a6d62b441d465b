// The time line made from the frames' own times and rates.
#include <gtest/gtest.h>

#include <vector>

#include "gst/FrameClock.h"

namespace {

using fsxgst::FrameClock;
constexpr uint64_t kMs = FrameClock::kMs;

// By default a predicted frame that tells no rate. Zero seconds also clears the year, which makes
// a frame without time.
FSX_FrameInfo Frame(int32_t seconds, uint16_t ms, uint32_t subType = 1, uint8_t rate = 0) {
  FSX_FrameInfo f{};
  f.MediaType = FSX_MEDIA_VIDEO;
  f.SubType = subType;
  f.Timestamp = seconds;
  f.Year = seconds ? 2024 : 0;
  f.Millisecond = ms;
  f.FrameRate = rate;
  return f;
}

TEST(FrameClock, TimesAndGaps) {
  const int32_t t0 = 1700000000;
  struct Step {
    FSX_FrameInfo frame;
    // A gap runs from the end of the frame before to the new frame: at 25 fps a frame at 0 ends at
    // 40 ms, so one at 5000 ms leaves 4960 ms. A frame at 120 ms leaves only 80 ms, which is no
    // gap, and both fields stay zero.
    uint64_t pts, gapStart, gapDuration;
    // Set when the recorder's clock was changed, here two hours back or three days ahead; the time
    // line then goes on by one interval. A time only slightly behind is not a jump.
    bool jumped;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"own times at 25 fps",
       {{Frame(t0, 0, 0, 25), 0, 0, 0, false},
        {Frame(t0, 40), 40 * kMs, 0, 0, false},
        {Frame(t0, 80), 80 * kMs, 0, 0, false},
        {Frame(t0, 120), 120 * kMs, 0, 0, false}}},
      {"a step of more than two intervals is a gap",
       {{Frame(t0, 0, 0, 25), 0, 0, 0, false}, {Frame(t0 + 5, 0), 5000 * kMs, 40 * kMs, 4960 * kMs, false}}},
      {"a step of two intervals is none",
       {{Frame(t0, 0, 0, 25), 0, 0, 0, false}, {Frame(t0, 120), 120 * kMs, 0, 0, false}}},
      {"times behind follow at the rate (key frames given to the second)",
       {{Frame(t0, 0, 0, 25), 0, 0, 0, false},
        {Frame(t0, 40), 40 * kMs, 0, 0, false},
        {Frame(t0, 0, 0, 25), 80 * kMs, 0, 0, false},
        {Frame(t0, 40), 120 * kMs, 0, 0, false},
        {Frame(t0, 160), 160 * kMs, 0, 0, false}}},
      {"a clock set back goes on without a hole",
       {{Frame(t0, 0, 0, 25), 0, 0, 0, false},
        {Frame(t0 - 7200, 0, 0, 25), 40 * kMs, 0, 0, true},
        {Frame(t0 - 7200, 40), 80 * kMs, 0, 0, false}}},
      {"a clock set days ahead likewise",
       {{Frame(t0, 0, 0, 25), 0, 0, 0, false}, {Frame(t0 + 86400 * 3, 0, 0, 25), 40 * kMs, 0, 0, true}}},
      {"frames without time count at the rate (25 when none is told)",
       {{Frame(0, 0, 0), 0, 0, 0, false}, {Frame(0, 0), 40 * kMs, 0, 0, false}, {Frame(0, 0), 80 * kMs, 0, 0, false}}},
  };
  for (const auto& c : cases) {
    // A new clock for each case, since every expected time builds on the frames before it in that
    // case.
    FrameClock clock;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      fsxgst::FrameTime t = clock.Next(s.frame);
      EXPECT_EQ(t.pts, s.pts) << c.name << ", frame " << i;
      EXPECT_EQ(t.gapStart, s.gapStart) << c.name << ", frame " << i;
      EXPECT_EQ(t.gapDuration, s.gapDuration) << c.name << ", frame " << i;
      EXPECT_EQ(t.jumped, s.jumped) << c.name << ", frame " << i;
      // Holds for all cases because they run at 25 fps, told or assumed; a case at another rate
      // needs its own expected duration.
      EXPECT_EQ(t.duration, 40 * kMs) << c.name << ", frame " << i;
    }
  }
}

TEST(FrameClock, ResumeKeepsTheFirstFrameAsTimeZero) {
  FrameClock clock;
  clock.Next(Frame(1000, 500, 0, 10));
  clock.Next(Frame(1000, 600));
  clock.Resume();
  // Time zero is still 1000.500 s, so 1003.000 s gives 2500 ms.
  EXPECT_EQ(clock.Next(Frame(1003, 0, 0, 10)).pts, 2500 * kMs);  // a seek: no gap, its own time
  FrameClock untimed;
  untimed.Next(Frame(0, 0, 0, 30));
  // Frames without time cannot say where they belong, so the position, here three seconds, is
  // handed in and the next frame takes it.
  untimed.Resume(3 * kMs * 1000);
  EXPECT_EQ(untimed.Next(Frame(0, 0)).pts, 3000 * kMs);
  // The rate told before the resume still holds, though the frame after it tells none.
  EXPECT_EQ(untimed.interval(), FrameClock::kSecond / 30);
}

}  // namespace
