// Sets the TZ time zone for a scope and puts the previous one back after it.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace fsxtest {

class ScopedTz {
 public:
  explicit ScopedTz(const char* tz) {
    const char* old = std::getenv("TZ");
    m_had = old != nullptr;
    if (old) m_old = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTz() {
    if (m_had)
      setenv("TZ", m_old.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ScopedTz(const ScopedTz&) = delete;
  ScopedTz& operator=(const ScopedTz&) = delete;

 private:
  bool m_had = false;
  std::string m_old;
};

}  // namespace fsxtest
