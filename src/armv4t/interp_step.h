// Fetch, decode and execute the instruction at R15: the loop body of every caller that runs
// guest code on the interpreter alone (test harnesses, the benchmark).
#pragma once

#include <cstdint>

#include "armv4t/decode_cache.h"
#include "armv4t/interpreter.h"
#include "gba/cpu_bus.h"

namespace armv4t {

// Fetches by the CPU's `thumb` flag (halfword- or word-aligned), decodes through `cache`
// when given, and executes. Returns the armv4t_interp_execute result; `insn_out` (optional)
// receives the record that ran, so the caller can read a SWI's comment.
uint8_t armv4t_interp_step(InterpCpu& cpu, Bus& bus, DecodeCache* cache, uint32_t* cycles,
                           const DecodedInsn** insn_out = nullptr);

}  // namespace armv4t
