// Value tracking inside one finder scan and jump-table discovery: what is known of each
// register (constant, alias of a frame register, bound, scaled index, table pointer), words
// stored to the stack, and the watch that connects a table load to the transfer that uses it.
// The analysis is linear: instructions in address order, no path merging, a fact forgotten as
// soon as an instruction could have changed it.
#pragma once

#include <cstdint>

#include "armv4t/decoder.h"
#include "recompiler/finder.h"

namespace armv4t {

// Clears every fact at the start of a scan; a bound recorded for the start address applies.
void finder_values_reset(EmitContext& ctx, uint32_t start);

// The whole per-instruction pass, in order: the computed target of an instruction that
// writes PC (noted as a target), the jump-table watch, arming, compare bounds, stores and
// block transfers, and the destination update.
void finder_track_instruction(EmitContext& ctx, const DecodedInsn& insn);

// Examines one candidate table of `count` entries (0: unbounded, at most 1,024) read at base.
void finder_discover_jump_tables(EmitContext& ctx, uint32_t base, uint32_t stride, uint32_t site, bool is_bx,
                                 uint32_t count);

// Offset from the base register of the word an LDM or STM transfers for register n; false
// when n is not transferred or the base is r15.
bool finder_stack_offsets(const DecodedInsn& insn, uint32_t n, bool after_writeback, int32_t* offset);

// The process-wide switches, read from the environment once.
bool finder_env_no_jump_tables();
bool finder_env_jump_table_report();

}  // namespace armv4t
