// The write trace: once per frame, the console's memories are compared with a shadow copy
// and every byte that changed inside the watched address window is written as one JSON line
// {"f":N,"adr":"0x........","old":"0x..","val":"0x.."}. The first comparison only fills the
// shadows. Meant to be narrowed with VELMORA_WRAM_TRACE_LO and _HI: every registered block is
// walked whole each frame. Never allocates after registration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace gba {
class GbaBus;
}

namespace velmora {

struct WramTraceRegion {
  uint32_t base = 0;
  const uint8_t* live = nullptr;
  size_t length = 0;
  std::vector<uint8_t> shadow;  // length bytes, zero at registration
};

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

struct WramTrace {
  std::unique_ptr<std::FILE, FileCloser> file;  // none: the trace is off
  uint32_t lo = 0;
  uint32_t hi = 0xFFFFFFFFu;  // inclusive
  std::vector<WramTraceRegion> regions;
  bool primed = false;
  uint64_t frame = 0;  // comparisons done
};

inline constexpr char kWramTraceDefaultFile[] = "velmora_trace.jsonl";

// Registers a block when it overlaps the window (base <= hi and lo < base + length).
void wram_trace_begin(WramTrace& t, uint32_t base, const uint8_t* live, size_t length);
// Compares every registered block with its shadow, writes the lines, flushes the file.
void wram_trace_frame(WramTrace& t);

// The session's set-up: with VELMORA_WRAM_TRACE set, opens the file it names (the default
// name when empty), reads the window from VELMORA_WRAM_TRACE_LO and _HI (base 0) and offers
// the six memories of the console in address order. A file that cannot be opened gives one
// line and leaves the trace off. True when the trace is on.
bool wram_trace_start_from_env(WramTrace& t, gba::GbaBus& bus);

}  // namespace velmora
