/*
 * Reads the monotonic clock as one nanosecond count and sleeps until a point on it.
 */
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace platform {

int64_t steady_now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool sleep_until_ns(int64_t deadline_ns) {
  timespec ts{};
  ts.tv_sec = time_t(deadline_ns / 1000000000);
  ts.tv_nsec = long(deadline_ns % 1000000000);
  for (;;) {
    // The deadline is absolute, so repeating the call after a signal does not lengthen the wait.
    const int rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
    if (rc == 0) return true;
    if (rc != EINTR) return false;
  }
}

}  // namespace platform
