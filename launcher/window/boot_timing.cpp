// Boot-timing markers on the monotonic clock (see boot_timing.h).
#include "launcher/window/boot_timing.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "common/env.h"
#include "platform/clock.h"

namespace {

// Prints the time between calls of boot_mark on standard error. The first call reads the
// environment and settles whether markers are on; later calls reuse that decision and return at
// once when it is off.
enum class Timing { kUndecided, kOff, kOn };

Timing g_timing = Timing::kUndecided;
int64_t g_first_ns = 0;
int64_t g_last_ns = 0;

Timing decide() {
  // The older name decides whenever it holds a value, "0" included.
  const bool older_set = !common::env_get("PSX_LAUNCHER_BOOT_TIMING").value_or("").empty();
  const bool on = common::env_on(older_set ? "PSX_LAUNCHER_BOOT_TIMING" : "ZPH_BOOT_TIMING");
  return on ? Timing::kOn : Timing::kOff;
}

}  // namespace

void boot_mark(const char* label) {
  if (g_timing == Timing::kUndecided) {
    g_timing = decide();
    // Both clocks start here, so the first marker shows close to 0.0 ms in both columns.
    if (g_timing == Timing::kOn) g_first_ns = g_last_ns = platform::steady_now_ns();
  }
  if (g_timing != Timing::kOn) return;
  const int64_t now = platform::steady_now_ns();
  std::fprintf(stderr, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n",
               double(now - g_last_ns) / 1e6, double(now - g_first_ns) / 1e6,
               (label && *label) ? label : "?");
  std::fflush(stderr);
  // Since now was read before printing, the time spent writing and flushing counts towards the
  // next marker.
  g_last_ns = now;
}
