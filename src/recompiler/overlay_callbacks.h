// The program's side of the overlay interface: the one table every overlay library receives
// (g_overlay_callbacks), filled with noexcept entry points into the runtime, and the call of
// a loaded overlay function. An exception can never pass through an overlay frame (tcc writes
// no unwind tables): every member is noexcept, and the overlay's own onward dispatches leave
// the host stack bounded (see overlay_call).
#pragma once

#include <cstdint>

#include "runtime/overlay_abi.h"

namespace armv4t {

inline constexpr uint32_t kOverlayAbi = VELMORA_OVERLAY_ABI;

// Zero until self-heal fills it; constant afterwards.
extern GbaOverlayCallbacks g_overlay_callbacks;
void overlay_callbacks_fill(GbaOverlayCallbacks& table);

// 1 when runtime_should_yield says so, else 0: the table's should_yield member.
int overlay_should_yield() noexcept;

// Calls a loaded overlay function on the emulation thread. tcc makes no sibling calls, and a
// noexcept entry point cannot tail-call the runtime, so each guest branch that leaves one
// overlay function for another adds host frames until the chain returns. Once a chain has
// used kOverlayChainStackBudget bytes of host stack, the overlays' onward dispatches stop
// calling the next function: they leave R15 on its target and return, and every caller up
// the chain sees that the guest did not come back and returns too (as after a yield); the
// dispatch slice then goes on from R15 on a short stack.
inline constexpr uintptr_t kOverlayChainStackBudget = uintptr_t(1) << 15;
void overlay_call(void (*function)());
// overlay_call for a function healed from EWRAM or IWRAM, built from the bytes [begin, end):
// while it runs, an overlay's store into those bytes stops every overlay at its next
// instruction (overlay_should_yield answers 1 until the outermost RAM heal has returned).
void overlay_call_ram(void (*function)(), uint32_t begin, uint32_t end);
// Chains cut short that way since the process started.
uint64_t overlay_chain_unwinds();

}  // namespace armv4t
