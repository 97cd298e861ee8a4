// Running guest code that has no generated function on the reference interpreter, against
// the live guest state g_cpu and the live console, until it returns to where native code
// expects it. Every guest instruction of a build with empty dispatch tables runs here, so
// the loop honours the same yield points as generated code and leaves g_cpu consistent
// (R15 at the next instruction) whenever it gives control back.
#pragma once

#include <cstdint>

#include "armv4t/interpreter.h"
#include "runtime/cpu_state.h"

namespace armv4t {

// The default instruction budget of a run: exceeding it without a caller budget is fatal.
inline constexpr uint64_t kBridgeDefaultBudget = 200000000;

// Copies between the state of record and the interpreter's register file. The CPSR is
// split into N Z C V I F T and the mode; bits outside those are not kept.
void bridge_cpu_to_interpreter(const velmora::GuestCpuState& in, InterpCpu& out);
void bridge_cpu_from_interpreter(const InterpCpu& in, velmora::GuestCpuState& out);

// Why a bridged run gave control back.
enum class BridgeStop : uint8_t {
  kStopAddress,     // reached the stop address
  kNativeEntry,     // reached an address with a generated function
  kHandlerReturn,   // the interrupt or SWI handler it was started in returned
  kHandlerLimit,    // the interrupt handler it runs in reached its abandon limit
  kYield,           // a yield point said so (stop request, VBlank, halt, break address)
  kHook,            // a function-entry hook took over
  kEmptyRam,        // the target was zero-filled RAM: treated as an empty subroutine
  kBudget,          // the caller's budget ran out
};

struct BridgeOutcome {
  BridgeStop stop;
  uint64_t instructions;  // instructions executed by this run (nested runs not included)
};

// What a run asks of and tells the miss registry, which sits above the interpreter with the
// recompiler: whether self-heal is running and a healed function waits at an address (a run
// stops there), the once-per-PC flag of a top-level run's notice, the count of bridged
// instructions, whether a top-level run may go on in place where the dispatcher's next miss
// would start it again (the miss path is the registry's own and nothing heals), and the
// records of such a re-entry in one call: the old run's bridged count, the new run's miss and
// its top-level notice (true the first time for that PC), in the order leaving and
// re-entering make them. Until a set is installed nothing is healed, noted, counted or
// re-entered.
struct BridgeMissHooks {
  bool (*has_healed)(uint32_t pc, bool thumb);
  bool (*note_top_level)(uint32_t pc, bool thumb);
  void (*add_bridged)(uint64_t instructions);
  bool (*healing)();
  bool (*may_reenter)();
  bool (*reentered)(uint32_t pc, bool thumb, uint64_t bridged, bool again);
};
void bridge_set_miss_hooks(const BridgeMissHooks& hooks);

// The run itself, with the reason it ended. Without a caller budget (0) a run longer than
// `fatal_budget` instructions is fatal, except inside an interrupt handler: there every
// instruction is a step of the handler's abandon limit (runtime_irq_handler_room), and the
// run gives control back when the handler has no step left.
BridgeOutcome bridge_run(uint32_t pc, bool thumb, uint32_t stop_pc, uint64_t budget,
                         uint64_t fatal_budget = kBridgeDefaultBudget);

// The runtime's entry: stop_pc 0 lets the bridge choose (top of the call-return stack, else
// LR); budget 0 means kBridgeDefaultBudget with a fatal stop. 1 when the run ended normally
// (stop, yield, hook, empty RAM, handler return), 0 when a caller-given budget ran out.
int runtime_interpreter_bridge(uint32_t pc, bool thumb, uint32_t stop_pc, uint64_t budget);

// Shared fatal path of the toolkit: the message is already printed; dumps the last 96
// runtime trace events and aborts.
[[noreturn]] void bridge_fatal();

}  // namespace armv4t
