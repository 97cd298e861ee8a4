// The host's local calendar time.
#pragma once

namespace platform {

struct LocalTime {
  int year = 1970;
  int month = 1;    // 1-12
  int day = 1;      // 1-31
  int weekday = 4;  // 0 = Sunday
  int hour = 0;
  int minute = 0;
  int second = 0;   // 0-60 (a leap second shows as 60)
  bool valid = false;  // false when the host could not convert the time
};

// Current local date and time; an invalid result holds 1970-01-01 00:00:00.
LocalTime local_time_now();

}  // namespace platform
