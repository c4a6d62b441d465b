// The last conversion of seconds to local date fields, kept. The C
// library takes a process-wide lock for every such conversion, so handles
// on many threads that each converted the same second for frame after
// frame would wait on each other; with the cache a demuxer asks once per
// second of stream time.
#pragma once

#include <cstdint>

#include "base/Platform.h"

namespace fsx {

class LocalTimeCache {
 public:
  // As os::LocalTime; *out is left as it is on failure.
  bool Convert(int64_t t, os::DateFields* out) {
    if (!m_valid || t != m_seconds) {
      m_ok = os::LocalTime(t, &m_fields);
      m_seconds = t;
      m_valid = true;
    }
    if (m_ok) *out = m_fields;
    return m_ok;
  }
  // The next conversion asks the C library again (the time zone may have
  // changed).
  void Forget() { m_valid = false; }

 private:
  int64_t m_seconds = 0;
  os::DateFields m_fields;
  bool m_valid = false;
  bool m_ok = false;
};

}  // namespace fsx
