// Monotonic time in nanoseconds and an absolute-deadline sleep on the same clock, which the
// frame pacer uses in place of a high-resolution waitable timer.
#pragma once

#include <cstdint>

namespace platform {

int64_t steady_now_ns();
// Sleeps until the monotonic clock reaches deadline_ns (returns at once when it has).
// False when the sleep could not be armed; the caller then falls back to its own wait.
bool sleep_until_ns(int64_t deadline_ns);

}  // namespace platform
