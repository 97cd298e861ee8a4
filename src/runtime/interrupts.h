// Interrupt entry through the BIOS vector, software interrupts, exception return, and the
// in-memory IRQ and SWI logs with their CSV files.
#pragma once

#include <cstdint>

namespace velmora {

// Handlers run by runtime_irq's loop, one host frame level each.
extern uint32_t g_runtime_irq_depth;
extern uint32_t g_runtime_irq_returned_depth;
// Interrupts taken in place inside the innermost of those handlers and not returned from
// yet: the interpreter runs them in its own loop, so nesting costs no host stack.
extern uint32_t g_runtime_irq_inline_depth;
// Set by the interpreter just before it charges an instruction through runtime_tick (which
// clears it): the caller goes on from whatever g_cpu then holds, so an interrupt taken
// inside a handler can be entered in place.
extern bool g_runtime_tick_resumes_from_cpu;
extern uint64_t g_runtime_irq_entries;
extern uint64_t g_runtime_irq_max_depth;

// High-level BIOS call handler: non-zero result means the call was served.
using RuntimeSwiHook = int (*)(uint8_t number);
extern RuntimeSwiHook g_runtime_swi_hook;

inline constexpr uint32_t kIrqVector = 0x18;
inline constexpr uint32_t kSwiVector = 0x08;
// An exception entry's cycles: the fetches that refill the pipeline at the vector (two
// sequential and one non-sequential, as for a branch).
inline constexpr uint32_t kExceptionEntryCycles = 3;

// Steps a handler run by runtime_irq's loop may take before it is abandoned. A step is one
// instruction wherever one can be counted (a forced step, a bridged instruction, a healed
// one), a generated dispatch that counted none, or a halted wait of up to a frame.
inline constexpr uint32_t kIrqHandlerStepLimit = 4000000;
// Handler levels runtime_irq runs on the host stack (generated code taking nested
// interrupts). At this depth a further interrupt stays requested until a handler returns.
inline constexpr uint32_t kIrqHostDepthLimit = 64;
inline constexpr uint32_t kIrqLogSize = 131072;
inline constexpr uint32_t kSwiLogSize = 131072;

struct IrqLogEntry {
  uint64_t cycles;
  uint32_t src;
  uint32_t ret;
  uint32_t cpsr;
  uint32_t from_halt;
};

struct SwiLogEntry {
  uint64_t cycles;
  uint32_t imm;
  uint32_t ret;
  uint32_t r0, r1, r2, lr;
  uint32_t iwflags;
};

void runtime_irq(uint32_t ret);
// Whether runtime_irq may enter one more handler level: below the host depth limit and, in
// lock-step mode, with room on the context's continuation stack. Where it may not, a request
// stays in IF until a handler returns.
bool runtime_irq_level_available();
// Takes the interrupt due at the end of a charge: in place when the caller resumes from g_cpu
// and a handler is already running, else through runtime_irq while the host depth allows.
void runtime_take_irq(bool resumes_from_cpu);
// The handler limit, shared by every path that runs a handler's code: the steps the running
// handler may still take (0 once it is to be abandoned; no limit outside a handler), and the
// count of steps it took. A nested handler's steps are its outer handler's too, as they are
// under the interpreter, which runs a nested handler inside the outer one's loop.
uint64_t runtime_irq_handler_room();
void runtime_irq_handler_count(uint64_t steps);
// Takes one step when one is left: false once the handler is to be abandoned.
bool runtime_irq_handler_take_step();
void runtime_swi(uint32_t comment);
void runtime_exception_return(uint32_t target);
void runtime_note_irq_return(uint32_t old_mode);

uint32_t runtime_irq_log_count();
uint32_t runtime_irq_log_recent(IrqLogEntry* out, uint32_t n);
uint32_t runtime_irq_log_write_csv(const char* path);
uint32_t runtime_swi_log_write_csv(const char* path);

}  // namespace velmora
