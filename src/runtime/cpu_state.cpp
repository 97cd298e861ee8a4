/*
 * Holds the guest CPU record and swaps its banked registers as the processor mode changes. R
 * always shows the current mode's registers, while the bank arrays keep the values of modes that
 * are not current. A mode change therefore saves the old mode's registers before loading the new
 * one's, both for PSR writes and for exception returns. The User-register accessors choose between
 * the live and the banked copy. Serialization turns the same record into fixed little-endian
 * bytes.
 */
#include "runtime/cpu_state.h"

#include <cstring>

#include "runtime/call_stack.h"

namespace velmora {

// Starts zeroed, so its mode field is 0, an invalid mode that maps to bank 0.
GuestCpuState g_cpu{};

namespace {

gba::GbaBus* g_cpu_bus = nullptr;

// Expands the four field bits into a byte-wise mask: fields 9 (control and flags) gives
// 0xFF0000FF.
uint32_t psr_mask(uint32_t fields) {
  uint32_t mask = 0;
  if (fields & 1u) mask |= 0x000000FFu;
  if (fields & 2u) mask |= 0x0000FF00u;
  if (fields & 4u) mask |= 0x00FF0000u;
  if (fields & 8u) mask |= 0xFF000000u;
  return mask;
}

bool has_spsr(uint32_t cpsr) { return runtime_bank_index(cpsr) != 0; }

}  // namespace

uint32_t runtime_bank_index(uint32_t cpsr) {
  switch (cpsr & kCpsrModeMask) {
    case kModeFiq: return 1;
    case kModeIrq: return 2;
    case kModeSupervisor: return 3;
    case kModeAbort: return 4;
    case kModeUndefined: return 5;
    default: return 0;  // User, System and invalid values
  }
}

// R8-R12 have just two copies, FIQ's and the one shared by the other modes, so the mode in cpsr
// picks them and not the bank slot.
void runtime_load_bank(uint32_t bank, uint32_t cpsr) {
  if (bank > 5) bank = 0;
  g_cpu.R[13] = g_cpu.r13_bank[bank];
  g_cpu.R[14] = g_cpu.r14_bank[bank];
  const uint32_t* src = (cpsr & kCpsrModeMask) == kModeFiq ? g_cpu.r8_r12_fiq : g_cpu.r8_r12_usr;
  std::memcpy(&g_cpu.R[8], src, 5 * sizeof(uint32_t));
}

void runtime_save_bank(uint32_t bank, uint32_t cpsr) {
  if (bank > 5) bank = 0;
  g_cpu.r13_bank[bank] = g_cpu.R[13];
  g_cpu.r14_bank[bank] = g_cpu.R[14];
  uint32_t* dst = (cpsr & kCpsrModeMask) == kModeFiq ? g_cpu.r8_r12_fiq : g_cpu.r8_r12_usr;
  std::memcpy(dst, &g_cpu.R[8], 5 * sizeof(uint32_t));
}

void runtime_switch_bank(uint32_t old_cpsr, uint32_t new_cpsr) {
  const uint32_t old_bank = runtime_bank_index(old_cpsr);
  const uint32_t new_bank = runtime_bank_index(new_cpsr);
  // User and System share a bank, so moving between them needs no copying.
  if (old_bank == new_bank) return;
  runtime_save_bank(old_bank, old_cpsr);
  runtime_load_bank(new_bank, new_cpsr);
}

uint32_t runtime_mrs_cpsr() { return g_cpu.cpsr; }

uint32_t runtime_mrs_spsr() { return g_cpu.spsr_bank[runtime_bank_index(g_cpu.cpsr)]; }

void runtime_msr_cpsr(uint32_t value, uint32_t fields) {
  const uint32_t old = g_cpu.cpsr;
  uint32_t mask = psr_mask(fields);
  // User mode may only change the flags byte.
  if ((old & kCpsrModeMask) == kModeUser) mask = (fields & 8u) ? 0xFF000000u : 0u;
  // Bits outside the mask keep their old value. In User mode a write with fields 9 changes just
  // the flags, so the mode cannot change and no bank switch follows.
  const uint32_t next = ((value & mask) | (old & ~mask)) & kCpsrImplemented;
  g_cpu.cpsr = next;
  runtime_switch_bank(old, next);
}

void runtime_msr_spsr(uint32_t value, uint32_t fields) {
  // Bank 0 has no SPSR, so the write is dropped and slot 0 keeps its value.
  if (!has_spsr(g_cpu.cpsr)) return;
  const uint32_t mask = psr_mask(fields);
  uint32_t& spsr = g_cpu.spsr_bank[runtime_bank_index(g_cpu.cpsr)];
  spsr = (value & mask) | (spsr & ~mask);
}

// R13 and R14 come from slot 0 whenever another bank is live, but R8-R12 are banked away only in
// FIQ mode. In IRQ mode, for example, R13 is read from r13_bank[0] and R8 straight from R.
uint32_t runtime_read_user_reg(uint32_t n) {
  n &= 0xFu;
  // An invalid mode value counts as bank 0, so it sees its live registers.
  const uint32_t bank = runtime_bank_index(g_cpu.cpsr);
  if ((n == 13 || n == 14) && bank != 0) return n == 13 ? g_cpu.r13_bank[0] : g_cpu.r14_bank[0];
  if (n >= 8 && n <= 12 && bank == 1) return g_cpu.r8_r12_usr[n - 8];
  return g_cpu.R[n];
}

void runtime_write_user_reg(uint32_t n, uint32_t value) {
  n &= 0xFu;
  const uint32_t bank = runtime_bank_index(g_cpu.cpsr);
  if ((n == 13 || n == 14) && bank != 0) {
    (n == 13 ? g_cpu.r13_bank[0] : g_cpu.r14_bank[0]) = value;
    return;
  }
  if (n >= 8 && n <= 12 && bank == 1) {
    g_cpu.r8_r12_usr[n - 8] = value;
    return;
  }
  g_cpu.R[n] = value;
}

void runtime_restore_cpsr_from_spsr() {
  const uint32_t old = g_cpu.cpsr;
  if (runtime_mode_is_user_or_system(old)) return;
  const uint32_t next = g_cpu.spsr_bank[runtime_bank_index(old)] & kCpsrImplemented;
  // The save must come first, because the load overwrites R8-R14. If both modes share a bank, the
  // pair writes the registers out and reads the same values back.
  runtime_save_bank(runtime_bank_index(old), old);
  g_cpu.cpsr = next;
  runtime_load_bank(runtime_bank_index(next), next);
}

void runtime_cpu_attach(gba::GbaBus* bus) {
  g_cpu_bus = bus;
  // Return addresses left from an earlier session could otherwise match a return in the new one.
  runtime_call_stack_restore(nullptr, 0);
}

void runtime_cpu_detach() {
  g_cpu_bus = nullptr;
  runtime_call_stack_restore(nullptr, 0);
}

gba::GbaBus* runtime_cpu_bus() { return g_cpu_bus; }

uint32_t runtime_current_pc() { return g_cpu.R[15]; }

namespace {
void put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}  // namespace

// Goes through 32-bit words so the bytes come out the same whatever the host's byte order: a cpsr
// of 0x1F, at offset 64, is written as 1F 00 00 00.
void runtime_cpu_serialize(const GuestCpuState& cpu, uint8_t out[kGuestCpuStateBytes]) {
  uint32_t words[kGuestCpuStateBytes / 4];
  std::memcpy(words, &cpu, sizeof(words));
  for (size_t i = 0; i < kGuestCpuStateBytes / 4; ++i) put32(out + 4 * i, words[i]);
}

// Restores the fields as stored, with no bank switch: R and the bank arrays already agree with the
// saved mode.
void runtime_cpu_deserialize(const uint8_t in[kGuestCpuStateBytes], GuestCpuState& cpu) {
  uint32_t words[kGuestCpuStateBytes / 4];
  for (size_t i = 0; i < kGuestCpuStateBytes / 4; ++i) words[i] = get32(in + 4 * i);
  std::memcpy(&cpu, words, sizeof(words));
}

}  // namespace velmora
