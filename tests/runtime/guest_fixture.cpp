/*
 * Plays a small ARM and Thumb guest program, in which each instruction sets R15, does its work and
 * charges cycles through runtime_tick. Control moves between functions by tail calls, by dispatch
 * through the two tables at the end, or by a host return when a pending call matches. An interrupt
 * goes from the vector at 0x18 to the BIOS handler, on to the game handler, and back into the BIOS
 * handler at 0x138 through a resume row. Functions log their entries in g_entries, and the game
 * handler records what it saw in g_handler; both are cleared by reset(). make_console() must run
 * before guest code that touches memory, because it attaches the bus.
 */
#include "guest_fixture.h"

#include "runtime/generated_code.h"
#include "runtime/runtime_reset.h"

namespace fixture {
std::vector<Entry> g_entries;
HandlerView g_handler;
}  // namespace fixture

// One instruction unit's opening statements.
#define UNIT(P)                                  \
  g_cpu.R[15] = (P);                             \
  if (runtime_should_yield()) return;            \
  if (g_runtime_insn_trace) runtime_insn_fp()

namespace velmora {

namespace {
void note(uint32_t fn, uint32_t resume) { fixture::g_entries.push_back({fn, resume}); }
}  // namespace

void afunc_00000140();
void afunc_00000128();
void tfunc_08000000();

// SWI vector: B 0x140.
void afunc_00000008() {
  if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x00000008u);
  // UNIT stores the instruction's own address in R15 before asking whether to yield, so a return
  // from here leaves R15 at an instruction that has not run yet. It expands to several statements,
  // one of which returns from the enclosing function, so it cannot be the body of an unbraced if.
  UNIT(0x00000008u);
  // R15 moves to the next instruction before the tick, because an interrupt can be taken inside
  // the tick and its return address comes from R15.
  g_cpu.R[15] = 0x00000140u;
  runtime_tick(3u);
  VELMORA_TAIL_CALL(afunc_00000140);
}

// IRQ vector: B 0x128.
void afunc_00000018() {
  if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x00000018u);
  UNIT(0x00000018u);
  g_cpu.R[15] = 0x00000128u;
  runtime_tick(3u);
  VELMORA_TAIL_CALL(afunc_00000128);
}

// The BIOS interrupt handler: STMFD SP!,{R0-R3,R12,LR}; MOV R0,#0x04000000;
// ADD LR,PC,#0; LDR PC,[R0,#-4]; LDMFD SP!,{R0-R3,R12,LR}; SUBS PC,LR,#4.
void afunc_00000128() {
  uint32_t resume = 0;
  if (g_runtime_resume_pc) {
    uint32_t _resume = g_runtime_resume_pc;
    // The resume address is used once: left set, it would send the next entry of a function with
    // resume points to the wrong place.
    g_runtime_resume_pc = 0u;
    resume = _resume;
    // Each unit below keeps its locals in its own braces, since a goto may not jump into the scope
    // of an initialized variable.
    switch (_resume) {
      case 0x0000012Cu: goto L_0000012C;
      case 0x00000130u: goto L_00000130;
      case 0x00000134u: goto L_00000134;
      case 0x00000138u: goto L_00000138;
      case 0x0000013Cu: goto L_0000013C;
      // An address with no label here counts as a normal entry from the top.
      default: resume = 0; break;
    }
  }
  if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x00000128u);
  note(0x128u, 0);
  {
    UNIT(0x00000128u);
    uint32_t _cyc_00000128 = 1u;
    // The stack grows down with R0 at the lowest address and LR at the highest. With SP at
    // 0x03007FA0, the six words fill 0x03007F88 to 0x03007F9F.
    const uint32_t base = g_cpu.R[13] - 24u;
    const uint32_t regs[6] = {g_cpu.R[0], g_cpu.R[1], g_cpu.R[2], g_cpu.R[3], g_cpu.R[12], g_cpu.R[14]};
    for (uint32_t i = 0; i < 6; ++i) {
      _cyc_00000128 += runtime_mem_cycles(base + 4u * i, 4u, i ? 1 : 0);
      bus_write_u32(base + 4u * i, regs[i]);
    }
    g_cpu.R[13] = base;
    g_cpu.R[15] = 0x0000012Cu;
    runtime_tick(_cyc_00000128);
  }
L_0000012C:
  {
    UNIT(0x0000012Cu);
    g_cpu.R[0] = 0x04000000u;
    g_cpu.R[15] = 0x00000130u;
    runtime_tick(1u);
  }
L_00000130:
  {
    UNIT(0x00000130u);
    // In ARM state PC reads as the instruction's address plus 8, so ADD LR,PC,#0 at 0x130 yields
    // 0x138, the instruction after the jump.
    g_cpu.R[14] = 0x00000138u;
    g_cpu.R[15] = 0x00000134u;
    runtime_tick(1u);
  }
L_00000134:
  {
    UNIT(0x00000134u);
    uint32_t _cyc_00000134 = 2u + runtime_mem_cycles(g_cpu.R[0] - 4u, 4u, 0) + 2u;
    // R0 - 4 is 0x03FFFFFC, the mirror of the word where make_console() stores the game handler's
    // address.
    const uint32_t _w = bus_read_u32(g_cpu.R[0] - 4u);
    g_cpu.R[15] = _w & ~1u;
    runtime_tick(_cyc_00000134);
    VELMORA_TAIL_DISPATCH(_w);
  }
L_00000138:
  // The game handler's BX LR comes back here through the table's 0x138 resume row, and this second
  // note lets tests see it. Resumes at the other addresses leave no entry in the log.
  if (resume) note(0x128u, resume);
  {
    UNIT(0x00000138u);
    uint32_t _cyc_00000138 = 2u;
    const uint32_t base = g_cpu.R[13];
    uint32_t vals[6];
    for (uint32_t i = 0; i < 6; ++i) {
      _cyc_00000138 += runtime_mem_cycles(base + 4u * i, 4u, i ? 1 : 0);
      vals[i] = bus_read_u32(base + 4u * i);
    }
    g_cpu.R[0] = vals[0];
    g_cpu.R[1] = vals[1];
    g_cpu.R[2] = vals[2];
    g_cpu.R[3] = vals[3];
    g_cpu.R[12] = vals[4];
    g_cpu.R[14] = vals[5];
    // Undoes the 24 bytes taken at 0x128, so the interrupt stack ends where it began.
    g_cpu.R[13] = base + 24u;
    g_cpu.R[15] = 0x0000013Cu;
    runtime_tick(_cyc_00000138);
  }
L_0000013C:
  {
    UNIT(0x0000013Cu);
    // LR holds the interrupted address plus 4 in both states: for code stopped at 0x08000002 it is
    // 0x08000006, and the return goes to 0x08000002.
    const uint32_t _r = g_cpu.R[14] - 4u;
    // User (0x10) and System (0x1F) modes have no SPSR to restore from, so there SUBS only sets
    // the flags and branches. In the other modes runtime_exception_return brings back the saved
    // CPSR along with the PC.
    if ((g_cpu.cpsr & 0x1Fu) != 0x10u && (g_cpu.cpsr & 0x1Fu) != 0x1Fu) {
      runtime_tick(3u);
      runtime_exception_return(_r);
      return;
    }
    arm_set_nzcv_sub(g_cpu.R[14], 4u, _r);
    g_cpu.R[15] = _r & ~3u;
    runtime_tick(3u);
    VELMORA_TAIL_DISPATCH(_r & ~3u);
  }
}

// The BIOS SWI handler: MOV R0,#0x5A; MOVS PC,LR.
void afunc_00000140() {
  // Same single-use resume as in the interrupt handler, with 0x144 as the one resume point; a
  // resume there skips the note.
  if (g_runtime_resume_pc) {
    uint32_t _resume = g_runtime_resume_pc;
    g_runtime_resume_pc = 0u;
    switch (_resume) {
      case 0x00000144u: goto L_00000144;
      default: break;
    }
  }
  if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x00000140u);
  note(0x140u, 0);
  {
    UNIT(0x00000140u);
    // A recognizable value, by which a test can tell that the BIOS handler ran and not the SWI
    // hook.
    g_cpu.R[0] = 0x5Au;
    g_cpu.R[15] = 0x00000144u;
    runtime_tick(1u);
  }
L_00000144:
  {
    UNIT(0x00000144u);
    if ((g_cpu.cpsr & 0x1Fu) != 0x10u && (g_cpu.cpsr & 0x1Fu) != 0x1Fu) {
      runtime_tick(3u);
      // Unlike the interrupt return, nothing is subtracted: LR already points past the SWI. For
      // the SWI at 0x08000300 it is 0x08000302.
      runtime_exception_return(g_cpu.R[14]);
      return;
    }
    g_cpu.R[15] = g_cpu.R[14] & ~3u;
    runtime_tick(3u);
    VELMORA_TAIL_DISPATCH(g_cpu.R[14] & ~3u);
  }
}

// Shares address 0x200 with the Thumb function below. Only the flag word of their table rows tells
// them apart, and the log shows which was chosen.
void afunc_00000200() {
  if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x00000200u);
  note(0x200u, 0);
}

void tfunc_00000200() {
  if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x00000200u);
  note(0x201u, 0);  // odd tag: the Thumb function at 0x200
}

void afunc_000002F0() {
  if (g_runtime_resume_pc) {
    uint32_t _resume = g_runtime_resume_pc;
    g_runtime_resume_pc = 0u;
    switch (_resume) {
      // The resume points do not continue any guest code; they just log the address. 0x300 is also
      // the plain entry of the next function, so the log shows whether a resume there came to this
      // one.
      case 0x000002F4u:
      case 0x000002F8u:
      case 0x000002FCu:
      case 0x00000300u:
      case 0x00000304u:
        note(0x2F0u, _resume);
        return;
      default: break;
    }
  }
  if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x000002F0u);
  note(0x2F0u, 0);
}

void afunc_00000300() {
  if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x00000300u);
  // Logs the pending resume address without consuming it, so an address left set on a normal entry
  // becomes visible.
  note(0x300u, g_runtime_resume_pc);
}

// The game's interrupt handler (ARM, in IWRAM): acknowledges IE&IF, counts, BX LR.
void afunc_03000100() {
  if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x03000100u);
  note(0x03000100u, 0);
  {
    UNIT(0x03000100u);
    uint32_t _cyc = 2u + runtime_mem_cycles(0x04000200u, 2u, 0) + runtime_mem_cycles(0x04000202u, 2u, 0);
    const uint32_t bits = uint32_t(bus_read_u16(0x04000200u)) & uint32_t(bus_read_u16(0x04000202u));
    g_cpu.R[1] = bits;
    // The bits accumulate over all calls since the reset, while mode and call_floor keep the
    // latest call's values.
    fixture::g_handler.irq_bits |= bits;
    fixture::g_handler.mode = g_cpu.cpsr & 0x1Fu;
    fixture::g_handler.call_floor = g_runtime_call_floor;
    g_cpu.R[15] = 0x03000104u;
    runtime_tick(_cyc);
  }
  {
    UNIT(0x03000104u);
    uint32_t _cyc = 1u + runtime_mem_cycles(0x04000202u, 2u, 0);
    if (runtime_trace_enabled())
      runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x03000104u, 0x04000202u, g_cpu.R[1] & 0xFFFFu, 2u);
    // Writing a 1 to an IF bit clears it, so writing back IE & IF acknowledges just the enabled
    // requests. R1 may be overwritten because the BIOS handler saved it.
    bus_write_u16(0x04000202u, uint16_t(g_cpu.R[1]));
    g_cpu.R[15] = 0x03000108u;
    runtime_tick(_cyc);
  }
  {
    UNIT(0x03000108u);
    const uint32_t n = bus_read_u32(fixture::kIrqCounter) + 1u;
    bus_write_u32(fixture::kIrqCounter, n);
    ++fixture::g_handler.calls;
    g_cpu.R[15] = 0x0300010Cu;
    runtime_tick(4u);
  }
  {
    UNIT(0x0300010Cu);
    const uint32_t _bxt = g_cpu.R[14];
    g_cpu.R[15] = _bxt & ~1u;
    if (_bxt & 1u) g_cpu.cpsr |= CPSR_T_BIT; else g_cpu.cpsr &= ~CPSR_T_BIT;
    runtime_tick(3u);
    // On the interrupt path LR is 0x138, which no call pushed as a pending return, so control goes
    // on to the dispatch and re-enters the BIOS handler there.
    if (runtime_call_should_return(g_cpu.R[15])) return;
    VELMORA_TAIL_DISPATCH_WITH_EXCHANGE(_bxt);
  }
}

// Main loop: ADD R0,#1; B loop.
void tfunc_08000000() {
  if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000000u);
  note(0x08000000u, 0);
// The label sits below the hook and the note, so they run once per entry and not once per pass.
// The loop has no exit of its own; it relies on the yield check in UNIT.
L_08000000:
  UNIT(0x08000000u);
  g_cpu.R[0] += 1u;
  g_cpu.R[15] = 0x08000002u;
  runtime_tick(1u);
  UNIT(0x08000002u);
  g_cpu.R[15] = 0x08000000u;
  if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_BRANCH, 0x08000002u, 0x08000000u, 0u, 0u);
  runtime_tick(3u);
  goto L_08000000;
}

// STRB R0,[R1] with R1 = HALTCNT; the code after it is its own function.
void tfunc_08000100() {
  if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000100u);
  note(0x08000100u, 0);
  UNIT(0x08000100u);
  uint32_t _cyc = 1u + runtime_mem_cycles(0x04000301u, 1u, 0);
  // This byte write requests the halt. R15 then names 0x08000102, so a yield during the halt
  // leaves the address at which to go on.
  bus_write_u8(0x04000301u, 0u);
  g_cpu.R[15] = 0x08000102u;
  runtime_tick(_cyc);
  g_cpu.R[15] = 0x08000102u;
  runtime_dispatch(0x08000102u);
}

void tfunc_08000102() {
  if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000102u);
  note(0x08000102u, 0);
  UNIT(0x08000102u);
  // R5 counts passes through the code after the halt, which lets tests see that nothing ran there
  // before the wake-up.
  g_cpu.R[5] += 1u;
  g_cpu.R[15] = 0x08000104u;
  runtime_tick(1u);
  UNIT(0x08000104u);
  g_cpu.R[15] = 0x08000000u;
  runtime_tick(3u);
  VELMORA_TAIL_CALL(tfunc_08000000);
}

void afunc_08000200() {
  if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000200u);
  note(0x08000200u, 0);
}

// SWI 6 (Thumb).
void tfunc_08000300() {
  if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000300u);
  note(0x08000300u, 0);
  UNIT(0x08000300u);
  // The SWI's return address must be in R15 before the call. No cycles are charged here: a SWI
  // served by the hook leaves the cycle count unchanged.
  g_cpu.R[15] = 0x08000302u;
  VELMORA_TAIL_SWI(0x06u);
}

void tfunc_08000302() {
  if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000302u);
  note(0x08000302u, 0);
}

// BL callee; MOV R8,#0x77; B self.
void tfunc_08000400() {
  if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000400u);
  note(0x08000400u, 0);
  UNIT(0x08000400u);
  g_cpu.R[14] = 0x08000404u + 0u;
  g_cpu.R[15] = 0x08000402u;
  runtime_tick(1u);
  {
    UNIT(0x08000402u);
    // The first half of BL left PC + 4 = 0x08000404 in LR; adding 2 * 0x7E = 0xFC gives the callee
    // at 0x08000500.
    const uint32_t _blt = (g_cpu.R[14] + 2u * 0x7Eu) & ~1u;  // 0x08000500
    g_cpu.R[14] = 0x08000404u | 1u;
    g_cpu.R[15] = _blt;
    // The return must be pending before the dispatch, so that the callee's BX LR can end in a host
    // return to this frame.
    runtime_call_push_return(0x08000404u);
    runtime_tick(3u);
    runtime_dispatch(_blt);
    // A callee that yielded comes back with R15 elsewhere. The pending return is then withdrawn
    // and this frame gives up, since going on would run the code after the call too early.
    if (g_cpu.R[15] != 0x08000404u) {
      runtime_call_cancel_return(0x08000404u);
      return;
    }
    g_cpu.R[15] = 0x08000404u;
    runtime_tick(0u);
  }
  UNIT(0x08000404u);
  // Marks that execution got past the call.
  g_cpu.R[8] = 0x77u;
  g_cpu.R[15] = 0x08000406u;
  runtime_tick(1u);
L_08000406:
  UNIT(0x08000406u);
  g_cpu.R[15] = 0x08000406u;
  runtime_tick(3u);
  runtime_idle_backedge(0x08000406u);
  goto L_08000406;
}

// ADD R7,#1; BX LR.
void tfunc_08000500() {
  if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000500u);
  note(0x08000500u, 0);
  UNIT(0x08000500u);
  g_cpu.R[7] += 1u;
  g_cpu.R[15] = 0x08000502u;
  runtime_tick(1u);
  UNIT(0x08000502u);
  // Called from 0x08000402, LR is 0x08000405: bit 0 keeps Thumb state and R15 becomes 0x08000404,
  // the pending return, so this goes back to the caller's host frame. Without such an entry it
  // dispatches to LR instead.
  const uint32_t _bxt = g_cpu.R[14];
  g_cpu.R[15] = _bxt & ~1u;
  if (_bxt & 1u) g_cpu.cpsr |= CPSR_T_BIT; else g_cpu.cpsr &= ~CPSR_T_BIT;
  runtime_tick(3u);
  if (runtime_call_should_return(g_cpu.R[15])) return;
  VELMORA_TAIL_DISPATCH_WITH_EXCHANGE(_bxt);
}

// Each row holds a guest address, a flag word and a host function. 0x000 marks an ARM entry, 0x001
// a Thumb entry and 0x100 a resume point inside an ARM function. Rows ascend by address and then
// by flag word, as the two rows for 0x300 show. A resume row needs a matching case in its
// function, or the function starts from the top.
const DispatchEntry kBiosDispatchTable[] = {
    {0x008u, 0x000u, afunc_00000008},
    {0x018u, 0x000u, afunc_00000018},
    {0x128u, 0x000u, afunc_00000128},
    {0x12Cu, 0x100u, afunc_00000128},
    {0x130u, 0x100u, afunc_00000128},
    {0x134u, 0x100u, afunc_00000128},
    {0x138u, 0x100u, afunc_00000128},
    {0x13Cu, 0x100u, afunc_00000128},
    {0x140u, 0x000u, afunc_00000140},
    {0x144u, 0x100u, afunc_00000140},
    {0x200u, 0x000u, afunc_00000200},
    {0x200u, 0x001u, tfunc_00000200},
    {0x2F0u, 0x000u, afunc_000002F0},
    {0x2F4u, 0x100u, afunc_000002F0},
    {0x2F8u, 0x100u, afunc_000002F0},
    {0x2FCu, 0x100u, afunc_000002F0},
    {0x300u, 0x000u, afunc_00000300},
    {0x300u, 0x100u, afunc_000002F0},
    {0x304u, 0x100u, afunc_000002F0},
};
const uint32_t kBiosDispatchTableCount = sizeof(kBiosDispatchTable) / sizeof(kBiosDispatchTable[0]);

// No resume rows here, and these functions never look at g_runtime_resume_pc. Code to be entered
// after a halt or a SWI is therefore a function with its own row, such as 0x08000102 and
// 0x08000302.
const DispatchEntry kGameDispatchTable[] = {
    {0x03000100u, 0x000u, afunc_03000100},
    {0x08000000u, 0x001u, tfunc_08000000},
    {0x08000100u, 0x001u, tfunc_08000100},
    {0x08000102u, 0x001u, tfunc_08000102},
    {0x08000200u, 0x000u, afunc_08000200},
    {0x08000300u, 0x001u, tfunc_08000300},
    {0x08000302u, 0x001u, tfunc_08000302},
    {0x08000400u, 0x001u, tfunc_08000400},
    {0x08000500u, 0x001u, tfunc_08000500},
};
const uint32_t kGameDispatchTableCount = sizeof(kGameDispatchTable) / sizeof(kGameDispatchTable[0]);

}  // namespace velmora

namespace fixture {

void reset() {
  velmora::runtime_reset_for_tests();
  g_entries.clear();
  g_handler = HandlerView{};
}

// The caller must keep the returned Console alive while the runtime uses it, since the runtime is
// given raw pointers. Moving the Console is fine, because the bus and picture unit stay where they
// are on the heap.
Console make_console() {
  Console c;
  c.bus = std::make_unique<gba::GbaBus>();
  c.ppu = std::make_unique<gba::GbaPpu>();
  c.bus->io.ppu = c.ppu.get();
  c.bus->io.bus = c.bus.get();
  // Attaching comes before the memory write below, which names no bus and so goes to the attached
  // one.
  velmora::runtime_attach_bus(c.bus.get());
  velmora::runtime_attach_ppu(c.ppu.get());
  velmora::runtime_cpu_attach(c.bus.get());
  velmora::runtime_reschedule(c.bus.get(), c.ppu.get());
  // The BIOS handler jumps through the word at 0x03FFFFFC (IWRAM mirror of 0x03007FFC).
  velmora::bus_write_u32(0x03007FFCu, kGameIrqHandler);
  return c;
}

}  // namespace fixture
