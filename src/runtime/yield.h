// When generated code must return to the dispatch slice: stop requests, the first safe
// point after a new VBlank (or presenting in place instead), halt and the break address;
// of these only a stop request while cycles are diverted (a host-side call of a guest routine).
// Also the hang watchdog, which never yields but writes a one-time dump.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/cpu_state.h"

namespace velmora {

extern bool g_runtime_stop_requested;
// The break address (0: none). A plain word that generated code may read; C++ reads and
// writes it through runtime_stop_pc and runtime_set_stop_pc, as another thread (the debug
// server) may set it.
extern uint32_t g_runtime_stop_pc;
// A run limited to a number of frames ends right after the instruction during which the
// picture unit's frame counter reached this value (0: no such limit), so where it ends does
// not depend on how the guest's instructions were grouped into dispatch slices.
extern uint64_t g_runtime_stop_frame;

// Whatever can make runtime_should_yield answer yes, in one word: while it is clear, outside
// the BIOS (whose latch is kept at every instruction) the answer is known to be no, which is
// the whole test generated code makes inline. The guest thread keeps the switch, break,
// frame-limit and VBlank bits in step with their variables (runtime_attention_refresh, called
// where those change and where a run starts; a caller that sets one of those variables
// directly calls it too); the scheduler sets the VBlank bit when a VBlank starts and an I/O
// write that halts the CPU sets the halt bit, and the full check clears each once its cause
// has been acted on. Any thread may set the request bit, which asks the guest to give control
// back to its dispatch slice at the next yield point. The word starts with the switch bit
// set: the first check reads the settings.
enum RuntimeAttention : uint32_t {
  kRuntimeAttentionSwitches = 1u << 0,    // frozen, interpretation predicate, stop requested, watchdog
  kRuntimeAttentionBreak = 1u << 1,       // a break address is set
  kRuntimeAttentionFrameLimit = 1u << 2,  // the frame limit is reached
  kRuntimeAttentionRequest = 1u << 3,     // another thread asks for the slice to end
  kRuntimeAttentionHalt = 1u << 4,        // the CPU may be halted
  kRuntimeAttentionVblank = 1u << 5,      // a VBlank started that no check has acted on yet
  // A store reached the code of a RAM heal under way: overlays stop (the overlays' own yield
  // test answers it; the full check ignores it). Kept by the overlays' side, like the request
  // bit it survives a refresh.
  kRuntimeAttentionOverlayCode = 1u << 6,
  kRuntimeAttentionResume = 1u << 7,      // generated code gives control back (see below)
};
extern std::atomic<uint32_t> g_runtime_attention;

inline uint32_t runtime_stop_pc() {
  return std::atomic_ref<uint32_t>(g_runtime_stop_pc).load(std::memory_order_relaxed);
}
// Any thread.
void runtime_set_stop_pc(uint32_t pc);
void runtime_attention_request();
// The guest thread: recomputes every bit but the request, the overlay-code and the resume
// bits from the variables.
void runtime_attention_refresh();
// The next check answers yes once and puts `pc` in R15 (generated code sets R15 to its own
// next instruction just before it asks): the code that was running gives control back and
// the dispatcher goes on at `pc`. For an abandoned interrupt handler, whose CPU state is not
// where the interrupted generated function would go on.
void runtime_resume_through_dispatcher(uint32_t pc);

// The full check, for code in the BIOS or with an attention bit set.
bool runtime_should_yield_full();
// The scheduler's (runtime/scheduler.h): the lock-step switch and the VBlank count.
extern bool g_runtime_frozen;
extern uint64_t g_runtime_vblank_starts;
// The VBlank count at the last VBlank yield or present (or seen while the VBlank yield is off).
extern uint64_t g_runtime_last_vblank_seen;

// Asked before every generated instruction, with R15 just set to a constant: outside the
// BIOS the test folds to one load and one branch.
// Cost 3.0 host/guest insns on cpu_bench, the attention load included (tools/callgrind_native.sh, a -g build, by line).
inline bool runtime_should_yield() {
  if (g_cpu.R[15] >= 0x4000u && g_runtime_attention.load(std::memory_order_relaxed) == 0) return false;
  return runtime_should_yield_full();
}
void runtime_hang_dump(const char* reason);

// Times the present-in-place depth limit forced a yield.
uint64_t runtime_present_unwind_count();

// The clock the hang watchdog measures progress by, in nanoseconds; null restores the steady
// clock (tests step time by hand).
void runtime_set_watchdog_clock(int64_t (*now_ns)());

}  // namespace velmora
