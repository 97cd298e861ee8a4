/* What an overlay source includes: the emitted body names the runtime as generated code
 * does (g_cpu, runtime_tick, bus_read_u32, the tail macros, ...) and this header routes each
 * of those names through the table the runtime hands the overlay (g_ovl, defined by the
 * overlay source after this include). Never included by the program itself: the names below
 * are macros that would replace the runtime's own.
 *
 * The program copies this header and overlay_abi.h into overlay_toolchain/include beside its
 * executables, so a moved or installed program still compiles overlays. */
#ifndef VELMORA_OVERLAY_RUNTIME_ARM_H
#define VELMORA_OVERLAY_RUNTIME_ARM_H

#include "overlay_abi.h"

/* The table is only ever reached from inside the overlay: hidden where the compiler allows,
 * so reaching it needs no lookup through the global offset table. */
#if defined(__GNUC__) && !defined(__TINYC__)
#define OVL_HIDDEN __attribute__((visibility("hidden")))
#else
#define OVL_HIDDEN
#endif

extern OVL_HIDDEN const GbaOverlayCallbacks* g_ovl;

/* State reached through the table. */
#define g_cpu (*g_ovl->cpu)
#define g_runtime_insn_trace (*g_ovl->insn_trace)
#define g_runtime_fn_entry_hook (*g_ovl->entry_hook)
#define runtime_trace_enabled() (*g_ovl->trace_enabled != 0u)
#define runtime_should_yield() (g_ovl->should_yield() != 0)

/* A healed function is always entered at its start, never at a resume point: the resume
 * switch some bodies open with reads this overlay's own word, which stays 0. */
static uint32_t g_runtime_resume_pc = 0u;

/* Runtime functions, bus accessors and flag helpers, each through its member. */
#define bus_read_u32(a) g_ovl->bus_read_u32(a)
#define bus_read_u16(a) g_ovl->bus_read_u16(a)
#define bus_read_u8(a) g_ovl->bus_read_u8(a)
#define bus_write_u32(a, v) g_ovl->bus_write_u32((a), (v))
#define bus_write_u16(a, v) g_ovl->bus_write_u16((a), (v))
#define bus_write_u8(a, v) g_ovl->bus_write_u8((a), (v))
/* The condition test and the flag setters need only the CPSR, so they are computed here,
 * with the runtime's exact rules, instead of through the table: a call each was the largest
 * cost of a healed instruction after the tick and the yield test. The table keeps their
 * members (the ABI does not change). */
static inline int ovl_cond_passes(uint32_t cond) {
  const uint32_t f = g_ovl->cpu->cpsr;
  const int n = (f >> 31) & 1, z = (f >> 30) & 1, c = (f >> 29) & 1, v = (f >> 28) & 1;
  switch (cond & 0xFu) {
    case 0: return z;
    case 1: return !z;
    case 2: return c;
    case 3: return !c;
    case 4: return n;
    case 5: return !n;
    case 6: return v;
    case 7: return !v;
    case 8: return c && !z;
    case 9: return !c || z;
    case 10: return n == v;
    case 11: return n != v;
    case 12: return !z && n == v;
    case 13: return z || n != v;
    case 14: return 1;
    default: return 0;
  }
}
static inline uint32_t ovl_nz_bits(uint32_t r) { return (r & 0x80000000u) | (r == 0u ? 0x40000000u : 0u); }
static inline void ovl_set_nz(uint32_t r) { g_ovl->cpu->cpsr = (g_ovl->cpu->cpsr & ~0xC0000000u) | ovl_nz_bits(r); }
static inline void ovl_set_nzc_logic(uint32_t r, int c) {
  g_ovl->cpu->cpsr = (g_ovl->cpu->cpsr & ~0xE0000000u) | ovl_nz_bits(r) | (c ? 0x20000000u : 0u);
}
static inline void ovl_set_nzcv(uint32_t r, int c, int v) {
  g_ovl->cpu->cpsr = (g_ovl->cpu->cpsr & 0x0FFFFFFFu) | ovl_nz_bits(r) | (c ? 0x20000000u : 0u) | (v ? 0x10000000u : 0u);
}
static inline void ovl_set_nzcv_add(uint32_t a, uint32_t b, uint32_t r) {
  ovl_set_nzcv(r, r < a, (int)((((a ^ r) & ~(a ^ b)) >> 31) & 1u));
}
static inline void ovl_set_nzcv_adc(uint32_t a, uint32_t b, uint32_t ci, uint32_t r) {
  const unsigned long long wide = (unsigned long long)a + (unsigned long long)b + (unsigned long long)ci;
  ovl_set_nzcv(r, wide > 0xFFFFFFFFull, (int)((((a ^ r) & ~(a ^ b)) >> 31) & 1u));
}
static inline void ovl_set_nzcv_sub(uint32_t a, uint32_t b, uint32_t r) {
  ovl_set_nzcv(r, a >= b, (int)((((a ^ b) & (a ^ r)) >> 31) & 1u));
}
static inline void ovl_set_nzcv_sbc(uint32_t a, uint32_t b, uint32_t ci, uint32_t r) {
  const unsigned long long wide = (unsigned long long)a + (unsigned long long)(uint32_t)~b + (unsigned long long)ci;
  ovl_set_nzcv(r, wide > 0xFFFFFFFFull, (int)((((a ^ b) & (a ^ r)) >> 31) & 1u));
}
#define arm_cond_passes(c) ovl_cond_passes(c)
#define arm_shift_lsl(v, n, c) g_ovl->arm_shift_lsl((v), (n), (c))
#define arm_shift_lsr(v, n, c) g_ovl->arm_shift_lsr((v), (n), (c))
#define arm_shift_asr(v, n, c) g_ovl->arm_shift_asr((v), (n), (c))
#define arm_shift_ror(v, n, c) g_ovl->arm_shift_ror((v), (n), (c))
#define arm_set_nz(r) ovl_set_nz(r)
#define arm_set_nzc_logic(r, c) ovl_set_nzc_logic((r), (c))
#define arm_set_nzcv_add(a, b, r) ovl_set_nzcv_add((a), (b), (r))
#define arm_set_nzcv_adc(a, b, c, r) ovl_set_nzcv_adc((a), (b), (c), (r))
#define arm_set_nzcv_sub(a, b, r) ovl_set_nzcv_sub((a), (b), (r))
#define arm_set_nzcv_sbc(a, b, c, r) ovl_set_nzcv_sbc((a), (b), (c), (r))
#define runtime_dispatch(t) g_ovl->runtime_dispatch(t)
#define runtime_dispatch_exchange(t) g_ovl->runtime_dispatch_exchange(t)
#define runtime_call_push_return(r) g_ovl->runtime_call_push_return(r)
#define runtime_call_should_return(t) g_ovl->runtime_call_should_return(t)
#define runtime_call_cancel_return(r) g_ovl->runtime_call_cancel_return(r)
#define runtime_tick(c) g_ovl->runtime_tick(c)
#define runtime_mem_cycles(a, s, q) g_ovl->runtime_mem_cycles((a), (s), (q))
#define runtime_mul_cycles(r, s, b) g_ovl->runtime_mul_cycles((r), (s), (b))
#define runtime_swi(c) g_ovl->runtime_swi(c)
#define runtime_irq(r) g_ovl->runtime_irq(r)
#define runtime_mrs_cpsr() g_ovl->runtime_mrs_cpsr()
#define runtime_mrs_spsr() g_ovl->runtime_mrs_spsr()
#define runtime_msr_cpsr(v, f) g_ovl->runtime_msr_cpsr((v), (f))
#define runtime_msr_spsr(v, f) g_ovl->runtime_msr_spsr((v), (f))
#define runtime_read_user_reg(n) g_ovl->runtime_read_user_reg(n)
#define runtime_write_user_reg(n, v) g_ovl->runtime_write_user_reg((n), (v))
#define runtime_exception_return(t) g_ovl->runtime_exception_return(t)
#define runtime_restore_cpsr_from_spsr() g_ovl->runtime_restore_cpsr_from_spsr()
#define runtime_insn_fp() g_ovl->runtime_insn_fp()
#define runtime_trace_event(k, p, a, v, x) g_ovl->runtime_trace_event((k), (p), (a), (v), (x))
#define runtime_unimplemented_op(n, p) g_ovl->runtime_unimplemented_op((n), (p))
#define runtime_idle_backedge(t) g_ovl->runtime_idle_backedge(t)
#define gba_mod_function_entry(p, t, c) g_ovl->gba_mod_function_entry((p), (int)(t), (c))

/* Names the table does not carry. */
#define cpsr_c() ((g_ovl->cpu->cpsr >> 29) & 1u)
#define CPSR_N_BIT 0x80000000u
#define CPSR_Z_BIT 0x40000000u
#define CPSR_C_BIT 0x20000000u
#define CPSR_V_BIT 0x10000000u
#define CPSR_T_BIT 0x20u
#define RUNTIME_TRACE_MEM_WRITE 4u
#define RUNTIME_TRACE_BRANCH 5u

/* Statement macros of generated code: each leaves the current function. */
#define VELMORA_TAIL_CALL(fn) \
  do {                        \
    fn();                     \
    return;                   \
  } while (0)
#define VELMORA_TAIL_DISPATCH(target)  \
  do {                                 \
    runtime_dispatch(target);          \
    return;                            \
  } while (0)
#define VELMORA_TAIL_DISPATCH_WITH_EXCHANGE(target)  \
  do {                                               \
    runtime_dispatch_exchange(target);               \
    return;                                          \
  } while (0)
#define VELMORA_TAIL_SWI(comment)   \
  do {                              \
    runtime_swi(comment);           \
    return;                         \
  } while (0)

#endif /* VELMORA_OVERLAY_RUNTIME_ARM_H */
