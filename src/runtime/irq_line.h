// The interrupt line from the interrupt controller to the CPU. The controller drives it with
// IME AND (IE AND IF); the CPU reads it through a synchroniser, so an instruction boundary
// sees the line as it was kIrqLineDelay cycles before. The full charge keeps this record
// and asks it at every boundary: it is the one rule for when an interrupt is recognised, on
// every path that charges cycles (interpreter, bridge, generated code and overlays).
#pragma once

#include <cstdint>

#include "gba/io.h"

namespace velmora {

// Cycles from a change of the controller's output to the CPU seeing it.
inline constexpr uint32_t kIrqLineDelay = 3;

// Takes the controller's output as it stands at hardware time `now`. A request that goes
// away (IE or IF cleared) lowers the line at once: nothing is then requested, and the charges
// stop looking. Only IME cleared under a request reaches the CPU late.
void irq_line_observe(const gba::GbaIo& io, uint64_t now);

// Whether an instruction boundary at `now` sees the line high.
bool irq_line_seen(uint64_t now);

// Forgets the line's history (the clock was reset, a state was loaded): a request found
// at the next look counts its delay from then.
void irq_line_restart();

}  // namespace velmora
