// The emitter frame: the text printed once per function and around every instruction unit,
// and the analysis that marks loop heads, idle back-edges and subroutine returns.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "armv4t/disassembler.h"
#include "codegen_fixture.h"

namespace {

using namespace codegen_test;

// The expected text is compared whole, so an added, missing or reordered line fails. The frame
// runs from the mod test through the entry hook to the unit, then to the way out.
TEST(CodegenFrame, AOneInstructionFunctionPrintsTheWholeFrameInOrder) {
  const FunctionImage f = function_image(0x08000000, false, {0xE3A00001});  // MOV r0, #1
  // The key pairs the address with the CPU state, 0 for ARM and 1 for Thumb. The same state
  // appears as the second argument of the printed mod test.
  const std::unordered_set<uint64_t> mod_keys = {armv4t::finder_key(0x08000000, 0)};
  // The comment line is built by the disassembler itself, so a change in its wording does not
  // break this test.
  const std::string comment = "    /* 08000000  " + armv4t::armv4t_disassemble(arm(0xE3A00001, 0x08000000)) + " */\n";
  // The cycle local is set to 1 where it is declared and then assigned the base charge, which is
  // also 1 for a plain MOV. The next address, 0x08000004, lies past the only instruction, so the
  // function ends by dispatching there instead of running on.
  EXPECT_EQ(emit(f, {}, &mod_keys),
            lines({"    if (gba_mod_function_entry(0x08000000u, 0u, &g_cpu)) return;",
                   "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000000u);"}) +
                comment +
                lines({"    g_cpu.R[15] = 0x08000000u;", "    if (runtime_should_yield()) return;",
                       "    if (g_runtime_insn_trace) runtime_insn_fp();", "    uint32_t _cyc_08000000 = 1u;",
                       "    _cyc_08000000 = 1u;", "    uint32_t _r_08000000;", "    _r_08000000 = 0x00000001u;",
                       "    g_cpu.R[0] = _r_08000000;", "    g_cpu.R[15] = 0x08000004u;",
                       "    runtime_tick(_cyc_08000000);", "    /* fall-through to 0x08000004 */",
                       "    g_cpu.R[15] = 0x08000004u;", "    runtime_dispatch(0x08000004u);", "    return;"}));
  // Without the key in the set there is no mod-entry test.
  EXPECT_EQ(emit(f).find("gba_mod_function_entry"), std::string::npos);
}

TEST(CodegenFrame, ConditionNeverAndUndefinedForms) {
  struct Case {
    const char* what;
    armv4t::DecodedInsn insn;
    // An empty text selects the single-line check in the loop instead of a full comparison.
    std::string text;
  };
  // The cycle local is declared outside the condition test, so a MOVNE that fails still ticks 1.
  // The NV form has no local and no yield test, and the undefined form neither advances r15 nor
  // ticks.
  const Case kCases[] = {
      {"MOVNE wraps its statements in the condition test, indented eight blanks", arm(0x13A00001),
       lines({"    g_cpu.R[15] = 0x08000100u;", "    if (runtime_should_yield()) return;",
              "    if (g_runtime_insn_trace) runtime_insn_fp();", "    uint32_t _cyc_08000100 = 1u;",
              "    if (arm_cond_passes(0x1u)) {", "        _cyc_08000100 = 1u;", "        uint32_t _r_08000100;",
              "        _r_08000100 = 0x00000001u;", "        g_cpu.R[0] = _r_08000100;", "    }",
              "    g_cpu.R[15] = 0x08000104u;", "    runtime_tick(_cyc_08000100);"})},
      {"LT prints the digit b", thumb(0xDB00),  // BLT
       ""},
      {"condition NV never executes and ticks 1", arm(0xF3A00001),
       lines({"    /* cond NV: never executes */", "    g_cpu.R[15] = 0x08000100u;",
              "    if (g_runtime_insn_trace) runtime_insn_fp();", "    g_cpu.R[15] = 0x08000104u;",
              "    runtime_tick(1u);"})},
      {"an undefined instruction stops the program if it runs", arm(0xE7F000F0),
       lines({"    /* undefined instruction at 0x8000100 */", "    runtime_unimplemented_op(\"undefined\", 0x08000100u);",
              "    return;"})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string text = armv4t::arm_codegen_emit_instruction(c.insn, env_of(c.insn));
    if (c.text.empty()) {
      // This branch looks for LT's digit whatever the case is, so it fits BLT alone: bits 8 to 11
      // of 0xDB00 are 0xB.
      EXPECT_NE(text.find("    if (arm_cond_passes(0xbu)) {\n"), std::string::npos) << text;
    } else {
      EXPECT_EQ(text, c.text);
    }
  }
  // Forms the emitter has no lowering for (BLX, a shift by register of kind RRX) stop the
  // program in the printed code, inside the unit.
  armv4t::DecodedInsn blx = arm(0xE12FFF30);
  // The type is set by hand, so the test reaches the BLX path whatever the decoder made of the
  // word.
  blx.type = armv4t::kInsnBlx;
  EXPECT_NE(armv4t::arm_codegen_emit_instruction(blx, env_of(blx))
                .find("    runtime_unimplemented_op(\"blx\", 0x08000100u);\n    return;\n"),
            std::string::npos);
}

// The charge is an assignment that replaces the initial 1; the lowerings then add their memory
// cycles with +=.
TEST(CodegenFrame, TheBaseChargeOfEachClass) {
  struct Case {
    const char* what;
    armv4t::DecodedInsn insn;
    // The four leading blanks matter: the declaration has only one blank before the local's name,
    // so it cannot pass for a charge of 1.
    const char* charge;  // the assignment line, or null for none
  };
  // Writing r15 costs 2 more, so MOV pc is 1 + 2 = 3, while CMP pc only reads it and stays at 1. A
  // shift by register adds 1. The first half of a Thumb BL does not branch and costs 1; the second
  // does and costs 3.
  const Case kCases[] = {
      {"MOV pc, r0", arm(0xE1A0F000), "    _cyc_08000100 = 3u;\n"},
      {"ADD r0, r1, r2, LSL r3", arm(0xE0810312), "    _cyc_08000100 = 2u;\n"},
      {"LDR pc, [sp]", arm(0xE59DF000), "    _cyc_08000100 = 4u;\n"},
      {"POP {r4, pc}", thumb(0xBD10), "    _cyc_08000100 = 4u;\n"},
      {"CMP pc, r0", arm(0xE15F0000), "    _cyc_08000100 = 1u;\n"},
      {"LDMIA r0, {} (an empty list loads r15)", arm(0xE8900000), "    _cyc_08000100 = 4u;\n"},
      {"STMIA r0, {}", arm(0xE8800000), "    _cyc_08000100 = 1u;\n"},
      {"SWP (its read and write are charged by its lowering)", arm(0xE1020091), "    _cyc_08000100 = 2u;\n"},
      {"B", arm(0xEA000010), "    _cyc_08000100 = 3u;\n"},
      {"Thumb BL, first half", thumb(0xF000), "    _cyc_08000100 = 1u;\n"},
      {"Thumb BL, second half", thumb(0xF800), "    _cyc_08000100 = 3u;\n"},
      {"SWI", arm(0xEF060000), nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string text = armv4t::arm_codegen_emit_instruction(c.insn, env_of(c.insn));
    if (c.charge) {
      EXPECT_NE(text.find(c.charge), std::string::npos) << text;
    } else {
      // The line break before the blanks ties the search to an assignment, so the declaration may
      // still be present.
      EXPECT_EQ(text.find("\n    _cyc_08000100 = "), std::string::npos) << text;
    }
  }
}

TEST(CodegenFrame, LoopHeadsAndIdleBackEdges) {
  // loop: LDR r1, [r0]; CMP r1, #0; BEQ loop   (polls memory: an idle loop)
  const FunctionImage idle = function_image(0x08000200, false, {0xE5901000, 0xE3510000, 0x0AFFFFFC});
  const std::string text = emit(idle);
  // The label text is 12 characters long with its line break, so it must end exactly where the
  // unit's comment begins. If both were absent, the two sides would still differ.
  EXPECT_EQ(text.find("L_08000200:\n"), text.find("    /* 08000200") - 12) << "no label before the loop head";
  EXPECT_NE(text.find("runtime_idle_backedge(0x08000200u);"), std::string::npos);
  EXPECT_NE(text.find("goto L_08000200;"), std::string::npos);
  // The same loop with a store in its body is no idle loop.
  const FunctionImage busy = function_image(0x08000200, false, {0xE5801000, 0xE3510000, 0x0AFFFFFC});
  // A back-edge stays a plain goto when it is not idle, so only the runtime call disappears.
  EXPECT_EQ(emit(busy).find("runtime_idle_backedge"), std::string::npos);
  EXPECT_NE(emit(busy).find("goto L_08000200;"), std::string::npos);
  // `b .` as a whole function: a labelled idle loop that never leaves the function.
  const FunctionImage spin = function_image(0x08000140, false, {0xEAFFFFFE});
  const std::string spin_text = emit(spin);
  EXPECT_NE(spin_text.find("L_08000140:\n"), std::string::npos) << spin_text;
  // The call must stand directly before the goto, since nothing after the jump would run.
  EXPECT_NE(spin_text.find("runtime_idle_backedge(0x08000140u);\n    goto L_08000140;"), std::string::npos) << spin_text;
}

TEST(CodegenFrame, SubroutineReturnsAreRecognised) {
  struct Case {
    const char* what;
    bool thumb;
    // Each code runs in a straight line, so what the registers hold at the BX follows from the
    // instructions before it.
    std::vector<uint32_t> code;  // the BX last
    bool return_site;
  };
  // A register counts while it holds an unchanged copy of lr. The shifted move gives another
  // value, and a BL overwrites lr but leaves the copy in r0 alone. A popped register counts too,
  // but a load through r1 does not, because it is not from the stack.
  const Case kCases[] = {
      {"BX r0 after MOV r0, lr", false, {0xE1A0000E, 0xE12FFF10}, true},
      {"BX r0 after MOV r0, lr, LSL #1", false, {0xE1A0008E, 0xE12FFF10}, false},
      {"a BL in between clears lr's flag, not r0's", false, {0xE1A0000E, 0xEB000010, 0xE12FFF10}, true},
      {"BX r0 once r0 is written again", false, {0xE1A0000E, 0xE3A00001, 0xE12FFF10}, false},
      {"BX r3 right after POP {r3}", true, {0xBC08, 0x4718}, true},
      {"BX r3 after LDMIA r1!, {r3}", true, {0xC908, 0x4718}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const FunctionImage f = function_image(0x08000300, c.thumb, c.code);
    const bool check = emit(f).find("if (runtime_call_should_return(g_cpu.R[15])) return;") != std::string::npos;
    EXPECT_EQ(check, c.return_site);
  }
}

TEST(CodegenFrame, LabelsBringTheResumeSwitchAndABlockPerUnit) {
  FunctionImage f = function_image(0x00000100, false, {0xE3A00001, 0xE3A01002, 0xE3A02003});
  // The labels are set by hand because this straight code has no branch to create them. The first
  // address gets none.
  f.function.labels = {0x104, 0x108};
  const std::string text = emit(f);
  // The resume address is copied and cleared before the switch, so it is used once. The switch
  // comes before the entry hook, so a resumed function skips the hook, and an address without a
  // case falls through to a normal start.
  EXPECT_EQ(text.substr(0, text.find("    if (g_runtime_fn_entry_hook)")),
            lines({"    if (g_runtime_resume_pc) {",
                   "        uint32_t _resume = g_runtime_resume_pc; g_runtime_resume_pc = 0u;",
                   "        switch (_resume) {", "        case 0x00000104u: goto L_00000104;",
                   "        case 0x00000108u: goto L_00000108;", "        default: break;", "        }", "    }"}));
  // C++ forbids a goto past an initialised local in the same scope. Closing each unit's block
  // before the next label keeps its cycle local out of the way.
  EXPECT_NE(text.find("    }\nL_00000104:\n    /* 00000104"), std::string::npos) << "a label stands outside the blocks";
  EXPECT_NE(text.find(" */\n    {\n    g_cpu.R[15] = 0x00000108u;\n"), std::string::npos) << text;
}

TEST(CodegenFrame, TextHelpers) {
  EXPECT_EQ(armv4t::arm_codegen_hex_literal(0xABCu), "0x00000ABCu");
  EXPECT_EQ(armv4t::arm_codegen_insn_suffix(0x08000ABC), "_08000ABC");
  EXPECT_EQ(armv4t::arm_codegen_cycle_local(0x08000ABC), "_cyc_08000ABC");
  // Reading r15 gives a constant, P + 8 in ARM state and P + 4 in Thumb, here with P = 0x08000100.
  // Other registers are read at run time.
  EXPECT_EQ(armv4t::arm_codegen_reg_value(15, arm(0xE1A00000)), "0x08000108u");
  EXPECT_EQ(armv4t::arm_codegen_reg_value(15, thumb(0x0000)), "0x08000104u");
  EXPECT_EQ(armv4t::arm_codegen_reg_value(7, arm(0xE1A00000)), "g_cpu.R[7]");
  std::string long_text;
  // The length is far beyond a usual small format buffer, so a cut-off result would show in the
  // size.
  armv4t::arm_codegen_appendf(long_text, "%s", std::string(2000, 'x').c_str());
  EXPECT_EQ(long_text.size(), 2000u);
}

// The self-heal worker emits on its own thread while the emulation thread runs: the emitter
// keeps no state, so the same inputs give the same text on any number of threads at once.
TEST(CodegenFrame, TheSameInputsGiveTheSameTextOnEveryThread) {
  // The code mixes a push, a shift by register, a load, a call, a backward branch and a pop into
  // pc. The BNE at 0x0800040A goes to 0x0800040A + 4 - 12 = 0x08000402, the label set below.
  FunctionImage f = function_image(0x08000400, true, {0xB5F0, 0x4088, 0x6808, 0xF000, 0xF800, 0xD1FA, 0xBDF0});
  f.function.labels = {0x08000402};
  const armv4t::KnownFunctions known = {{armv4t::finder_key(0x08000400, 1), "tfunc_08000400"}};
  // The reference text is made before any thread starts.
  const std::string expected = emit(f, known);
  // The slots exist before the threads do, and each thread writes only its own, so no lock is
  // needed.
  std::vector<std::string> texts(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < texts.size(); ++t)
    threads.emplace_back([&, t] {
      // Each pass overwrites the slot, so the last text is the one compared; the earlier passes
      // keep the threads overlapping.
      for (int i = 0; i < 200; ++i) texts[t] = emit(f, known);
    });
  // Joining comes before the comparison, since reading a slot while its thread still writes it
  // would be a data race.
  for (std::thread& t : threads) t.join();
  for (const std::string& text : texts) EXPECT_EQ(text, expected);
}

}  // namespace
