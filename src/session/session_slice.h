// One dispatch slice: let the guest CPU run until control comes back to the session. A
// halted CPU is advanced from hardware event to hardware event, at most one frame's worth.
#pragma once

#include <cstdint>

#include "session/session_counters.h"

namespace gba {
class GbaBus;
struct GbaPpu;
}  // namespace gba

namespace velmora {

inline constexpr uint32_t kSliceHaltBudget = 280896;  // one frame of cycles

struct SliceContext {
  gba::GbaBus* bus = nullptr;
  gba::GbaPpu* ppu = nullptr;
  SessionCounters* counters = nullptr;
};

// Runs one slice; always true (the loop also treats false as the end of the run).
bool session_run_slice(SliceContext& ctx);

// Reads an I/O register the way the guest would see it (DISPSTAT and VCOUNT composed).
uint16_t session_read_io16(gba::GbaBus& bus, uint32_t offset);

}  // namespace velmora
