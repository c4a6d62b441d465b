// The demuxers' calendar cache answers every conversion as the C library
// does: local fields of seconds, seconds of local fields (daylight saving
// left to the platform, or standard time), UTC fields, under several time
// zones, walked second by second across their changes (summer time, zones
// that moved their offset, a skipped day, half-hour and 45-minute offsets,
// leap seconds) and at random dates, with the out-of-range fields packed
// date-times can hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "base/LocalTimeCache.h"
#include "base/Platform.h"
#include "support/ScopedTz.h"
#include "win32/WindowsSkip.h"

namespace {

using fsx::LocalTimeCache;
using fsx::os::DateFields;
namespace chr = std::chrono;

bool Same(const DateFields& a, const DateFields& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second;
}

std::string Show(const DateFields& f) {
  char s[64];
  std::snprintf(s, sizeof s, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute, f.second);
  return s;
}

// The fields as seconds with no offset, out-of-range values carried over
// (the standard library's calendar, independent of the cache's arithmetic).
int64_t Linear(const DateFields& f) {
  const chr::year_month ym = chr::year{f.year} / chr::January + chr::months{f.month - 1};
  const chr::sys_days first = chr::year_month_day{ym / 1};
  return (first.time_since_epoch().count() + f.day - 1) * int64_t{86400} + int64_t{f.hour} * 3600 +
         int64_t{f.minute} * 60 + f.second;
}

DateFields Normal(const DateFields& f) {
  const int64_t s = Linear(f);
  const chr::sys_seconds tp{chr::seconds{s}};
  const chr::sys_days day = chr::floor<chr::days>(tp);
  const chr::year_month_day ymd{day};
  const chr::hh_mm_ss<chr::seconds> hms{tp - day};
  DateFields n;
  n.year = static_cast<int>(ymd.year());
  n.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  n.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  n.hour = static_cast<int>(hms.hours().count());
  n.minute = static_cast<int>(hms.minutes().count());
  n.second = static_cast<int>(hms.seconds().count());
  return n;
}

// The C library's local offset at t (local fields minus UTC, in seconds).
bool Offset(int64_t t, int64_t* out) {
  DateFields local, utc;
  if (!fsx::os::LocalTime(t, &local) || !fsx::os::UtcTime(t, &utc)) return false;
  *out = Linear(local) - Linear(utc);
  return true;
}

// The seconds at which the zone's offset changes in [from, to): probed every
// six hours, then halved down to the second.
std::vector<int64_t> Changes(int64_t from, int64_t to) {
  std::vector<int64_t> changes;
  int64_t before = 0;
  if (!Offset(from, &before)) return changes;
  for (int64_t t = from + 6 * 3600; t < to; t += 6 * 3600) {
    int64_t now = 0;
    if (!Offset(t, &now)) break;
    if (now != before) {
      int64_t lo = t - 6 * 3600, hi = t;  // offset(lo) == before, offset(hi) differs
      while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        int64_t o = 0;
        Offset(mid, &o);
        (o == before ? lo : hi) = mid;
      }
      changes.push_back(hi);
      before = now;
    }
  }
  return changes;
}

// Out-of-range variants of valid fields, as packed date-times give them
// (seconds, minutes up to 63, hours up to 31, day 0, months 0 and 13-15,
// and the -1 of index dates).
DateFields Variant(DateFields f, unsigned k) {
  switch (k % 10) {
    case 0: f.second = 60 + static_cast<int>(k / 10 % 4); break;
    case 1: f.minute = 60 + static_cast<int>(k / 10 % 4); break;
    case 2: f.hour = 24 + static_cast<int>(k / 10 % 8); break;
    case 3: f.day = 0; break;
    case 4: f.month = (k / 10) % 2 ? 0 : 13 + static_cast<int>(k / 20 % 3); break;
    case 5: f.second = -1; break;
    case 6:
      f.minute = -1;
      f.hour = -1;
      break;
    case 7: f.day = 31; break;
    default: break;  // the fields as they are
  }
  return f;
}

class Checker {
 public:
  // Local fields, both readings back to seconds and UTC fields of t, and of
  // variant k of its fields (every variant when `every`).
  void At(int64_t t, unsigned k, bool every = false) {
    DateFields want, got;
    const bool ok = fsx::os::LocalTime(t, &want);
    ASSERT_EQ(m_cache.Convert(t, &got), ok) << t;
    if (!ok) return;
    ASSERT_TRUE(Same(got, want)) << t << ": " << Show(got) << " for " << Show(want);
    DateFields utcWant, utcGot;
    ASSERT_EQ(m_cache.UtcTime(t, &utcGot), fsx::os::UtcTime(t, &utcWant)) << t;
    ASSERT_TRUE(Same(utcGot, utcWant)) << t;
    Back(want, -1);
    Back(want, 0);
    for (unsigned v = every ? 0 : k; v < (every ? 40 : k + 1); ++v) {
      Back(Variant(want, v), -1);
      Back(Variant(want, v), 0);
    }
  }

 private:
  // Seconds of local fields: the C library's answer. Where it has more than
  // one (a local time shown twice, or skipped), its answer depends on its
  // previous call: any of them, where both show the same fields. (Seconds
  // out of 0..59 are added to the answer for the fields with the seconds
  // clamped, a minute may hold a leap second.)
  void Back(const DateFields& f, int dst) {
    int64_t want = 0, got = 0;
    const bool ok = fsx::os::MakeTime(f, dst, &want);
    ASSERT_EQ(m_cache.MakeTime(f, dst, &got), ok) << Show(f) << " dst " << dst;
    if (!ok || got == want) return;
    DateFields clamped = f;
    clamped.second = std::clamp(f.second, 0, 59);
    const int64_t extra = f.second - clamped.second;
    DateFields atWant, atGot;
    ASSERT_TRUE(fsx::os::LocalTime(want - extra, &atWant) && fsx::os::LocalTime(got - extra, &atGot));
    const DateFields asked = Normal(clamped);
    const bool shownTwice = Same(atWant, asked) && Same(atGot, asked);
    const bool skipped = !Same(atWant, asked) && !Same(atGot, asked) && std::llabs(got - want) <= 24 * 3600;
    ASSERT_TRUE(shownTwice || skipped) << Show(f) << " dst " << dst << ": " << got << " (" << Show(atGot)
                                       << "), the C library " << want << " (" << Show(atWant) << ")";
  }

  LocalTimeCache m_cache;
};

struct Zone {
  const char* tz;
  bool posixOnly;  // a zone file or POSIX rules: the Windows C runtime reads only an offset from TZ
};

void PrintTo(const Zone& z, std::ostream* os) { *os << z.tz; }

class CalendarCache : public testing::TestWithParam<Zone> {};

TEST_P(CalendarCache, AnswersAsTheCLibrary) {
  if (GetParam().posixOnly) FSX_SKIP_ON_WINDOWS("zone files and POSIX TZ rules");
  fsxtest::ScopedTz zone(GetParam().tz);
  // Second by second across every change of a few years, in both
  // directions, on one cache, as a stream's clock runs.
  for (int year : {1945, 1975, 1986, 2011, 2024, 2037, 2050}) {
    const int64_t from = Linear({year, 1, 1, 0, 0, 0}) - 86400, to = Linear({year + 1, 1, 1, 0, 0, 0}) + 86400;
    for (int64_t change : Changes(from, to)) {
      SCOPED_TRACE("change at " + std::to_string(change));
      Checker forward, backward;
      for (int64_t d = -7200; d <= 7200; d += std::llabs(d) <= 8 ? 1 : 17) {
        const bool near = std::llabs(d) <= 8;
        forward.At(change + d, static_cast<unsigned>(d + 7200), near);
        backward.At(change - d, static_cast<unsigned>(d + 7200), near);
        if (testing::Test::HasFatalFailure()) return;
      }
    }
  }
  // Runs of seconds at random dates from 1902 to 2100, one cache.
  std::mt19937_64 rng(20240309);
  Checker random;
  for (int i = 0; i < 400; ++i) {
    const int64_t start = static_cast<int64_t>(rng() % 6228000000ull) - 2145916800;
    for (int64_t s = 0; s < 7200; s += 601) {
      random.At(start + s, static_cast<unsigned>(i * 13 + s));
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Zones, CalendarCache,
                         testing::Values(Zone{"UTC0", false}, Zone{"EST5EDT", false},
                                         Zone{"CET-1CEST,M3.5.0,M10.5.0/3", true}, Zone{"Europe/Berlin", true},
                                         Zone{"America/New_York", true}, Zone{"Australia/Lord_Howe", true},
                                         Zone{"Asia/Kathmandu", true}, Zone{"Pacific/Apia", true},
                                         Zone{"America/Sao_Paulo", true}, Zone{"Europe/Dublin", true},
                                         Zone{"right/Europe/London", true}));

// With TZ unset the C library reads the system's zone (and glibc's mktime
// looks at its file at every call): the same answers.
TEST(CalendarCache, AnswersAsTheCLibraryWithTzUnset) {
  fsxtest::ScopedTz keep("UTC0");  // restores TZ afterwards
  unsetenv("TZ");
  tzset();
  Checker c;
  for (int64_t t = 1700000000; t < 1700000000 + 3 * 86400; t += 97) {
    c.At(t, static_cast<unsigned>(t));
    if (testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
