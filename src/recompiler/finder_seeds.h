// Extra seed sources of the function finder: prologues inside code copies, code pointers
// loaded from literal pools, and tables of code pointers. Each only proposes seeds (strict,
// so a wrong guess that runs into an excluded range is discarded); finder_run scans them.
#pragma once

#include <cstdint>

#include "recompiler/finder.h"

namespace armv4t {

// Appends to ctx.seeds a strict seed for every plausible prologue inside a code copy that
// holds a seed of the same instruction set.
void finder_scan_copy_prologues(EmitContext& ctx);

// A word a PC-relative load read from the image: a plausible code pointer becomes a pending
// seed (when literal_pointer_seeds is on).
void finder_note_literal_pointer(EmitContext& ctx, uint32_t value);

// A word a PC-relative load read from the image, taken as the address of a possible table of
// code pointers (when pointer_code_low < pointer_code_high): its entries become pending seeds.
void finder_scan_pointer_table(EmitContext& ctx, uint32_t address);

}  // namespace armv4t
