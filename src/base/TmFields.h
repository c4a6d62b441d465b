// Between the platform's struct tm and DateFields (full year, month 1..12).
#pragma once

#include <cstring>
#include <ctime>

#include "base/Platform.h"

namespace fsx::os {

inline void ToTm(const DateFields& f, struct tm* tm) {
  std::memset(tm, 0, sizeof *tm);
  tm->tm_year = f.year - 1900;
  tm->tm_mon = f.month - 1;
  tm->tm_mday = f.day;
  tm->tm_hour = f.hour;
  tm->tm_min = f.minute;
  tm->tm_sec = f.second;
}

inline void FromTm(const struct tm& tm, DateFields* out) {
  out->year = tm.tm_year + 1900;
  out->month = tm.tm_mon + 1;
  out->day = tm.tm_mday;
  out->hour = tm.tm_hour;
  out->minute = tm.tm_min;
  out->second = tm.tm_sec;
}

}  // namespace fsx::os
