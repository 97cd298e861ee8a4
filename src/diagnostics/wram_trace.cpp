/*
 * Finds guest memory changes by diffing live bytes against shadow copies.
 * wram_trace_start_from_env opens the file, sets the window and registers the blocks that overlap
 * it; wram_trace_frame then compares, prints and updates the shadows. Memory is sampled only at
 * that call, so a byte that changes and changes back between two calls leaves no line.
 */
#include "diagnostics/wram_trace.h"

#include <cstring>

#include "common/env.h"
#include "diagnostics/exit_reports.h"
#include "gba/bus.h"

namespace velmora {

void wram_trace_begin(WramTrace& t, uint32_t base, const uint8_t* live, size_t length) {
  if (!live || length == 0) return;
  // The end is computed in 64 bits so it cannot wrap past the top of the address space. For
  // 0x40000 bytes at 0x02000000, lo = 0x0203FFFF registers the block and lo = 0x02040000 does not.
  if (!(base <= t.hi && uint64_t(t.lo) < uint64_t(base) + length)) return;
  WramTraceRegion r;
  r.base = base;
  // Only the pointer is kept, so the memory must outlive the trace.
  r.live = live;
  r.length = length;
  r.shadow.assign(length, 0);
  t.regions.push_back(std::move(r));
}

namespace {

// Walks one stretch byte by byte; the caller has already seen that it differs.
void trace_stretch(WramTrace& t, WramTraceRegion& r, size_t begin, size_t end) {
  for (size_t i = begin; i < end; ++i) {
    const uint8_t now = r.live[i];
    const uint8_t was = r.shadow[i];
    if (now == was) continue;
    const uint64_t address = uint64_t(r.base) + i;
    if (t.primed && address >= t.lo && address <= t.hi)
      std::fprintf(t.file.get(), "{\"f\":%llu,\"adr\":\"0x%08x\",\"old\":\"0x%02x\",\"val\":\"0x%02x\"}\n",
                   static_cast<unsigned long long>(t.frame), unsigned(address), unsigned(was), unsigned(now));
    // Updated outside the window and before priming too; otherwise the same stretch would differ
    // again every frame.
    r.shadow[i] = now;
  }
}

}  // namespace

void wram_trace_frame(WramTrace& t) {
  if (!t.file) return;
  // Most of a block is unchanged from one frame to the next: memcmp over 64-byte stretches
  // finds the few that moved, and only those are walked byte by byte.
  constexpr size_t kStretch = 64;
  for (WramTraceRegion& r : t.regions) {
    for (size_t at = 0; at < r.length; at += kStretch) {
      const size_t end = at + kStretch < r.length ? at + kStretch : r.length;
      if (std::memcmp(r.live + at, r.shadow.data() + at, end - at) != 0) trace_stretch(t, r, at, end);
    }
  }
  // Set after the last region, so the whole first pass, frame 0, stays silent and the earliest
  // lines carry f = 1.
  t.primed = true;
  ++t.frame;
  std::fflush(t.file.get());
}

namespace {

uint32_t window_bound(const char* name, uint32_t fallback) {
  const auto value = common::env_get(name);
  if (!value || value->empty()) return fallback;
  const auto number = common::parse_u64_base0(*value);
  if (number && *number <= 0xFFFFFFFFull) return uint32_t(*number);
  std::fprintf(stderr, "[velmora:runtime] ignoring invalid %s='%s' (expected a 32-bit address)\n", name,
               value->c_str());
  return fallback;
}

}  // namespace

bool wram_trace_start_from_env(WramTrace& t, gba::GbaBus& bus) {
  const auto value = common::env_get("VELMORA_WRAM_TRACE");
  if (!value) return false;
  const std::string path = value->empty() ? std::string(kWramTraceDefaultFile) : *value;
  // Closes any file from an earlier start and drops its regions, so a failed open leaves the trace
  // off.
  t = WramTrace{};
  t.file.reset(diag_open_report_stream(path));
  if (!t.file) {
    std::fprintf(stderr, "[velmora:runtime] could not open WRAM trace %s; the trace is off\n", path.c_str());
    return false;
  }
  // The bounds must be set before registration, because wram_trace_begin tests blocks against
  // them.
  t.lo = window_bound("VELMORA_WRAM_TRACE_LO", 0);
  t.hi = window_bound("VELMORA_WRAM_TRACE_HI", 0xFFFFFFFFu);
  wram_trace_begin(t, 0x02000000u, bus.ewram, sizeof bus.ewram);
  wram_trace_begin(t, 0x03000000u, bus.iwram, sizeof bus.iwram);
  wram_trace_begin(t, 0x04000000u, bus.io.regs, sizeof bus.io.regs);
  wram_trace_begin(t, 0x05000000u, bus.palette, sizeof bus.palette);
  wram_trace_begin(t, 0x06000000u, bus.vram, sizeof bus.vram);
  wram_trace_begin(t, 0x07000000u, bus.oam, sizeof bus.oam);
  return true;
}

}  // namespace velmora
