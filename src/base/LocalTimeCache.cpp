#include "base/LocalTimeCache.h"

#include <algorithm>

namespace fsx {

namespace {

constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// Days from 1970-01-01 to the first of month (1..12) of year, proleptic
// Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int64_t month) {
  year -= month <= 2;
  const int64_t era = FloorDiv(year, 400);
  const int64_t yoe = year - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The fields as seconds from 1970 with no offset, normalised as the C
// library normalises them: months past 12 or below 1 move the year, days,
// hours, minutes and seconds out of their range count on linearly.
int64_t FieldSeconds(const os::DateFields& f) {
  const int64_t month0 = int64_t{f.month} - 1;
  const int64_t years = FloorDiv(month0, 12);
  const int64_t days = DaysFromCivil(int64_t{f.year} + years, month0 - years * 12 + 1) + f.day - 1;
  return days * kDay + int64_t{f.hour} * kHour + int64_t{f.minute} * 60 + f.second;
}

os::DateFields FieldsOf(int64_t s) {
  const int64_t days = FloorDiv(s, kDay);
  const int64_t rest = s - days * kDay;
  const int64_t z = days + 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  os::DateFields f;
  f.year = static_cast<int>(yoe + era * 400 + (month <= 2));
  f.month = static_cast<int>(month);
  f.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  f.hour = static_cast<int>(rest / kHour);
  f.minute = static_cast<int>(rest % kHour / 60);
  f.second = static_cast<int>(rest % 60);
  return f;
}

bool SameFields(const os::DateFields& a, const os::DateFields& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second;
}

}  // namespace

bool LocalTimeCache::Learn(int64_t t, bool utc, Span* out) {
  const int64_t from = FloorDiv(t, kHour) * kHour, to = from + kHour - 1;
  os::DateFields a, b;
  bool dstA = false, dstB = false;
  const bool read = utc ? os::UtcTime(from, &a) && os::UtcTime(to, &b)
                        : os::LocalTime(from, &a, &dstA) && os::LocalTime(to, &b, &dstB);
  if (!read || dstA != dstB) return false;
  const int64_t offset = FieldSeconds(a) - from;
  // The same offset at both ends, and fields the arithmetic gives (not a
  // leap second's 60).
  if (FieldSeconds(b) - to != offset || !SameFields(FieldsOf(from + offset), a) ||
      !SameFields(FieldsOf(to + offset), b))
    return false;
  out->from = from;
  out->to = to;
  out->offset = offset;
  out->dst = dstA;
  return true;
}

const LocalTimeCache::Span* LocalTimeCache::LocalSpan(int64_t t) const {
  for (const Span& s : m_local)
    if (s.Holds(t)) return &s;
  return nullptr;
}

void LocalTimeCache::Keep(const Span& s) {
  for (Span& k : m_local) {
    if (k.to < k.from || k.offset != s.offset || k.dst != s.dst) continue;
    if (k.to + 1 == s.from) {
      k.to = s.to;
      return;
    }
    if (s.to + 1 == k.from) {
      k.from = s.from;
      return;
    }
  }
  m_local[m_next] = s;
  m_next = (m_next + 1) % 2;
}

bool LocalTimeCache::Convert(int64_t t, os::DateFields* out) {
  // Frames handed out one after another mostly ask for the same second.
  if (!m_valid || t != m_seconds) {
    m_seconds = t;
    m_valid = true;
    const Span* s = LocalSpan(t);
    Span learnt;
    if (!s && Learn(t, false, &learnt)) {
      Keep(learnt);
      s = LocalSpan(t);
    }
    if (s) {
      m_fields = FieldsOf(t + s->offset);
      m_ok = true;
    } else {
      m_ok = os::LocalTime(t, &m_fields);
    }
  }
  if (m_ok) *out = m_fields;
  return m_ok;
}

bool LocalTimeCache::MakeTime(const os::DateFields& f, int dst, int64_t* out) {
  // The C library solves for the seconds clamped to 0..59 and adds the rest
  // afterwards (a minute may have a leap second).
  os::DateFields clamped = f;
  clamped.second = std::clamp(f.second, 0, 59);
  const int64_t local = FieldSeconds(clamped);
  for (const Span& s : m_local) {
    if (dst >= 0 && s.dst != (dst > 0)) continue;
    if (s.Holds(local - s.offset)) {
      *out = local - s.offset + (f.second - clamped.second);
      return true;
    }
  }
  int64_t t = 0;
  if (!os::MakeTime(f, dst, &t)) return false;
  Span learnt;
  if (!LocalSpan(t) && Learn(t, false, &learnt)) Keep(learnt);
  *out = t;
  return true;
}

bool LocalTimeCache::UtcTime(int64_t t, os::DateFields* out) {
  if (!m_utc.Holds(t)) {
    Span learnt;
    if (!Learn(t, true, &learnt)) return os::UtcTime(t, out);
    m_utc = learnt;
  }
  *out = FieldsOf(t + m_utc.offset);
  return true;
}

void LocalTimeCache::Forget() {
  m_local[0] = m_local[1] = m_utc = Span{};
  m_next = 0;
  m_valid = false;
}

}  // namespace fsx
