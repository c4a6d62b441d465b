// The OS services: file existence, the read-only file with 64-bit
// positions (regular files only, read as they are at each read), and the
// calendar conversions.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "base/Platform.h"
#include "support/Chunking.h"
#include "support/ReplaceFile.h"
#include "support/ScopedTz.h"
#include "win32/WindowsSkip.h"

namespace {

using fsx::os::DateFields;
using fsxtest::Bytes;

TEST(Platform, FileExistsOnlyForFiles) {
  const std::string file = fsxtest::TempFile({1});
  EXPECT_TRUE(fsx::os::FileExists(file.c_str()));
  EXPECT_FALSE(fsx::os::FileExists((file + ".missing").c_str()));
  EXPECT_FALSE(fsx::os::FileExists(file.substr(0, file.rfind('/')).c_str()));
  EXPECT_FALSE(fsx::os::FileExists(nullptr));
#ifndef _WIN32
  EXPECT_FALSE(fsx::os::FileExists("/dev/zero"));
#endif
}

TEST(Platform, FileReadsSeeksAndTellsPast4GiB) {
  const Bytes bytes = {10, 11, 12, 13, 14, 15, 16, 17};
  const std::string name = fsxtest::TempFile(bytes);
  fsx::os::File f;
  EXPECT_FALSE(f.Open((name + ".missing").c_str()));
  ASSERT_TRUE(f.Open(name.c_str()));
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

TEST(Platform, FileReadsTheFileAsItIsAtEachRead) {
  const Bytes bytes = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::string name = fsxtest::TempFile(bytes);
  fsx::os::File f;
  ASSERT_TRUE(f.Open(name.c_str()));
  uint8_t b[8] = {};
  EXPECT_EQ(f.ReadAt(0, b, 2), 2u);
  // Shortened behind the reader's back: the next read and the size see it.
  std::filesystem::resize_file(name, 5);
  EXPECT_EQ(f.Size(), 5u);
  EXPECT_EQ(f.Read(b, 8), 3u);
  EXPECT_EQ(Bytes(b, b + 3), Bytes({3, 4, 5}));
  EXPECT_FALSE(f.Error());
  // Replaced under its name (renamed over; on Windows the open file is
  // moved away first): the open file is still the one read.
  const std::string other = fsxtest::TempFile({9, 9, 9, 9, 9, 9, 9, 9, 9});
  fsxtest::ReplaceFile(other, name);
  EXPECT_EQ(f.ReadAt(0, b, 8), 5u);
  EXPECT_EQ(Bytes(b, b + 5), Bytes({1, 2, 3, 4, 5}));
}

// A hook that cuts every read into pieces of 3 bytes.
size_t ThreeAtATime(uint64_t, size_t n) { return n < 3 ? n : 3; }

TEST(Platform, ReadsCutByTheHookAreMadeWhole) {
  Bytes bytes(100);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  fsx::os::File f;
  ASSERT_TRUE(f.Open(fsxtest::TempFile(bytes).c_str()));
  fsx::os::SetReadHook(&ThreeAtATime);
  Bytes got(100);
  const size_t n = f.ReadAt(0, got.data(), got.size());
  fsx::os::SetReadHook(nullptr);
  EXPECT_EQ(n, 100u);
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(f.Tell(), 100u);
}

TEST(Platform, OnlyRegularFilesOpen) {
  fsx::os::File f;
  const std::string file = fsxtest::TempFile({1});
  EXPECT_FALSE(f.Open(file.substr(0, file.rfind('/')).c_str()));  // a directory
  EXPECT_FALSE(f.Open(nullptr));
  EXPECT_FALSE(f.IsOpen());
#ifndef _WIN32
  EXPECT_FALSE(f.Open("/dev/zero"));
  // A FIFO without a writer: refused at once, never waited on.
  const std::string fifo = file + ".fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(f.Open(fifo.c_str()));
  ::unlink(fifo.c_str());
#endif
  EXPECT_TRUE(f.Open(file.c_str()));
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
