// Interrupt entry through the BIOS vector, software interrupts, exception return, and the
// in-memory IRQ and SWI logs with their CSV files.
#pragma once

#include <cstdint>

namespace velmora {

extern uint32_t g_runtime_irq_depth;
extern uint32_t g_runtime_irq_returned_depth;
extern uint64_t g_runtime_irq_entries;
extern uint64_t g_runtime_irq_max_depth;

// High-level BIOS call handler: non-zero result means the call was served.
using RuntimeSwiHook = int (*)(uint8_t number);
extern RuntimeSwiHook g_runtime_swi_hook;

inline constexpr uint32_t kIrqVector = 0x18;
inline constexpr uint32_t kSwiVector = 0x08;
inline constexpr uint32_t kIrqHandlerStepLimit = 4000000;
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
void runtime_swi(uint32_t comment);
void runtime_exception_return(uint32_t target);
void runtime_note_irq_return(uint32_t old_mode);

uint32_t runtime_irq_log_count();
uint32_t runtime_irq_log_recent(IrqLogEntry* out, uint32_t n);
uint32_t runtime_irq_log_write_csv(const char* path);
uint32_t runtime_swi_log_write_csv(const char* path);

}  // namespace velmora
