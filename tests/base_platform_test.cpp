// The OS services: file existence, the read-only file with 64-bit
// positions, the read-only mapping, and the calendar conversions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "win32/WindowsSkip.h"
#include "base/Platform.h"
#include "support/Chunking.h"
#include "support/ScopedTz.h"

namespace {

using fsx::os::DateFields;
using fsxtest::Bytes;

TEST(Platform, FileExistsOnlyForFiles) {
  const std::string file = fsxtest::TempFile({1});
  EXPECT_TRUE(fsx::os::FileExists(file.c_str()));
  EXPECT_FALSE(fsx::os::FileExists((file + ".missing").c_str()));
  EXPECT_FALSE(fsx::os::FileExists(file.substr(0, file.rfind('/')).c_str()));
  EXPECT_FALSE(fsx::os::FileExists(nullptr));
}

TEST(Platform, FileReadsSeeksAndTellsPast4GiB) {
  const Bytes bytes = {10, 11, 12, 13, 14, 15, 16, 17};
  const std::string name = fsxtest::TempFile(bytes);
  fsx::os::File f;
  EXPECT_FALSE(f.Open((name + ".missing").c_str()));
  ASSERT_TRUE(f.Open(name.c_str(), true));
  EXPECT_EQ(f.Size(), 8u);
  uint8_t b[4] = {};
  EXPECT_EQ(f.Read(b, 3), 3u);
  EXPECT_EQ(b[2], 12);
  EXPECT_EQ(f.Tell(), 3u);
  EXPECT_EQ(f.ReadAt(6, b, 4), 2u);  // only two left
  EXPECT_EQ(b[1], 17);
  const uint64_t far = (uint64_t{5} << 30) + 7;  // positions are 64-bit on 32-bit hosts too
  ASSERT_TRUE(f.Seek(far));
  EXPECT_EQ(f.Tell(), far);
  EXPECT_EQ(f.Read(b, 4), 0u);
  EXPECT_FALSE(f.Error());
  f.Close();
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.Read(b, 1), 0u);
}

TEST(Platform, MappingAnswersItsCodes) {
  const Bytes bytes = {1, 2, 3, 4, 5};
  fsx::os::FileMapping m;
  EXPECT_EQ(m.Map((fsxtest::TempFile(bytes) + ".missing").c_str()), -13);
  EXPECT_EQ(m.Map(fsxtest::TempFile({}).c_str()), -12);  // an empty file cannot be mapped
  ASSERT_EQ(m.Map(fsxtest::TempFile(bytes).c_str()), 0);
  ASSERT_EQ(m.Size(), 5u);
  EXPECT_EQ(Bytes(m.Data(), m.Data() + 5), bytes);
  m.Unmap();
  EXPECT_EQ(m.Data(), nullptr);
}

struct CalendarCase {
  const char* zone;
  DateFields local;
  int64_t seconds;
  DateFields utc;
};

void PrintTo(const CalendarCase& c, std::ostream* os) { *os << c.zone << " " << c.seconds; }

class Calendar : public testing::TestWithParam<CalendarCase> {};

TEST_P(Calendar, LocalFieldsToSecondsAndBack) {
  const CalendarCase& c = GetParam();
  if (std::string(c.zone).find(',') != std::string::npos)
    FSX_SKIP_ON_WINDOWS("POSIX TZ rules; the Windows C runtime reads only an offset from TZ");
  fsxtest::ScopedTz zone(c.zone);
  int64_t t = 0;
  ASSERT_TRUE(fsx::os::MakeTime(c.local, -1, &t));
  EXPECT_EQ(t, c.seconds);
  DateFields local, utc;
  ASSERT_TRUE(fsx::os::LocalTime(c.seconds, &local));
  ASSERT_TRUE(fsx::os::UtcTime(c.seconds, &utc));
  auto same = [](const DateFields& a, const DateFields& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
  };
  EXPECT_TRUE(same(local, c.local));
  EXPECT_TRUE(same(utc, c.utc));
}

INSTANTIATE_TEST_SUITE_P(
    Zones, Calendar,
    testing::Values(
        CalendarCase{"UTC0", {2020, 2, 29, 12, 34, 56}, 1582979696, {2020, 2, 29, 12, 34, 56}},
        // Summer time left to the platform: 12:00 CEST is 10:00 UTC.
        CalendarCase{"CET-1CEST,M3.5.0,M10.5.0/3", {2021, 7, 1, 12, 0, 0}, 1625133600, {2021, 7, 1, 10, 0, 0}},
        CalendarCase{"CET-1CEST,M3.5.0,M10.5.0/3", {2021, 1, 1, 0, 30, 0}, 1609457400, {2020, 12, 31, 23, 30, 0}},
        // Past 2038: 64-bit time on 32-bit hosts too.
        CalendarCase{"UTC0", {2100, 1, 1, 0, 0, 0}, 4102444800, {2100, 1, 1, 0, 0, 0}}));

TEST(Calendar, StandardTimeWhenAsked) {
  fsxtest::ScopedTz zone("CET-1CEST,M3.5.0,M10.5.0/3");
  int64_t t = 0;
  ASSERT_TRUE(fsx::os::MakeTime({2021, 7, 1, 12, 0, 0}, 0, &t));
  EXPECT_EQ(t, 1625133600 + 3600);  // read as CET, 11:00 UTC
}

TEST(Calendar, SteadyClockDoesNotGoBack) {
  const int64_t a = fsx::os::SteadyMs();
  EXPECT_GE(fsx::os::SteadyMs(), a);
}

}  // namespace
