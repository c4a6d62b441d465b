// Hand-out of queued frames and the time fields it completes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "base/Platform.h"
#include "support/ScopedTz.h"
#include "support/TestDemuxer.h"

using fsxtest::TestDemuxer;

namespace {

void Zone(const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
}

class HandOutTime : public ::testing::Test {
 protected:
  fsxtest::ScopedTz m_tz{"UTC0"};
};

FSX_FrameInfo Video(uint32_t sub, uint32_t streamType = 0x54) {
  FSX_FrameInfo f{};
  f.MediaType = FSX_MEDIA_VIDEO;
  f.SubType = sub;
  f.StreamType = streamType;
  f.FrameRate = 25;
  return f;
}

FSX_FrameInfo Key(int64_t t) {
  FSX_FrameInfo f = Video(0);
  f.Timestamp = static_cast<int32_t>(static_cast<uint32_t>(t));
  return f;
}

FSX_FrameInfo Audio() {
  FSX_FrameInfo f{};
  f.MediaType = FSX_MEDIA_AUDIO;
  f.Year = 1999;  // as a demuxer left it
  return f;
}

std::string Date(const FSX_FrameInfo& f) {
  char s[64];
  std::snprintf(s, sizeof s, "%04u-%02u-%02u %02u:%02u:%02u.%03u", f.Year, f.Month, f.Day, f.Hour, f.Minute, f.Second,
                f.Millisecond);
  return s;
}

int64_t Utc(int y, int mo, int d, int h, int mi, int s) {
  Zone("UTC0");
  fsx::os::DateFields f;
  f.year = y, f.month = mo, f.day = d, f.hour = h, f.minute = mi, f.second = s;
  int64_t t = 0;
  EXPECT_TRUE(fsx::os::MakeTime(f, 0, &t));
  return t;
}

}  // namespace

TEST_F(HandOutTime, SelfTimedFramesCountMillisecondsWithinTheirSecond) {
  TestDemuxer d(4096);
  FSX_FrameInfo key = Video(0, 8);
  key.Second = 10;
  d.Add(key);
  FSX_FrameInfo p = Video(1, 8);
  p.Second = 10;
  for (int i = 0; i < 26; ++i) d.Add(p);
  p.Second = 11;
  d.Add(p);
  std::vector<unsigned> ms;
  while (FSX_FrameInfo* f = d.NextVideo()) {
    ms.push_back(f->Millisecond);
    EXPECT_EQ(f->Timestamp, 0);  // date fields and Timestamp are the frame's own
    EXPECT_EQ(f->Year, 0);
  }
  ASSERT_EQ(ms.size(), 28u);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(ms[i], 40u * i) << i;
  EXPECT_EQ(ms[25], 999u);
  EXPECT_EQ(ms[26], 999u);
  EXPECT_EQ(ms[27], 0u);
}

// A key frame sets the clock; predicted frames advance it by the frame rate;
// bidirectional frames take the current value without advancing it.
TEST_F(HandOutTime, RunningClockOfPredictedFrames) {
  const int64_t t = Utc(2023, 5, 17, 8, 30, 0);
  for (const char* zone : {"UTC0", "JST-9", "EST5EDT,M3.2.0,M11.1.0"}) {
    TestDemuxer d(4096);
    d.Add(Key(t));
    for (int i = 1; i <= 30; ++i) {
      d.Add(Video(1));
      if (i == 3) d.Add(Video(2));
    }
    Zone(zone);
    FSX_FrameInfo* k = d.NextVideo();
    ASSERT_TRUE(k);
    EXPECT_EQ(k->Millisecond, 0);
    fsx::os::DateFields at, next;
    ASSERT_TRUE(fsx::os::LocalTime(t, &at));
    ASSERT_TRUE(fsx::os::LocalTime(t + 1, &next));
    for (int i = 1; i <= 30; ++i) {
      FSX_FrameInfo* f = d.NextVideo();
      ASSERT_TRUE(f);
      const auto& want = i >= 25 ? next : at;
      EXPECT_EQ(f->Millisecond, (40 * i) % 1000) << zone << " " << i;
      EXPECT_EQ(f->Timestamp, int32_t(t + (i >= 25)));
      EXPECT_EQ(f->Year, want.year);
      EXPECT_EQ(f->Hour, want.hour) << zone;
      EXPECT_EQ(f->Second, want.second);
      if (i == 3) {
        FSX_FrameInfo* b = d.NextVideo();
        ASSERT_TRUE(b);
        EXPECT_EQ(b->SubType, 2u);
        EXPECT_EQ(b->Millisecond, 120);
        EXPECT_EQ(b->Year, 0);  // untouched
      }
    }
    EXPECT_EQ(d.NextVideo(), nullptr);
  }
}

// The clock rolls over midnight, the end of a year, the 32-bit signed limit
// of 2038 and on into the 2060s without overflow; Timestamp holds the low
// 32 bits of the time.
TEST_F(HandOutTime, ClockAcrossMidnightAnd2038) {
  struct Case {
    const char* zone;
    int64_t key;
    const char* after;  // local date of the frame one second later
  } cases[] = {
      {"UTC0", Utc(2023, 12, 31, 23, 59, 59), "2024-01-01 00:00:00.000"},
      {"EST5", Utc(2024, 3, 1, 4, 59, 59), "2024-03-01 00:00:00.000"},
      {"UTC0", Utc(2038, 1, 19, 3, 14, 7), "2038-01-19 03:14:08.000"},  // INT32_MAX
      {"UTC0", Utc(2063, 12, 31, 23, 59, 59), "2064-01-01 00:00:00.000"},
  };
  for (const auto& c : cases) {
    TestDemuxer d(4096);
    FSX_FrameInfo key = Key(c.key);
    key.FrameRate = 1;
    d.Add(key);
    d.Add(Video(1));
    Zone(c.zone);
    d.NextVideo();
    FSX_FrameInfo* f = d.NextVideo();
    ASSERT_TRUE(f);
    EXPECT_EQ(Date(*f), c.after) << c.zone << " " << c.key;
    EXPECT_EQ(f->Timestamp, static_cast<int32_t>(static_cast<uint32_t>(c.key + 1)));
  }
}

TEST_F(HandOutTime, PredictedFramesBeforeAnyKeyFrameOnlyGetMillisecondZero) {
  TestDemuxer d(4096);
  FSX_FrameInfo p = Video(1);
  p.Year = 2020;
  d.Add(p);
  FSX_FrameInfo* f = d.NextVideo();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Millisecond, 0);
  EXPECT_EQ(f->Year, 2020);
  EXPECT_EQ(f->Timestamp, 0);
}

TEST_F(HandOutTime, NextAnyStampsOtherFramesWithTheVideoClock) {
  const int64_t t = Utc(2022, 2, 3, 4, 5, 6);
  {  // after a video frame that is not self-timed: the clock's date
    TestDemuxer d(4096);
    d.Add(Key(t));
    d.Add(Video(1));
    d.Add(Audio());
    d.NextAny();
    d.NextAny();
    FSX_FrameInfo* a = d.NextAny();
    ASSERT_TRUE(a);
    EXPECT_EQ(Date(*a), "2022-02-03 04:05:06.040");
    EXPECT_EQ(a->Timestamp, int32_t(t));
  }
  {  // before any video frame, or after a self-timed one: Millisecond only
    TestDemuxer d(4096);
    d.Add(Audio());
    FSX_FrameInfo st = Video(0, 8);
    st.Second = 5;
    d.Add(st);
    FSX_FrameInfo aux{};
    aux.MediaType = FSX_MEDIA_AUX;
    aux.Year = 1999;
    d.Add(aux);
    FSX_FrameInfo* a = d.NextAny();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Year, 1999);
    EXPECT_EQ(a->Timestamp, 0);
    d.NextAny();
    FSX_FrameInfo* x = d.NextAny();
    ASSERT_TRUE(x);
    EXPECT_EQ(x->Year, 1999);
    EXPECT_EQ(x->Timestamp, 0);
    EXPECT_EQ(x->Millisecond, 0);
  }
}

// A frame taken by NextAny stays in its media queue: NextVideo or NextAudio
// returns it again, with the same time (the clock moves once per frame). A
// frame taken by NextVideo is gone from the arrival order.
TEST_F(HandOutTime, NextAnyThenNextVideoReturnTheSameFrame) {
  TestDemuxer d(4096);
  d.Add(Key(1000));
  d.Add(Video(1));
  d.Add(Audio());
  d.Add(Video(1));
  FSX_FrameInfo* k = d.NextAny();
  FSX_FrameInfo* p = d.NextAny();
  ASSERT_TRUE(k && p);
  EXPECT_EQ(p->Millisecond, 40);
  EXPECT_EQ(d.NextVideo(), k);
  EXPECT_EQ(d.NextVideo(), p);
  EXPECT_EQ(p->Millisecond, 40);
  FSX_FrameInfo* a = d.NextAudio();  // not yet taken by NextAny
  ASSERT_TRUE(a);
  EXPECT_EQ(a->MediaType, uint32_t(FSX_MEDIA_AUDIO));
  FSX_FrameInfo* last = d.NextAny();  // the audio frame went with NextAudio
  ASSERT_TRUE(last);
  EXPECT_EQ(last->SubType, 1u);
  EXPECT_EQ(last->Millisecond, 80);
  EXPECT_EQ(d.NextAny(), nullptr);
}

TEST_F(HandOutTime, ArrivalOrderSkipsFramesTakenFromTheirQueue) {
  TestDemuxer d(4096);
  d.Add(Key(1000));
  d.Add(Audio());
  d.Add(Video(1));
  EXPECT_NE(d.NextVideo(), nullptr);  // the key frame
  EXPECT_NE(d.NextAudio(), nullptr);
  FSX_FrameInfo* f = d.NextAny();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->SubType, 1u);
  EXPECT_EQ(f->Millisecond, 40);
  EXPECT_EQ(d.NextAny(), nullptr);
}

TEST_F(HandOutTime, DamagedDataIsHandedOutUnchanged) {
  TestDemuxer d(4096);
  d.Add(Key(5000));
  FSX_FrameInfo bad{};
  bad.MediaType = FSX_MEDIA_DAMAGED;
  bad.SubType = 0xFFFFFFFFu;
  bad.FrameLength = 9;
  bad.ErrorFlags = FSX_ERR_SKIPPED;
  d.Add(bad);
  d.NextVideo();
  FSX_FrameInfo* f = d.NextVideo();
  ASSERT_TRUE(f);
  FSX_FrameInfo want = bad;
  EXPECT_EQ(std::memcmp(f, &want, sizeof want), 0);
}

TEST_F(HandOutTime, NextKeyFrameDiscardsUpToTheNextKeyFrame) {
  TestDemuxer d(4096);
  d.Add(Video(1));
  d.Add(Video(2));
  FSX_FrameInfo k = Key(77);
  k.FrameNumber = 3;
  d.Add(k);
  d.Add(Video(1));
  FSX_FrameInfo* f = d.NextKeyFrame();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->FrameNumber, 3u);
  EXPECT_EQ(f->Millisecond, 0);
  EXPECT_EQ(d.NextKeyFrame(), nullptr);
  EXPECT_EQ(d.FrameCount(1), 0u);
}

TEST_F(HandOutTime, TheTimeStateSurvivesReset) {
  TestDemuxer d(4096);
  d.Add(Key(Utc(2021, 1, 1, 0, 0, 0)));
  d.NextVideo();
  for (int mode : {0, 1, 2}) d.Reset(mode);
  d.Add(Video(1));
  FSX_FrameInfo* f = d.NextVideo();
  ASSERT_TRUE(f);
  EXPECT_EQ(Date(*f), "2021-01-01 00:00:00.040");
}
