/* The binary interface between the runtime and a self-heal overlay library: the ABI number,
 * the CPU record as an overlay sees it and the table of pointers every overlay receives from
 * overlay_init. Plain C, read by the program (C++) and by every overlay source, which tcc
 * compiles as C and g++ as C++. Any change to a member's place or type needs a new ABI number
 * (the cache folder's name carries it, so libraries of the old contract are never found).
 *
 * Overlays have no unwind tables when tcc builds them: nothing may throw through an overlay
 * frame, so on the program's side every function member is noexcept. */
#ifndef VELMORA_OVERLAY_ABI_H
#define VELMORA_OVERLAY_ABI_H

#include <stdint.h>

#define VELMORA_OVERLAY_ABI 5u

#ifdef __cplusplus
#define VELMORA_OVL_NOEXCEPT noexcept
typedef bool ovl_bool;
extern "C" {
#else
#define VELMORA_OVL_NOEXCEPT
typedef _Bool ovl_bool;
#endif

/* The guest CPU record, byte for byte the runtime's. */
typedef struct GbaOverlayCpu {
  uint32_t R[16];
  uint32_t cpsr;
  uint32_t r13_bank[6];
  uint32_t r14_bank[6];
  uint32_t spsr_bank[6];
  uint32_t r8_r12_usr[5];
  uint32_t r8_r12_fiq[5];
} GbaOverlayCpu;

typedef void (*GbaOverlayEntryHook)(uint32_t entry_pc) VELMORA_OVL_NOEXCEPT;

/* Member n lies at byte 8 * n on a 64-bit host; 384 bytes in all. */
typedef struct GbaOverlayCallbacks {
  uint32_t abi;
  GbaOverlayCpu* cpu;
  uint32_t* insn_trace;
  uint64_t* cycles;
  uint32_t* stop_pc;
  uint32_t (*bus_read_u32)(uint32_t addr) VELMORA_OVL_NOEXCEPT;
  uint16_t (*bus_read_u16)(uint32_t addr) VELMORA_OVL_NOEXCEPT;
  uint8_t (*bus_read_u8)(uint32_t addr) VELMORA_OVL_NOEXCEPT;
  void (*bus_write_u32)(uint32_t addr, uint32_t value) VELMORA_OVL_NOEXCEPT;
  void (*bus_write_u16)(uint32_t addr, uint16_t value) VELMORA_OVL_NOEXCEPT;
  void (*bus_write_u8)(uint32_t addr, uint8_t value) VELMORA_OVL_NOEXCEPT;
  ovl_bool (*arm_cond_passes)(uint32_t cond) VELMORA_OVL_NOEXCEPT;
  uint32_t (*arm_shift_lsl)(uint32_t value, uint32_t amount, int set_carry) VELMORA_OVL_NOEXCEPT;
  uint32_t (*arm_shift_lsr)(uint32_t value, uint32_t amount, int set_carry) VELMORA_OVL_NOEXCEPT;
  uint32_t (*arm_shift_asr)(uint32_t value, uint32_t amount, int set_carry) VELMORA_OVL_NOEXCEPT;
  uint32_t (*arm_shift_ror)(uint32_t value, uint32_t amount, int set_carry) VELMORA_OVL_NOEXCEPT;
  void (*arm_set_nz)(uint32_t result) VELMORA_OVL_NOEXCEPT;
  void (*arm_set_nzc_logic)(uint32_t result, int carry) VELMORA_OVL_NOEXCEPT;
  void (*arm_set_nzcv_add)(uint32_t a, uint32_t b, uint32_t result) VELMORA_OVL_NOEXCEPT;
  void (*arm_set_nzcv_adc)(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result) VELMORA_OVL_NOEXCEPT;
  void (*arm_set_nzcv_sub)(uint32_t a, uint32_t b, uint32_t result) VELMORA_OVL_NOEXCEPT;
  void (*arm_set_nzcv_sbc)(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result) VELMORA_OVL_NOEXCEPT;
  void (*runtime_dispatch)(uint32_t target) VELMORA_OVL_NOEXCEPT;
  void (*runtime_dispatch_exchange)(uint32_t target) VELMORA_OVL_NOEXCEPT;
  void (*runtime_call_push_return)(uint32_t return_pc) VELMORA_OVL_NOEXCEPT;
  ovl_bool (*runtime_call_should_return)(uint32_t target) VELMORA_OVL_NOEXCEPT;
  void (*runtime_call_cancel_return)(uint32_t return_pc) VELMORA_OVL_NOEXCEPT;
  void (*runtime_tick)(uint32_t cycles) VELMORA_OVL_NOEXCEPT;
  int (*should_yield)(void) VELMORA_OVL_NOEXCEPT;
  uint32_t (*runtime_mem_cycles)(uint32_t addr, uint32_t size, int sequential) VELMORA_OVL_NOEXCEPT;
  uint32_t (*runtime_mul_cycles)(uint32_t rs, int signed_rule, uint32_t base) VELMORA_OVL_NOEXCEPT;
  void (*runtime_swi)(uint32_t comment) VELMORA_OVL_NOEXCEPT;
  void (*runtime_irq)(uint32_t ret) VELMORA_OVL_NOEXCEPT;
  uint32_t (*runtime_mrs_cpsr)(void) VELMORA_OVL_NOEXCEPT;
  uint32_t (*runtime_mrs_spsr)(void) VELMORA_OVL_NOEXCEPT;
  void (*runtime_msr_cpsr)(uint32_t value, uint32_t fields) VELMORA_OVL_NOEXCEPT;
  void (*runtime_msr_spsr)(uint32_t value, uint32_t fields) VELMORA_OVL_NOEXCEPT;
  uint32_t (*runtime_read_user_reg)(uint32_t n) VELMORA_OVL_NOEXCEPT;
  void (*runtime_write_user_reg)(uint32_t n, uint32_t value) VELMORA_OVL_NOEXCEPT;
  void (*runtime_exception_return)(uint32_t target) VELMORA_OVL_NOEXCEPT;
  void (*runtime_restore_cpsr_from_spsr)(void) VELMORA_OVL_NOEXCEPT;
  void (*runtime_insn_fp)(void) VELMORA_OVL_NOEXCEPT;
  void (*runtime_trace_event)(uint32_t kind, uint32_t pc, uint32_t addr, uint32_t value,
                              uint32_t aux) VELMORA_OVL_NOEXCEPT;
  void (*runtime_unimplemented_op)(const char* name, uint32_t pc) VELMORA_OVL_NOEXCEPT;
  GbaOverlayEntryHook* entry_hook;
  void (*runtime_idle_backedge)(uint32_t target) VELMORA_OVL_NOEXCEPT;
  int (*gba_mod_function_entry)(uint32_t pc, int thumb, GbaOverlayCpu* cpu) VELMORA_OVL_NOEXCEPT;
  uint32_t* trace_enabled;
} GbaOverlayCallbacks;

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_OVERLAY_ABI_H */
