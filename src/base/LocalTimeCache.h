// Calendar conversions of one demuxer (local date fields and seconds since
// 1970, both ways, and UTC fields), asking the C library about once per hour
// of stream time instead of once per second.
//
// The C library serialises its conversions with a process-wide lock, and
// with TZ unset glibc's mktime looks at the time-zone file again under that
// lock on every call, so handles on many threads that converted a second of
// stream time each would queue on each other. This cache learns, for the
// hour of UTC time a conversion falls in, the offset between local and UTC
// fields: the C library's local fields of the hour's first and last second
// differ from UTC fields by the same offset (and tell the same daylight
// saving state), and the offset does not change twice within an hour (in
// the time-zone database changes lie days apart), so it holds for the whole
// hour, and every conversion inside it is arithmetic on that offset, with
// the C library's answer. Adjacent hours of one offset join into one span.
//
// An hour in which the offset changes is left to the C library for every
// conversion in it: a local time that a change skips or shows twice, and a
// leap second of a time zone that counts them, get the C library's own
// answer. (A local time shown twice is answered as it falls in the span of
// the last conversions, as the C library answers it from its previous call.)
//
// A standard-time reading (dst 0) that falls in summer time is asked of the
// C library each time: it reads it from the offset of a neighbouring week.
#pragma once

#include <cstdint>

#include "base/Platform.h"

namespace fsx {

class LocalTimeCache {
 public:
  // As os::LocalTime; *out is left as it is on failure.
  bool Convert(int64_t t, os::DateFields* out);
  // As os::MakeTime.
  bool MakeTime(const os::DateFields& f, int dst, int64_t* out);
  // As os::UtcTime.
  bool UtcTime(int64_t t, os::DateFields* out);
  // The next conversions ask the C library again (the time zone may have
  // changed).
  void Forget();

 private:
  // Seconds [from, to] whose fields are those of t + offset.
  struct Span {
    int64_t from = 0, to = -1;  // empty while to < from
    int64_t offset = 0;
    bool dst = false;
    bool Holds(int64_t t) const { return from <= t && t <= to; }
  };
  static bool Learn(int64_t t, bool utc, Span* out);
  const Span* LocalSpan(int64_t t) const;
  void Keep(const Span& s);

  Span m_local[2];      // the last two of local time (stream time and a clock may run in different hours)
  unsigned m_next = 0;  // the one Keep replaces
  Span m_utc;
  // The last answer of Convert.
  int64_t m_seconds = 0;
  os::DateFields m_fields;
  bool m_valid = false;
  bool m_ok = false;
};

}  // namespace fsx
