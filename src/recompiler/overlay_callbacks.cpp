#include "recompiler/overlay_callbacks.h"

#include <cstddef>

#include "armv4t/bridge_entry_hooks.h"
#include "recompiler/self_heal.h"
#include "runtime/dispatch.h"
#include "runtime/generated_code.h"
#include "runtime/interrupts.h"

namespace armv4t {

// The table's layout is the binary contract with every overlay ever built for ABI 5.
static_assert(sizeof(void*) == 8, "the overlay interface is laid out for a 64-bit host");
static_assert(sizeof(GbaOverlayCallbacks) == 384);
#define VELMORA_MEMBER_AT(member, n) static_assert(offsetof(GbaOverlayCallbacks, member) == 8 * (n), #member)
VELMORA_MEMBER_AT(abi, 0);
VELMORA_MEMBER_AT(cpu, 1);
VELMORA_MEMBER_AT(insn_trace, 2);
VELMORA_MEMBER_AT(cycles, 3);
VELMORA_MEMBER_AT(stop_pc, 4);
VELMORA_MEMBER_AT(bus_read_u32, 5);
VELMORA_MEMBER_AT(bus_read_u16, 6);
VELMORA_MEMBER_AT(bus_read_u8, 7);
VELMORA_MEMBER_AT(bus_write_u32, 8);
VELMORA_MEMBER_AT(bus_write_u16, 9);
VELMORA_MEMBER_AT(bus_write_u8, 10);
VELMORA_MEMBER_AT(arm_cond_passes, 11);
VELMORA_MEMBER_AT(arm_shift_lsl, 12);
VELMORA_MEMBER_AT(arm_shift_lsr, 13);
VELMORA_MEMBER_AT(arm_shift_asr, 14);
VELMORA_MEMBER_AT(arm_shift_ror, 15);
VELMORA_MEMBER_AT(arm_set_nz, 16);
VELMORA_MEMBER_AT(arm_set_nzc_logic, 17);
VELMORA_MEMBER_AT(arm_set_nzcv_add, 18);
VELMORA_MEMBER_AT(arm_set_nzcv_adc, 19);
VELMORA_MEMBER_AT(arm_set_nzcv_sub, 20);
VELMORA_MEMBER_AT(arm_set_nzcv_sbc, 21);
VELMORA_MEMBER_AT(runtime_dispatch, 22);
VELMORA_MEMBER_AT(runtime_dispatch_exchange, 23);
VELMORA_MEMBER_AT(runtime_call_push_return, 24);
VELMORA_MEMBER_AT(runtime_call_should_return, 25);
VELMORA_MEMBER_AT(runtime_call_cancel_return, 26);
VELMORA_MEMBER_AT(runtime_tick, 27);
VELMORA_MEMBER_AT(should_yield, 28);
VELMORA_MEMBER_AT(runtime_mem_cycles, 29);
VELMORA_MEMBER_AT(runtime_mul_cycles, 30);
VELMORA_MEMBER_AT(runtime_swi, 31);
VELMORA_MEMBER_AT(runtime_irq, 32);
VELMORA_MEMBER_AT(runtime_mrs_cpsr, 33);
VELMORA_MEMBER_AT(runtime_mrs_spsr, 34);
VELMORA_MEMBER_AT(runtime_msr_cpsr, 35);
VELMORA_MEMBER_AT(runtime_msr_spsr, 36);
VELMORA_MEMBER_AT(runtime_read_user_reg, 37);
VELMORA_MEMBER_AT(runtime_write_user_reg, 38);
VELMORA_MEMBER_AT(runtime_exception_return, 39);
VELMORA_MEMBER_AT(runtime_restore_cpsr_from_spsr, 40);
VELMORA_MEMBER_AT(runtime_insn_fp, 41);
VELMORA_MEMBER_AT(runtime_trace_event, 42);
VELMORA_MEMBER_AT(runtime_unimplemented_op, 43);
VELMORA_MEMBER_AT(entry_hook, 44);
VELMORA_MEMBER_AT(runtime_idle_backedge, 45);
VELMORA_MEMBER_AT(gba_mod_function_entry, 46);
VELMORA_MEMBER_AT(trace_enabled, 47);
#undef VELMORA_MEMBER_AT

// The overlay's CPU record is the runtime's.
using velmora::GuestCpuState;
static_assert(sizeof(GbaOverlayCpu) == sizeof(GuestCpuState));
static_assert(offsetof(GbaOverlayCpu, cpsr) == offsetof(GuestCpuState, cpsr));
static_assert(offsetof(GbaOverlayCpu, r13_bank) == offsetof(GuestCpuState, r13_bank));
static_assert(offsetof(GbaOverlayCpu, r14_bank) == offsetof(GuestCpuState, r14_bank));
static_assert(offsetof(GbaOverlayCpu, spsr_bank) == offsetof(GuestCpuState, spsr_bank));
static_assert(offsetof(GbaOverlayCpu, r8_r12_usr) == offsetof(GuestCpuState, r8_r12_usr));
static_assert(offsetof(GbaOverlayCpu, r8_r12_fiq) == offsetof(GuestCpuState, r8_r12_fiq));
static_assert(sizeof(ovl_bool) == sizeof(bool));

GbaOverlayCallbacks g_overlay_callbacks{};

namespace {

// Frame address of the outermost overlay call under way; 0 while no overlay runs.
uintptr_t g_chain_base = 0;
uint64_t g_chain_unwinds = 0;

// Where the stack is now. On x86-64 the stack pointer is read directly: asking for the frame
// address would give every dispatch entry point a frame of its own, and a function with a
// frame cannot leave by a jump, so each branch between healed functions would hold a host
// frame until the chain is cut.
[[gnu::always_inline]] inline uintptr_t stack_here() {
#if defined(__x86_64__)
  uintptr_t sp;
  asm volatile("mov %%rsp, %0" : "=r"(sp));
  return sp;
#else
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#endif
}

// Past the budget below the chain's base: one compare. With no chain (base 0), or here at or
// above the base, base - here wraps to within a user address's width of 2^64, far beyond
// kStackSpan.
constexpr uintptr_t kStackSpan = uintptr_t(1) << 40;
[[gnu::always_inline]] inline bool chain_too_deep() {
  const uintptr_t used = g_chain_base - stack_here();
  return used - (kOverlayChainStackBudget + 1) < kStackSpan - (kOverlayChainStackBudget + 1);
}

// The guest is about to run `target`: leave it there for the dispatch slice.
[[gnu::noinline]] void leave_chain(uint32_t target, bool exchange) {
  using velmora::g_cpu;
  if (exchange) {
    if (target & 1u)
      g_cpu.cpsr |= velmora::kCpsrThumb;
    else
      g_cpu.cpsr &= ~velmora::kCpsrThumb;
  }
  g_cpu.R[15] = target & ~1u;
  ++g_chain_unwinds;
}

// ---- noexcept entry points, one per member ----
uint32_t ovl_bus_read_u32(uint32_t a) noexcept { return velmora::bus_read_u32(a); }
uint16_t ovl_bus_read_u16(uint32_t a) noexcept { return velmora::bus_read_u16(a); }
uint8_t ovl_bus_read_u8(uint32_t a) noexcept { return velmora::bus_read_u8(a); }
// The RAM heals under way, innermost last. A store into the code of one of them makes every
// overlay stop at its next instruction, so the guest goes on from the bytes as they now
// stand (as the interpreter would), never from the copy the overlay was built from.
constexpr int kRamRunSlots = 16;
struct RamRun {
  uint32_t begin, end;
};
RamRun g_ram_runs[kRamRunSlots];
int g_ram_run_count = 0;
bool g_ram_code_written = false;

// The address a store reaches in EWRAM or IWRAM, folding the mirrors; 0 elsewhere.
inline uint32_t work_ram_address(uint32_t a) {
  if ((a >> 24) == 0x02u) return 0x02000000u | (a & 0x3FFFFu);
  if ((a >> 24) == 0x03u) return 0x03000000u | (a & 0x7FFFu);
  return 0;
}

// The flag has a bit in the attention word too, so the yield test overlays make stays the one
// generated code makes.
void set_ram_code_written(bool written) {
  g_ram_code_written = written;
  if (written)
    velmora::g_runtime_attention.fetch_or(velmora::kRuntimeAttentionOverlayCode, std::memory_order_relaxed);
  else
    velmora::g_runtime_attention.fetch_and(~uint32_t(velmora::kRuntimeAttentionOverlayCode), std::memory_order_relaxed);
}

inline void note_store(uint32_t a, uint32_t size) {
  if (g_ram_run_count == 0) return;
  const uint32_t at = work_ram_address(a & ~(size - 1));
  if (!at) return;
  // Past the slots the ranges are unknown: any work-RAM store counts.
  bool hit = g_ram_run_count > kRamRunSlots;
  for (int i = 0; !hit && i < g_ram_run_count; ++i) hit = at < g_ram_runs[i].end && at + size > g_ram_runs[i].begin;
  if (hit && !g_ram_code_written) set_ram_code_written(true);
}

void ovl_bus_write_u32(uint32_t a, uint32_t v) noexcept {
  velmora::bus_write_u32(a, v);
  note_store(a, 4);
}
void ovl_bus_write_u16(uint32_t a, uint16_t v) noexcept {
  velmora::bus_write_u16(a, v);
  note_store(a, 2);
}
void ovl_bus_write_u8(uint32_t a, uint8_t v) noexcept {
  velmora::bus_write_u8(a, v);
  note_store(a, 1);
}
bool ovl_arm_cond_passes(uint32_t c) noexcept { return velmora::arm_cond_passes(c); }
uint32_t ovl_arm_shift_lsl(uint32_t v, uint32_t n, int c) noexcept { return velmora::arm_shift_lsl(v, n, c); }
uint32_t ovl_arm_shift_lsr(uint32_t v, uint32_t n, int c) noexcept { return velmora::arm_shift_lsr(v, n, c); }
uint32_t ovl_arm_shift_asr(uint32_t v, uint32_t n, int c) noexcept { return velmora::arm_shift_asr(v, n, c); }
uint32_t ovl_arm_shift_ror(uint32_t v, uint32_t n, int c) noexcept { return velmora::arm_shift_ror(v, n, c); }
void ovl_arm_set_nz(uint32_t r) noexcept { velmora::arm_set_nz(r); }
void ovl_arm_set_nzc_logic(uint32_t r, int c) noexcept { velmora::arm_set_nzc_logic(r, c); }
void ovl_arm_set_nzcv_add(uint32_t a, uint32_t b, uint32_t r) noexcept { velmora::arm_set_nzcv_add(a, b, r); }
void ovl_arm_set_nzcv_adc(uint32_t a, uint32_t b, uint32_t c, uint32_t r) noexcept {
  velmora::arm_set_nzcv_adc(a, b, c, r);
}
void ovl_arm_set_nzcv_sub(uint32_t a, uint32_t b, uint32_t r) noexcept { velmora::arm_set_nzcv_sub(a, b, r); }
void ovl_arm_set_nzcv_sbc(uint32_t a, uint32_t b, uint32_t c, uint32_t r) noexcept {
  velmora::arm_set_nzcv_sbc(a, b, c, r);
}
// A guest branch out of an overlay to a ROM or BIOS heal: when nothing ahead of the healed
// rows in the dispatcher could take `target` (a pending redirect, tracing, multiplayer, the
// interpretation hook, static tables), calls its row's function as the dispatcher would and
// returns true; else false and the caller dispatches as usual. RAM heals have their bytes
// checked on the full path. With `exchange`, bit 0 of target sets the Thumb state. Inline:
// healed code branches here every few instructions.
[[gnu::always_inline]] inline bool dispatch_healed_row(uint32_t target, bool exchange) {
  using namespace velmora;
  // Null while a static table has rows; work-RAM PCs are never in the rows.
  RuntimeHealedRow* const rows = g_runtime_healed_rows_first;
  const uintptr_t hooks = reinterpret_cast<uintptr_t>(g_runtime_lockstep) |
                          reinterpret_cast<uintptr_t>(g_runtime_interp_hook);
  if ((hooks | uintptr_t(g_runtime_redirect_pending) | g_runtime_trace_enabled) != 0 || rows == nullptr)
    return false;
  const uint32_t thumb = exchange ? (target & 1u) : (g_cpu.cpsr >> 5) & 1u;
  const RuntimeHealedRow* row = runtime_healed_slot(rows, g_runtime_healed_mask, runtime_healed_key(target, thumb));
  if (!row->fn) return false;
  if (exchange) g_cpu.cpsr = (g_cpu.cpsr & ~kCpsrThumb) | (thumb ? kCpsrThumb : 0u);
  ++*row->calls;
  if (g_chain_base != 0)
    // Inside a chain, whose base is set. The row's function never throws (HealedFn), so the
    // call is a jump and a branch between healed functions leaves no host frame behind.
    row->fn();
  else
    overlay_call(row->fn);
  return true;
}
// A branch to another healed function skips the dispatcher's search and miss path.
void ovl_runtime_dispatch(uint32_t target) noexcept {
  if (chain_too_deep()) return leave_chain(target, false);
  if (dispatch_healed_row(target, false)) return;
  velmora::runtime_dispatch(target);
}
void ovl_runtime_dispatch_exchange(uint32_t target) noexcept {
  if (chain_too_deep()) return leave_chain(target, true);
  if (dispatch_healed_row(target, true)) return;
  velmora::runtime_dispatch_exchange(target);
}
void ovl_runtime_call_push_return(uint32_t r) noexcept { velmora::runtime_call_push_return(r); }
bool ovl_runtime_call_should_return(uint32_t t) noexcept { return velmora::runtime_call_should_return(t); }
void ovl_runtime_call_cancel_return(uint32_t r) noexcept { velmora::runtime_call_cancel_return(r); }
void ovl_runtime_tick(uint32_t c) noexcept { velmora::runtime_tick(c); }
// The bus's prices (gba::bus_access_cycles) by region, word or not and sequential or not, read
// off once: an overlay's access passes its width and order as numbers, which generated code
// has as constants that fold the rule's tests away.
struct AccessCosts {
  uint8_t cycles[16][2][2];
};
AccessCosts access_costs() {
  AccessCosts t{};
  for (uint32_t region = 0; region < 16; ++region)
    for (uint32_t word = 0; word < 2; ++word)
      for (uint32_t seq = 0; seq < 2; ++seq)
        t.cycles[region][word][seq] = uint8_t(gba::bus_access_cycles(region << 24, word ? 4 : 2, seq != 0));
  return t;
}
const AccessCosts g_access_costs = access_costs();
uint32_t ovl_runtime_mem_cycles(uint32_t a, uint32_t s, int q) noexcept {
  if (velmora::g_runtime_bus == nullptr) return 1;
  return g_access_costs.cycles[(a >> 24) & 0xFu][s == 4u][q != 0];
}
uint32_t ovl_runtime_mul_cycles(uint32_t r, int s, uint32_t b) noexcept { return velmora::runtime_mul_cycles(r, s, b); }
void ovl_runtime_swi(uint32_t c) noexcept { velmora::runtime_swi(c); }
void ovl_runtime_irq(uint32_t r) noexcept { velmora::runtime_irq(r); }
uint32_t ovl_runtime_mrs_cpsr() noexcept { return velmora::runtime_mrs_cpsr(); }
uint32_t ovl_runtime_mrs_spsr() noexcept { return velmora::runtime_mrs_spsr(); }
void ovl_runtime_msr_cpsr(uint32_t v, uint32_t f) noexcept { velmora::runtime_msr_cpsr(v, f); }
void ovl_runtime_msr_spsr(uint32_t v, uint32_t f) noexcept { velmora::runtime_msr_spsr(v, f); }
uint32_t ovl_runtime_read_user_reg(uint32_t n) noexcept { return velmora::runtime_read_user_reg(n); }
void ovl_runtime_write_user_reg(uint32_t n, uint32_t v) noexcept { velmora::runtime_write_user_reg(n, v); }
void ovl_runtime_exception_return(uint32_t t) noexcept { velmora::runtime_exception_return(t); }
void ovl_runtime_restore_cpsr_from_spsr() noexcept { velmora::runtime_restore_cpsr_from_spsr(); }
void ovl_runtime_insn_fp() noexcept { velmora::runtime_insn_fp(); }
void ovl_runtime_trace_event(uint32_t k, uint32_t p, uint32_t a, uint32_t v, uint32_t x) noexcept {
  velmora::runtime_trace_event(k, p, a, v, x);
}
void ovl_runtime_unimplemented_op(const char* name, uint32_t pc) noexcept {
  velmora::runtime_unimplemented_op(name, pc);
}
void ovl_runtime_idle_backedge(uint32_t t) noexcept { velmora::runtime_idle_backedge(t); }
// Every healed function's entry asks; with no entry hook installed the answer needs no call.
int ovl_gba_mod_function_entry(uint32_t pc, int thumb, GbaOverlayCpu* cpu) noexcept {
  if (!function_entry_hooks_active()) return 0;
  return velmora::gba_mod_function_entry(pc, thumb, reinterpret_cast<GuestCpuState*>(cpu));
}

}  // namespace

namespace {

[[gnu::noinline]] int overlay_should_yield_checked() noexcept {
  if (g_ram_code_written) return 1;
  return velmora::runtime_should_yield_full() ? 1 : 0;
}

// Inside an interrupt handler each healed instruction is a step of the handler's abandon
// limit; once none is left the code gives control back to runtime_irq's loop, which abandons
// the handler.
int handler_steps_spent() noexcept {
  return velmora::g_runtime_irq_depth != 0 && !velmora::runtime_irq_handler_take_step() ? 1 : 0;
}

}  // namespace

// Asked before every healed instruction: the test generated code makes inline, then the call,
// then the handler's step.
int overlay_should_yield() noexcept {
  if (velmora::g_cpu.R[15] >= 0x4000u && velmora::g_runtime_attention.load(std::memory_order_relaxed) == 0)
    return handler_steps_spent();
  return overlay_should_yield_checked() ? 1 : handler_steps_spent();
}

void overlay_call_ram(void (*function)(), uint32_t begin, uint32_t end) {
  if (g_ram_run_count < kRamRunSlots) g_ram_runs[g_ram_run_count] = RamRun{begin, end};
  ++g_ram_run_count;
  overlay_call(function);
  if (--g_ram_run_count == 0 && g_ram_code_written) set_ram_code_written(false);
}

void overlay_callbacks_fill(GbaOverlayCallbacks& t) {
  t = GbaOverlayCallbacks{};
  t.abi = kOverlayAbi;
  t.cpu = reinterpret_cast<GbaOverlayCpu*>(&velmora::g_cpu);
  t.insn_trace = &velmora::g_runtime_insn_trace;
  t.cycles = &velmora::g_runtime_cycles;
  t.stop_pc = &velmora::g_runtime_stop_pc;
  t.bus_read_u32 = ovl_bus_read_u32;
  t.bus_read_u16 = ovl_bus_read_u16;
  t.bus_read_u8 = ovl_bus_read_u8;
  t.bus_write_u32 = ovl_bus_write_u32;
  t.bus_write_u16 = ovl_bus_write_u16;
  t.bus_write_u8 = ovl_bus_write_u8;
  t.arm_cond_passes = ovl_arm_cond_passes;
  t.arm_shift_lsl = ovl_arm_shift_lsl;
  t.arm_shift_lsr = ovl_arm_shift_lsr;
  t.arm_shift_asr = ovl_arm_shift_asr;
  t.arm_shift_ror = ovl_arm_shift_ror;
  t.arm_set_nz = ovl_arm_set_nz;
  t.arm_set_nzc_logic = ovl_arm_set_nzc_logic;
  t.arm_set_nzcv_add = ovl_arm_set_nzcv_add;
  t.arm_set_nzcv_adc = ovl_arm_set_nzcv_adc;
  t.arm_set_nzcv_sub = ovl_arm_set_nzcv_sub;
  t.arm_set_nzcv_sbc = ovl_arm_set_nzcv_sbc;
  t.runtime_dispatch = ovl_runtime_dispatch;
  t.runtime_dispatch_exchange = ovl_runtime_dispatch_exchange;
  t.runtime_call_push_return = ovl_runtime_call_push_return;
  t.runtime_call_should_return = ovl_runtime_call_should_return;
  t.runtime_call_cancel_return = ovl_runtime_call_cancel_return;
  t.runtime_tick = ovl_runtime_tick;
  t.should_yield = overlay_should_yield;
  t.runtime_mem_cycles = ovl_runtime_mem_cycles;
  t.runtime_mul_cycles = ovl_runtime_mul_cycles;
  t.runtime_swi = ovl_runtime_swi;
  t.runtime_irq = ovl_runtime_irq;
  t.runtime_mrs_cpsr = ovl_runtime_mrs_cpsr;
  t.runtime_mrs_spsr = ovl_runtime_mrs_spsr;
  t.runtime_msr_cpsr = ovl_runtime_msr_cpsr;
  t.runtime_msr_spsr = ovl_runtime_msr_spsr;
  t.runtime_read_user_reg = ovl_runtime_read_user_reg;
  t.runtime_write_user_reg = ovl_runtime_write_user_reg;
  t.runtime_exception_return = ovl_runtime_exception_return;
  t.runtime_restore_cpsr_from_spsr = ovl_runtime_restore_cpsr_from_spsr;
  t.runtime_insn_fp = ovl_runtime_insn_fp;
  t.runtime_trace_event = ovl_runtime_trace_event;
  t.runtime_unimplemented_op = ovl_runtime_unimplemented_op;
  t.entry_hook = &velmora::g_runtime_fn_entry_hook;
  t.runtime_idle_backedge = ovl_runtime_idle_backedge;
  t.gba_mod_function_entry = ovl_gba_mod_function_entry;
  t.trace_enabled = &velmora::g_runtime_trace_enabled;
}

void overlay_call(void (*function)()) {
  const bool outermost = g_chain_base == 0;
  if (outermost) g_chain_base = stack_here();
  function();
  if (outermost) g_chain_base = 0;
}

uint64_t overlay_chain_unwinds() { return g_chain_unwinds; }

}  // namespace armv4t
