// The guest CPU's architectural state and the operations that depend on the processor
// mode: register banking, PSR transfers, the User-bank view used by LDM/STM with the S bit.
// The record's layout is shared byte for byte with overlays and the save-state section, so
// the field order and size are fixed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gba {
class GbaBus;
}

namespace velmora {

struct GuestCpuState {
  uint32_t R[16];          // current mode's R0..R15; R15 is the unpipelined guest PC
  uint32_t cpsr;           // N31 Z30 C29 V28 I7 F6 T5 mode4-0
  uint32_t r13_bank[6];    // R13 of each bank while that mode is not current
  uint32_t r14_bank[6];    // R14 of each bank while that mode is not current
  uint32_t spsr_bank[6];   // slot 0 is read in modes without an SPSR
  uint32_t r8_r12_usr[5];  // valid while FIQ mode is current
  uint32_t r8_r12_fiq[5];  // valid while another mode is current
};

static_assert(sizeof(GuestCpuState) == 180, "GuestCpuState is a binary interface");
static_assert(offsetof(GuestCpuState, R) == 0);
static_assert(offsetof(GuestCpuState, cpsr) == 64);
static_assert(offsetof(GuestCpuState, r13_bank) == 68);
static_assert(offsetof(GuestCpuState, r14_bank) == 92);
static_assert(offsetof(GuestCpuState, spsr_bank) == 116);
static_assert(offsetof(GuestCpuState, r8_r12_usr) == 140);
static_assert(offsetof(GuestCpuState, r8_r12_fiq) == 160);

inline constexpr size_t kGuestCpuStateBytes = 180;

extern GuestCpuState g_cpu;

// Mode values (CPSR bits 0-4).
inline constexpr uint32_t kModeUser = 0x10;
inline constexpr uint32_t kModeFiq = 0x11;
inline constexpr uint32_t kModeIrq = 0x12;
inline constexpr uint32_t kModeSupervisor = 0x13;
inline constexpr uint32_t kModeAbort = 0x17;
inline constexpr uint32_t kModeUndefined = 0x1B;
inline constexpr uint32_t kModeSystem = 0x1F;

inline constexpr uint32_t kCpsrModeMask = 0x1F;
inline constexpr uint32_t kCpsrThumb = 0x20;
inline constexpr uint32_t kCpsrFiqDisable = 0x40;
inline constexpr uint32_t kCpsrIrqDisable = 0x80;
// The CPSR bits the CPU has (N Z C V, I F T and the mode): the others stay 0 whatever a PSR
// write or an exception return puts there, as in the interpreter.
inline constexpr uint32_t kCpsrImplemented = 0xF00000FFu;

// Bank slot of a mode: User/System 0, FIQ 1, IRQ 2, Supervisor 3, Abort 4, Undefined 5;
// an invalid mode value uses slot 0.
uint32_t runtime_bank_index(uint32_t cpsr);
inline bool runtime_mode_is_user_or_system(uint32_t cpsr) {
  const uint32_t m = cpsr & kCpsrModeMask;
  return m == kModeUser || m == kModeSystem;
}

void runtime_load_bank(uint32_t bank, uint32_t cpsr);
void runtime_save_bank(uint32_t bank, uint32_t cpsr);
// Moves the banked registers out of `old_cpsr`'s mode and into `new_cpsr`'s when the bank
// index differs. The caller stores the CPSR.
void runtime_switch_bank(uint32_t old_cpsr, uint32_t new_cpsr);

uint32_t runtime_mrs_cpsr();
uint32_t runtime_mrs_spsr();
// fields: bit 0 control (7-0), bit 1 extension (15-8), bit 2 status (23-16), bit 3 flags (31-24).
void runtime_msr_cpsr(uint32_t value, uint32_t fields);
void runtime_msr_spsr(uint32_t value, uint32_t fields);

uint32_t runtime_read_user_reg(uint32_t n);
void runtime_write_user_reg(uint32_t n, uint32_t value);

void runtime_restore_cpsr_from_spsr();

// Session attach/detach: bind the CPU to the bus and empty the call-return stack.
void runtime_cpu_attach(gba::GbaBus* bus);
void runtime_cpu_detach();
gba::GbaBus* runtime_cpu_bus();

uint32_t runtime_current_pc();

// The 180-byte little-endian layout of the save-state section.
void runtime_cpu_serialize(const GuestCpuState& cpu, uint8_t out[kGuestCpuStateBytes]);
void runtime_cpu_deserialize(const uint8_t in[kGuestCpuStateBytes], GuestCpuState& cpu);

}  // namespace velmora
