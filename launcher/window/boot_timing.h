// Boot-timing markers: with PSX_LAUNCHER_BOOT_TIMING (when set and not empty) or else
// ZPH_BOOT_TIMING set to a value that does not begin with "0", every marker prints
// "[boot-timing] +<ms since the last> ms  total <ms since the first> ms  <label>" on
// standard error. The decision and the clock are kept for the process.
#pragma once

void boot_mark(const char* label);
