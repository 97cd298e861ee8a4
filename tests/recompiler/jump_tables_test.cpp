// Jump-table discovery and value tracking inside the finder's scan: switch idioms of the
// fixture image (tests/guest/finder_cases.s) with their exact "[jt]" report lines, values
// carried through registers and stack slots, and the order of the per-instruction steps.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "armv4t/decoder.h"
#include "common/env.h"
#include "finder_fixture.h"
#include "recompiler/finder.h"
#include "recompiler/jump_tables.h"
#include "support/scoped_env.h"

namespace {

using armv4t::EmitContext;
using finder_test::GuestImage;

std::string jt_line(uint32_t base, uint32_t site, bool bx, uint32_t want, size_t got, const char* outcome) {
  char text[160];
  std::snprintf(text, sizeof text, "[jt] base=0x%08X site=0x%08X %-6s bound=%-4s want=%u got=%zu -> %s\n", base,
                site, bx ? "BX" : "MOVpc", want != 0 ? "yes" : "no", want, got, outcome);
  return text;
}

struct JtLine {
  const char* base;
  const char* site;
  bool bx;
  uint32_t want;
  size_t got;
  const char* outcome;
};

struct Code {
  const char* at;
  int thumb;
};

struct SwitchCase {
  const char* name;
  std::vector<Code> seeds;
  std::vector<JtLine> lines;
  std::vector<Code> present;  // functions that must exist
  std::vector<Code> absent;   // functions that must not
  bool no_jump_tables = false;
  bool literal_seeds = true;
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

std::vector<SwitchCase> switch_cases() {
  return {
      {"BoundedSixEntriesEmitted",
       {{"case_switch_bhi", 1}},
       {{"table_six", "case_switch_bhi+0xC", false, 6, 6, "EMIT"}},
       {{"tcase_0", 1}, {"tcase_1", 1}, {"tcase_2", 1}, {"tcase_3", 1}, {"tcase_4", 1}, {"tcase_5", 1}},
       {}},
      {"CarrySetBoundGivesFiveEntries",
       {{"case_switch_bcs", 1}},
       {{"table_six_b", "case_switch_bcs+0xC", false, 5, 5, "EMIT"}},
       {{"ucase_0", 1}, {"ucase_4", 1}},
       {{"ucase_5", 1}}},
      {"CompareWithZeroGivesNoBound",
       {{"case_switch_cmp0", 1}},
       {{"table_six_c", "case_switch_cmp0+0xC", false, 0, 6, "EMIT"}},
       {{"vcase_0", 1}, {"vcase_5", 1}},
       {}},
      {"ZeroThirdEntryRejectsABoundedTable",
       {{"case_switch_hole", 1}},
       {{"table_hole", "case_switch_hole+0xC", false, 6, 2, "reject"}},
       {},
       {{"wcase_0", 1}, {"wcase_1", 1}}},
      {"TableInsideAnEarlierTableOverlaps",
       {{"case_switch_bhi", 1}, {"case_switch_inner", 1}},
       {{"table_six", "case_switch_bhi+0xC", false, 6, 6, "EMIT"},
        {"table_six+8", "case_switch_inner+0xC", false, 4, 0, "overlap"}},
       {{"tcase_0", 1}},
       {}},
      {"EntriesOutsideTheImageReject",
       {{"case_switch_outside", 1}},
       {{"table_outside", "case_switch_outside+0xC", false, 2, 0, "reject"}},
       {},
       {}},
      {"WriteToTheLoadedRegisterDisarmsTheWatch",
       {{"case_switch_disarm", 1}},
       {},
       {{"case_switch_disarm", 1}},
       {{"tcase_0", 1}}},
      {"CallToBxVeneerIsABxSite",
       {{"case_switch_veneer", 1}},
       {{"table_veneer", "case_switch_veneer+0xE", true, 3, 3, "EMIT"}},
       {{"xcase_0", 1}, {"xcase_1", 1}, {"xcase_2", 1}},
       {{"xcase_3", 1}}},
      {"ArmRegisterOffsetLoadAndBxTakesSetsFromBit0",
       {{"case_arm_bx_table", 0}},
       {{"table_arm_bx", "case_arm_bx_table+0x10", true, 4, 4, "EMIT"}},
       {{"acase_0", 0}, {"tcase_arm_1", 1}, {"acase_2", 0}, {"tcase_arm_3", 1}},
       {{"tcase_arm_1", 0}}},
      {"ArmRegisterOffsetLoadAndMovPc",
       {{"case_arm_mov_table", 0}},
       {{"table_arm_mov", "case_arm_mov_table+0x10", false, 2, 2, "EMIT"}},
       {{"bcase_0", 0}, {"bcase_1", 0}},
       {}},
      {"NoJumpTablesSwitchScansOnWithoutATable",
       {{"case_switch_bhi", 1}},
       {},
       {{"case_switch_bhi", 1}, {"case_switch_bhi+0xE", 1}},
       {{"tcase_0", 1}},
       true},
      {"StackSlotCarriesTheReturnAddress",
       {{"case_stack_slot", 1}},
       {},
       {{"stack_return", 1}},
       {},
       false,
       false},
      {"CallThroughRegisterNotesTheReturnAddress",
       {{"case_call_register", 0}},
       {},
       {{"case_call_register+0xC", 0}, {"call_target", 1}},
       {},
       false,
       false},
      {"LoadIntoPcKeepsTheInstructionSet",
       {{"case_ldr_pc_odd", 0}},
       {},
       {{"ldr_pc_target", 0}},
       {{"ldr_pc_target", 1}},
       false,
       false},
  };
}

class SwitchIdioms : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchIdioms, ReportAndFunctions) {
  FINDER_REQUIRE_GUEST(g, "finder_cases");
  const SwitchCase& c = GetParam();
  std::vector<std::string> log;
  EmitContext ctx = finder_test::context_for(g, &log);
  ctx.no_jump_tables = c.no_jump_tables;
  ctx.literal_pointer_seeds = c.literal_seeds;
  for (const Code& s : c.seeds) armv4t::finder_add_seed(ctx, finder_test::seed(g.at(s.at), s.thumb));
  armv4t::finder_run(ctx, 256);

  std::vector<std::string> expected;
  for (const JtLine& l : c.lines)
    expected.push_back(jt_line(g.at(l.base), g.at(l.site), l.bx, l.want, l.got, l.outcome));
  EXPECT_EQ(log, expected);
  for (const Code& p : c.present) EXPECT_NE(finder_test::find(ctx, g.at(p.at), p.thumb), nullptr) << p.at;
  for (const Code& a : c.absent) EXPECT_EQ(finder_test::find(ctx, g.at(a.at), a.thumb), nullptr) << a.at;
}

INSTANTIATE_TEST_SUITE_P(Cases, SwitchIdioms, ::testing::ValuesIn(switch_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JumpTables, EntriesAreNamedAfterTheTableAndTheTableIsExcluded) {
  FINDER_REQUIRE_GUEST(g, "finder_cases");
  EmitContext ctx = finder_test::context_for(g, nullptr);
  armv4t::finder_add_seed(ctx, finder_test::seed(g.at("case_switch_bhi"), 1));
  armv4t::finder_run(ctx, 256);
  const uint32_t base = g.at("table_six");
  for (int i = 0; i < 6; ++i) {
    const armv4t::FoundFunction* f = finder_test::find(ctx, g.at("tcase_" + std::to_string(i)), 1);
    ASSERT_NE(f, nullptr);
    char name[32];
    std::snprintf(name, sizeof name, "autojt_%08X_%02u", base, static_cast<unsigned>(i));
    EXPECT_EQ(f->name, name);
  }
  ASSERT_EQ(ctx.excluded.size(), 1u);
  EXPECT_EQ(ctx.excluded[0].start, base);
  EXPECT_EQ(ctx.excluded[0].end, base + 24);
  EXPECT_EQ(ctx.excluded[0].note, "auto jump_table");
}

TEST(JumpTables, SelfReferencingTableEndsWithBoundedWork) {
  FINDER_REQUIRE_GUEST(g, "finder_cases");
  std::vector<std::string> log;
  EmitContext ctx = finder_test::context_for(g, &log);
  armv4t::finder_add_seed(ctx, finder_test::seed(g.at("case_switch_self"), 1));
  armv4t::finder_run(ctx, 256);
  const uint32_t table = g.at("table_self");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], jt_line(table, g.at("case_switch_self+8"), false, 0, 4, "EMIT"));
  // The entry that names the table itself starts inside the excluded bytes: an empty function.
  const armv4t::FoundFunction* f = finder_test::find(ctx, table, 1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->end, f->start);
}

TEST(JumpTables, EnvironmentSwitchesAreReadIntoTheContext) {
  test_support::ScopedEnv no_tables("VELMORA_NO_JT", "");
  test_support::ScopedEnv report("VELMORA_JT_REPORT", std::nullopt);
  common::env_cache_reset();
  const EmitContext a = armv4t::emit_context_init(nullptr, 0, 0);
  EXPECT_TRUE(a.no_jump_tables);  // set to anything, even empty
  EXPECT_FALSE(a.jump_table_report);
  no_tables.set(std::nullopt);
  report.set("1");
  common::env_cache_reset();
  const EmitContext b = armv4t::emit_context_init(nullptr, 0, 0);
  EXPECT_FALSE(b.no_jump_tables);
  EXPECT_TRUE(b.jump_table_report);
  report.set(std::nullopt);
  common::env_cache_reset();
}

// ---- the steps of one instruction ---------------------------------------------------------------

struct Tracker {
  std::vector<uint8_t> image = std::vector<uint8_t>(0x100, 0);
  EmitContext ctx;
  explicit Tracker(uint8_t thumb) {
    ctx = armv4t::emit_context_init(image.data(), image.size(), 0x08000000);
    ctx.scan.thumb = thumb;
  }
  void put32(uint32_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void arm(uint32_t pc, uint32_t word) { armv4t::finder_track_instruction(ctx, armv4t::armv4t_decode_arm(word, pc)); }
  void thumb(uint32_t pc, uint16_t half) {
    armv4t::finder_track_instruction(ctx, armv4t::armv4t_decode_thumb(half, pc));
  }
  const armv4t::RegisterFacts& reg(int r) const { return ctx.values.regs[r]; }
};

TEST(ValueTracking, AddWithShiftedIndexReadsTheOldConstantOfItsDestination) {
  Tracker t(0);
  t.ctx.values.regs[0].const_valid = true;
  t.ctx.values.regs[0].const_value = 0x08000040;
  t.ctx.values.regs[1].bound_valid = true;
  t.ctx.values.regs[1].bound = 3;
  t.arm(0x08000000, 0xE0800101);  // add r0, r0, r1, lsl #2
  EXPECT_FALSE(t.reg(0).const_valid);
  ASSERT_TRUE(t.reg(0).table.valid);
  EXPECT_EQ(t.reg(0).table.base, 0x08000040u);
  EXPECT_EQ(t.reg(0).table.stride, 4u);
  ASSERT_TRUE(t.reg(0).table.bound_valid);
  EXPECT_EQ(t.reg(0).table.bound, 3u);
}

TEST(ValueTracking, InstructionWithoutDestinationUpdatesR0) {
  Tracker t(0);
  t.ctx.values.regs[0].const_valid = true;
  t.ctx.values.regs[0].const_value = 5;
  t.ctx.values.regs[0].bound_valid = true;
  t.arm(0x08000000, 0xEA000000);  // b: a branch keeps the bound, loses the constant
  EXPECT_FALSE(t.reg(0).const_valid);
  EXPECT_TRUE(t.reg(0).bound_valid);
  t.arm(0x08000004, 0xE3510003);  // cmp r1, #3 (rd field 0): not a branch, loses the bound
  EXPECT_FALSE(t.reg(0).bound_valid);
}

TEST(ValueTracking, CompareRecordLivesOneInstruction) {
  for (bool gap : {false, true}) {
    SCOPED_TRACE(gap ? "with an instruction between" : "adjacent");
    Tracker t(1);
    uint32_t pc = 0x08000000;
    t.thumb(pc, 0x2905);  // cmp r1, #5
    pc += 2;
    if (gap) {
      t.thumb(pc, 0x46C0);  // mov r8, r8
      pc += 2;
    }
    t.thumb(pc, 0xD800);  // bhi
    EXPECT_EQ(t.reg(1).bound_valid, !gap);
    if (!gap) {
      EXPECT_EQ(t.reg(1).bound, 5u);
    }
  }
}

TEST(ValueTracking, LowerBranchRecordsTheBoundAtItsTarget) {
  Tracker t(0);
  t.arm(0x08000000, 0xE3520007);  // cmp r2, #7
  t.arm(0x08000004, 0x3A000002);  // bcc 0x08000014
  const auto it = t.ctx.branch_bounds.find(0x08000014);
  ASSERT_NE(it, t.ctx.branch_bounds.end());
  EXPECT_EQ(it->second.reg, 2);
  EXPECT_EQ(it->second.bound, 6u);
  armv4t::finder_values_reset(t.ctx, 0x08000014);
  EXPECT_TRUE(t.reg(2).bound_valid);
  EXPECT_EQ(t.reg(2).bound, 6u);
}

TEST(ValueTracking, ThumbPcRelativeLoadReadsFromTheWordAlignedPc) {
  Tracker t(1);
  t.put32(0x04, 0x11111111);
  t.put32(0x08, 0x22222222);
  t.thumb(0x08000002, 0x4800);  // ldr r0, [pc, #0] at P = 2 mod 4: (P + 4) & ~3 = P + 2
  ASSERT_TRUE(t.reg(0).const_valid);
  EXPECT_EQ(t.reg(0).const_value, 0x11111111u);
  t.thumb(0x08000004, 0x4800);  // at P = 0 mod 4: P + 4
  EXPECT_EQ(t.reg(0).const_value, 0x22222222u);
}

TEST(ValueTracking, StoreThenLoadOfPcThroughAFramePointerAlias) {
  Tracker t(0);
  t.ctx.values.regs[3].const_valid = true;
  t.ctx.values.regs[3].const_value = 0x08000080;
  t.arm(0x08000000, 0xE1A0700D);  // mov r7, sp: r7 aliases sp
  t.arm(0x08000004, 0xE5873008);  // str r3, [r7, #8] -> slot (sp, 8)
  t.arm(0x08000008, 0xE59DF008);  // ldr pc, [sp, #8]
  ASSERT_EQ(t.ctx.scan.targets.size(), 1u);
  EXPECT_EQ(t.ctx.scan.targets[0], 0x08000080u);
}

// Computed transfers this CPU makes, each resolved to the address it really reaches.
TEST(ValueTracking, ComputedTransfersReachTheAddressTheCpuReaches) {
  struct Step {
    uint32_t pc;
    uint32_t raw;
  };
  struct Row {
    const char* what;
    uint8_t thumb;
    std::vector<Step> steps;
    uint32_t target;
  };
  const Row rows[] = {
      // Thumb ADD pc, r0 reads r15 as P + 4, not word-aligned: 0x08000032 + 3, bit 0 dropped.
      {"thumb add pc, r0", 1, {{0x0800002C, 0x2003}, {0x0800002E, 0x4487}}, 0x08000034},
      // ADR then ORR of the low bits; MOV PC ignores bits 0-1 in ARM state.
      {"arm adr, orr, mov pc", 0, {{0x08000000, 0xE28F1008}, {0x08000004, 0xE3811003}, {0x08000008, 0xE1A0F001}},
       0x08000010},
      // A backward ADR is SUB from PC.
      {"arm sub from pc, bx", 0, {{0x08000040, 0xE24F1010}, {0x08000044, 0xE12FFF11}}, 0x08000038},
      // STR to [r4, #64], ADD r0, r4, #64, then LDMIA r0!, {} loads r15 from the same word.
      {"arm slot through add alias", 0,
       {{0x08000000, 0xE3A01080}, {0x08000004, 0xE3811302}, {0x08000008, 0xE5841040}, {0x0800000C, 0xE2840040},
        {0x08000010, 0xE8B00000}},
       0x08000080},
      // ADD lr, pc, #0; LDR pc, [r0, #-4]: a call through memory returns to lr.
      {"arm call through memory", 0, {{0x08000000, 0xE28FE000}, {0x08000004, 0xE510F004}}, 0x08000008},
      // MOV r3, #0x08000000 + 0xA1; BL to a veneer BX r3 at 0x08000080: the callee is Thumb.
      {"arm call via a bx veneer", 0,
       {{0x08000000, 0xE3A030A1}, {0x08000004, 0xE3833302}, {0x08000008, 0xEB00001C}}, 0x080000A0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Tracker t(r.thumb);
    t.put32(0x80, 0xE12FFF13);  // bx r3, the veneer
    for (const Step& s : r.steps) {
      if (r.thumb) {
        t.thumb(s.pc, static_cast<uint16_t>(s.raw));
      } else {
        t.arm(s.pc, s.raw);
      }
    }
    std::vector<uint32_t> noted = t.ctx.scan.targets;
    for (const armv4t::FinderSeed& p : t.ctx.pending_targets) noted.push_back(p.pc);
    EXPECT_EQ(noted, (std::vector<uint32_t>{r.target}));
  }
}

TEST(ValueTracking, StackOffsets) {
  struct Row {
    uint32_t word;  // ARM block transfer
    uint32_t n;
    bool after_writeback;
    bool ok;
    int32_t offset;
  };
  const Row rows[] = {
      {0xE92D4010, 4, true, true, 0},     // stmdb sp!, {r4, lr}: r4 at the new sp
      {0xE92D4010, 14, true, true, 4},    // lr above it
      {0xE92D4010, 14, false, true, -4},  // relative to the old sp
      {0xE8BD8010, 15, false, true, 4},   // ldmia sp!, {r4, pc}: pc above r4
      {0xE8BD8010, 4, true, true, -8},
      {0xE8BD8010, 5, false, false, 0},   // r5 is not transferred
      {0xE99D8000, 15, false, true, 4},   // ldmib sp, {pc}
      {0xE8BD0000, 15, true, true, -64},  // ldmia sp!, {}: r15 alone, base +64
      {0xE91D0000, 15, false, true, -64}, // ldmdb sp, {}
      {0xE81D0000, 15, false, true, -60}, // ldmda sp, {}
      {0xE89F8000, 15, false, false, 0},  // base r15
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.word << " r" << std::dec << r.n);
    int32_t offset = 0;
    const armv4t::DecodedInsn d = armv4t::armv4t_decode_arm(r.word, 0x08000000);
    EXPECT_EQ(armv4t::finder_stack_offsets(d, r.n, r.after_writeback, &offset), r.ok);
    if (r.ok) {
      EXPECT_EQ(offset, r.offset);
    }
  }
}

}  // namespace
