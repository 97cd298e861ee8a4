/*
 * Converts the system clock to local calendar fields, leaving the defaults in place on failure.
 */
#include "platform/local_time.h"

#include <ctime>

namespace platform {

LocalTime local_time_now() {
  LocalTime out;
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (now == std::time_t(-1) || ::localtime_r(&now, &tm) == nullptr) return out;
  // tm counts years from 1900 and months from 0, so 125 and 0 become 2025 and 1.
  out.year = tm.tm_year + 1900;
  out.month = tm.tm_mon + 1;
  out.day = tm.tm_mday;
  out.weekday = tm.tm_wday;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  out.valid = true;
  return out;
}

}  // namespace platform
