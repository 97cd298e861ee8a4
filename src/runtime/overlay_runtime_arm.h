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

/* The table's members an instruction uses, copied into the library's own statics when its
 * function is first entered: tcc keeps nothing in registers between statements, so a name
 * that went through g_ovl cost a load of g_ovl, of the member and of what it points to on
 * every use; a static costs one load. Every emitted function starts with the entry-hook
 * test, which binds them before any instruction runs. */
typedef int (*OvlYieldFn)(void) VELMORA_OVL_NOEXCEPT;
typedef void (*OvlTickFn)(uint32_t) VELMORA_OVL_NOEXCEPT;
typedef uint32_t (*OvlMemCyclesFn)(uint32_t, uint32_t, int) VELMORA_OVL_NOEXCEPT;
typedef uint32_t (*OvlRead32Fn)(uint32_t) VELMORA_OVL_NOEXCEPT;
typedef uint16_t (*OvlRead16Fn)(uint32_t) VELMORA_OVL_NOEXCEPT;
typedef uint8_t (*OvlRead8Fn)(uint32_t) VELMORA_OVL_NOEXCEPT;
typedef void (*OvlWrite32Fn)(uint32_t, uint32_t) VELMORA_OVL_NOEXCEPT;
typedef void (*OvlWrite16Fn)(uint32_t, uint16_t) VELMORA_OVL_NOEXCEPT;
typedef void (*OvlWrite8Fn)(uint32_t, uint8_t) VELMORA_OVL_NOEXCEPT;

static GbaOverlayCpu* ovl_cpu = 0;
static uint32_t* ovl_insn_trace = 0;
static uint32_t* ovl_trace_enabled = 0;
static OvlYieldFn ovl_should_yield = 0;
static OvlTickFn ovl_tick = 0;
static OvlMemCyclesFn ovl_mem_cycles = 0;
static OvlRead32Fn ovl_read_u32 = 0;
static OvlRead16Fn ovl_read_u16 = 0;
static OvlRead8Fn ovl_read_u8 = 0;
static OvlWrite32Fn ovl_write_u32 = 0;
static OvlWrite16Fn ovl_write_u16 = 0;
static OvlWrite8Fn ovl_write_u8 = 0;

static GbaOverlayEntryHook* ovl_bound_entry_hook(void) {
  if (ovl_cpu == 0) {
    ovl_insn_trace = g_ovl->insn_trace;
    ovl_trace_enabled = g_ovl->trace_enabled;
    ovl_should_yield = g_ovl->should_yield;
    ovl_tick = g_ovl->runtime_tick;
    ovl_mem_cycles = g_ovl->runtime_mem_cycles;
    ovl_read_u32 = g_ovl->bus_read_u32;
    ovl_read_u16 = g_ovl->bus_read_u16;
    ovl_read_u8 = g_ovl->bus_read_u8;
    ovl_write_u32 = g_ovl->bus_write_u32;
    ovl_write_u16 = g_ovl->bus_write_u16;
    ovl_write_u8 = g_ovl->bus_write_u8;
    ovl_cpu = g_ovl->cpu;
  }
  return g_ovl->entry_hook;
}

/* State. */
#define g_cpu (*ovl_cpu)
#define g_runtime_insn_trace (*ovl_insn_trace)
#define g_runtime_fn_entry_hook (*ovl_bound_entry_hook())
#define runtime_trace_enabled() (*ovl_trace_enabled != 0u)
#define runtime_should_yield() (ovl_should_yield() != 0)

/* A healed function is always entered at its start, never at a resume point: the resume
 * switch some bodies open with reads this overlay's own word, which stays 0. */
static uint32_t g_runtime_resume_pc = 0u;

#define bus_read_u32(a) ovl_read_u32(a)
#define bus_read_u16(a) ovl_read_u16(a)
#define bus_read_u8(a) ovl_read_u8(a)
#define bus_write_u32(a, v) ovl_write_u32((a), (v))
#define bus_write_u16(a, v) ovl_write_u16((a), (v))
#define bus_write_u8(a, v) ovl_write_u8((a), (v))

/* The condition test and the flag setters need only the CPSR, so they are computed here, with
 * the runtime's exact rules, instead of through the table (whose members stay: the ABI does
 * not change). They are macros, not functions, because tcc inlines nothing; the condition is
 * always a constant in emitted code, so tcc's folding of constant ?: leaves one test. */
#define OVL_FLAG_N(f) (((f) >> 31) & 1u)
#define OVL_FLAG_Z(f) (((f) >> 30) & 1u)
#define OVL_FLAG_C(f) (((f) >> 29) & 1u)
#define OVL_FLAG_V(f) (((f) >> 28) & 1u)
#define arm_cond_passes(c)                                                                  \
  ((c) == 0u    ? OVL_FLAG_Z(ovl_cpu->cpsr)                                                 \
   : (c) == 1u  ? !OVL_FLAG_Z(ovl_cpu->cpsr)                                                \
   : (c) == 2u  ? OVL_FLAG_C(ovl_cpu->cpsr)                                                 \
   : (c) == 3u  ? !OVL_FLAG_C(ovl_cpu->cpsr)                                                \
   : (c) == 4u  ? OVL_FLAG_N(ovl_cpu->cpsr)                                                 \
   : (c) == 5u  ? !OVL_FLAG_N(ovl_cpu->cpsr)                                                \
   : (c) == 6u  ? OVL_FLAG_V(ovl_cpu->cpsr)                                                 \
   : (c) == 7u  ? !OVL_FLAG_V(ovl_cpu->cpsr)                                                \
   : (c) == 8u  ? (OVL_FLAG_C(ovl_cpu->cpsr) && !OVL_FLAG_Z(ovl_cpu->cpsr))                 \
   : (c) == 9u  ? (!OVL_FLAG_C(ovl_cpu->cpsr) || OVL_FLAG_Z(ovl_cpu->cpsr))                 \
   : (c) == 10u ? (OVL_FLAG_N(ovl_cpu->cpsr) == OVL_FLAG_V(ovl_cpu->cpsr))                  \
   : (c) == 11u ? (OVL_FLAG_N(ovl_cpu->cpsr) != OVL_FLAG_V(ovl_cpu->cpsr))                  \
   : (c) == 12u ? (!OVL_FLAG_Z(ovl_cpu->cpsr) &&                                            \
                   OVL_FLAG_N(ovl_cpu->cpsr) == OVL_FLAG_V(ovl_cpu->cpsr))                  \
   : (c) == 13u ? (OVL_FLAG_Z(ovl_cpu->cpsr) ||                                             \
                   OVL_FLAG_N(ovl_cpu->cpsr) != OVL_FLAG_V(ovl_cpu->cpsr))                  \
   : (c) == 14u ? 1                                                                         \
                : 0)

/* Branch-free: tcc turns ?: into jumps. */
#define OVL_BIT(b, n) ((uint32_t)((b) != 0) << (n))
#define OVL_NZ_BITS(r) (((r) & 0x80000000u) | OVL_BIT((r) == 0u, 30))
#define arm_set_nz(r)                                                       \
  do {                                                                      \
    const uint32_t ovl_r_ = (r);                                            \
    ovl_cpu->cpsr = (ovl_cpu->cpsr & ~0xC0000000u) | OVL_NZ_BITS(ovl_r_);   \
  } while (0)
#define arm_set_nzc_logic(r, c)                                                               \
  do {                                                                                        \
    const uint32_t ovl_r_ = (r);                                                              \
    const uint32_t ovl_c_ = OVL_BIT(c, 29);                                           \
    ovl_cpu->cpsr = (ovl_cpu->cpsr & ~0xE0000000u) | OVL_NZ_BITS(ovl_r_) | ovl_c_;            \
  } while (0)
/* N, Z from r; C and V as given (0 or 1). */
#define OVL_SET_NZCV(r, c, v)                                                                 \
  do {                                                                                        \
    const uint32_t ovl_f_ = OVL_NZ_BITS(r) | OVL_BIT(c, 29) | OVL_BIT(v, 28);                      \
    ovl_cpu->cpsr = (ovl_cpu->cpsr & 0x0FFFFFFFu) | ovl_f_;                                   \
  } while (0)
#define arm_set_nzcv_add(a, b, r)                                                          \
  do {                                                                                     \
    const uint32_t ovl_a_ = (a), ovl_b_ = (b), ovl_s_ = (r);                               \
    OVL_SET_NZCV(ovl_s_, ovl_s_ < ovl_a_, ((ovl_a_ ^ ovl_s_) & ~(ovl_a_ ^ ovl_b_)) >> 31); \
  } while (0)
#define arm_set_nzcv_adc(a, b, ci, r)                                                                 \
  do {                                                                                                \
    const uint32_t ovl_a_ = (a), ovl_b_ = (b), ovl_ci_ = (ci), ovl_s_ = (r);                          \
    const unsigned long long ovl_w_ =                                                                 \
        (unsigned long long)ovl_a_ + (unsigned long long)ovl_b_ + (unsigned long long)ovl_ci_;        \
    OVL_SET_NZCV(ovl_s_, ovl_w_ > 0xFFFFFFFFull, ((ovl_a_ ^ ovl_s_) & ~(ovl_a_ ^ ovl_b_)) >> 31);     \
  } while (0)
#define arm_set_nzcv_sub(a, b, r)                                                            \
  do {                                                                                       \
    const uint32_t ovl_a_ = (a), ovl_b_ = (b), ovl_s_ = (r);                                 \
    OVL_SET_NZCV(ovl_s_, ovl_a_ >= ovl_b_, ((ovl_a_ ^ ovl_b_) & (ovl_a_ ^ ovl_s_)) >> 31);   \
  } while (0)
#define arm_set_nzcv_sbc(a, b, ci, r)                                                                  \
  do {                                                                                                 \
    const uint32_t ovl_a_ = (a), ovl_b_ = (b), ovl_ci_ = (ci), ovl_s_ = (r);                           \
    const unsigned long long ovl_w_ = (unsigned long long)ovl_a_ +                                     \
                                      (unsigned long long)(uint32_t)~ovl_b_ + (unsigned long long)ovl_ci_; \
    OVL_SET_NZCV(ovl_s_, ovl_w_ > 0xFFFFFFFFull, ((ovl_a_ ^ ovl_b_) & (ovl_a_ ^ ovl_s_)) >> 31);       \
  } while (0)

/* The multiplier's early termination needs only the operand: the runtime's rule
 * (mul_internal_cycles), here so a multiply makes no call. */
static inline uint32_t ovl_mul_cycles(uint32_t rs, int signed_rule, uint32_t base) {
  const uint32_t hi24 = rs >> 8, hi16 = rs >> 16, hi8 = rs >> 24;
  if (hi24 == 0u || (signed_rule && hi24 == 0xFFFFFFu)) return base + 1u;
  if (hi16 == 0u || (signed_rule && hi16 == 0xFFFFu)) return base + 2u;
  if (hi8 == 0u || (signed_rule && hi8 == 0xFFu)) return base + 3u;
  return base + 4u;
}

/* Runtime functions, each through its member. */
#define arm_shift_lsl(v, n, c) g_ovl->arm_shift_lsl((v), (n), (c))
#define arm_shift_lsr(v, n, c) g_ovl->arm_shift_lsr((v), (n), (c))
#define arm_shift_asr(v, n, c) g_ovl->arm_shift_asr((v), (n), (c))
#define arm_shift_ror(v, n, c) g_ovl->arm_shift_ror((v), (n), (c))
#define runtime_dispatch(t) g_ovl->runtime_dispatch(t)
#define runtime_dispatch_exchange(t) g_ovl->runtime_dispatch_exchange(t)
#define runtime_call_push_return(r) g_ovl->runtime_call_push_return(r)
#define runtime_call_should_return(t) g_ovl->runtime_call_should_return(t)
#define runtime_call_cancel_return(r) g_ovl->runtime_call_cancel_return(r)
/* A charge of nothing changes nothing (the runtime's charge returns at once): g++ sees the
 * charge after a call come back, whose cycles are a constant 0, and drops the call. tcc
 * folds nothing, so there the test would cost every charge instead. */
#if defined(__TINYC__)
#define runtime_tick(c) ovl_tick(c)
#else
#define runtime_tick(c)                 \
  do {                                  \
    const uint32_t ovl_c_ = (c);        \
    if (ovl_c_ != 0u) ovl_tick(ovl_c_); \
  } while (0)
#endif
#define runtime_mem_cycles(a, s, q) ovl_mem_cycles((a), (s), (q))
#define runtime_mul_cycles(r, s, b) ovl_mul_cycles((r), (s), (b))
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
/* The entry test comes before the entry hook binds the statics: it reads the table. */
#define gba_mod_function_entry(p, t, c) g_ovl->gba_mod_function_entry((p), (int)(t), g_ovl->cpu)

/* Names the table does not carry. */
#define cpsr_c() OVL_FLAG_C(ovl_cpu->cpsr)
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
