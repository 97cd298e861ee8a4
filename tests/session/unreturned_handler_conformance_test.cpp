// Interrupt handlers that never return, through velmora_run in every mode a user meets them:
// forced interpretation (the reference), the interpreter bridge (self-heal off), and
// self-heal with its switch unset, from an empty cache folder and again from the cache the
// first start built. The runner abandons such a handler after its step limit, with its
// message, and the code goes on where the handler was; every mode must end where forced
// interpretation ends: the program's verdict, the same registers, the same work RAM and video
// RAM, and no fatal stop of the bridge.
//
// Generated code made offline is not among the modes: it counts no steps of its own inside a
// handler (a dispatch is one step), so these programs have no generated sets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>

#include "session_process.h"

namespace {

using session_test::Env;
using session_test::RunResult;

constexpr uint32_t kGuestIdle = 0x080000C0;
constexpr uint32_t kDoneMarker = 0x454E4F44;  // "DONE"
constexpr uint32_t kPassesWord = 0x7004;      // IWRAM offset where the looping programs keep their passes

struct Program {
  const char* name;   // gtest name
  const char* image;  // a guest image
  bool free_bios;     // on the free BIOS (whose code at 0x138 is the program's subject), else ours
  int frames;         // a bound only (the free BIOS shows its intro first): every run ends at the idle loop
  uint32_t min_passes;  // the loop passes the program stores, at least (0: it has no loop)
  uint32_t max_passes;
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.image; }

const Program kPrograms[] = {
    // Switches to System mode with MSR and branches to its checks.
    {"LeaveByMsr", "irq_leave_by_msr.gba", false, 60, 0, 0},
    // Jumps back into the cartridge code in IRQ mode; the short code ends long before the
    // limit, the long code is abandoned inside its loop, whose count restarts from the
    // saved r0, so it makes more passes than it counts.
    {"ResumeInIrqModeShort", "irq_resume_in_irq_mode_short.gba", false, 60, 1000, 1000},
    {"ResumeInIrqModeLong", "irq_resume_in_irq_mode_long.gba", false, 600, 1500001, 3000000},
    // Leaves through 0x138, the retail BIOS's IRQ return, into the free BIOS's SWI handler.
    {"ReturnThroughBios", "irq_return_through_bios.gba", true, 600, 0, 0},
    // The same way out re-enters the handler, four levels deep, before the limit.
    {"ReenterThroughBios", "irq_reenter_through_bios.gba", true, 600, 1500001, 3000000},
};

using Outcome = session_test::DumpedRun;

Outcome run(const Program& p, const std::string& roms, const std::string& folder, const Env& mode) {
  const std::string rom = session_test::guest_image(p.image);
  const std::string bios = p.free_bios ? roms + "/free-bios/bios.bin" : session_test::guest_image("test_bios.bin");
  auto args = session_test::headless_args(rom, bios, p.frames);
  char idle[16];
  std::snprintf(idle, sizeof idle, "0x%08X", kGuestIdle);
  args.insert(args.end(), {"--save", folder + "/run.sav", "--break", idle});
  return session_test::run_velmora_dumping(folder, args, mode);
}

// The program's own verdict, and the sign that its handler was abandoned.
void expect_verdict(const Program& p, const Outcome& o) {
  ASSERT_EQ(o.result.exit_code, 0) << o.result.err;
  EXPECT_EQ(o.result.err.find("exceeded"), std::string::npos) << o.result.err;
  EXPECT_NE(o.result.err.find("did not iret after 4000000 dispatches"), std::string::npos) << o.result.err;
  ASSERT_EQ(o.result.reg(15), kGuestIdle) << "the program did not reach its idle loop\n" << o.result.out;
  EXPECT_EQ(session_test::dump_word(o.ewram, 4), kDoneMarker) << "no verdict";
  EXPECT_EQ(session_test::dump_word(o.ewram, 0), 0u) << "first failing check";
  if (p.max_passes != 0) {
    const uint32_t passes = session_test::dump_word(o.iwram, kPassesWord);
    EXPECT_GE(passes, p.min_passes);
    EXPECT_LE(passes, p.max_passes);
  }
}

void expect_same_guest(const Outcome& got, const Outcome& want) {
  EXPECT_EQ(got.result.regs, want.result.regs) << got.result.out << want.result.out;
  ASSERT_EQ(got.ewram.size(), 262144u);
  EXPECT_TRUE(got.ewram == want.ewram) << "EWRAM differs";
  EXPECT_TRUE(got.iwram == want.iwram) << "IWRAM differs";
  EXPECT_TRUE(got.vram == want.vram) << "VRAM differs";
}

class UnreturnedHandler : public ::testing::TestWithParam<Program> {};

TEST_P(UnreturnedHandler, IsAbandonedTheSameWayInEveryMode) {
  VELMORA_REQUIRE_TESTROMS(roms);
  const Program& p = GetParam();
  test_support::ScratchDir reference_dir("unreturned_ref");
  const Outcome reference = run(p, roms, reference_dir.path.string(),
                                {{"VELMORA_FORCE_INTERP", "1"}, {"VELMORA_SELFHEAL_RECOMPILE", "0"}});
  ASSERT_EQ(reference.result.regs.size(), 17u) << reference.result.out << reference.result.err;
  expect_verdict(p, reference);

  {
    SCOPED_TRACE("interpreter bridge");
    test_support::ScratchDir folder("unreturned_bridge");
    const Outcome o = run(p, roms, folder.path.string(), {{"VELMORA_SELFHEAL_RECOMPILE", "0"}});
    expect_verdict(p, o);
    expect_same_guest(o, reference);
  }
  test_support::ScratchDir folder("unreturned_heal");
  for (const bool warm : {false, true}) {
    SCOPED_TRACE(warm ? "self-heal, second start from the cache" : "self-heal, first start with an empty cache");
    const Outcome o = run(p, roms, folder.path.string(), {{"VELMORA_SELFHEAL_RECOMPILE", session_test::kUnsetValue}});
    expect_verdict(p, o);
    expect_same_guest(o, reference);
    if (warm) {
      EXPECT_GT(session_test::self_heal_warm_loaded(o.result), 0) << o.result.out;
    } else {
      EXPECT_EQ(session_test::self_heal_warm_loaded(o.result), 0) << o.result.out;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Session, UnreturnedHandler, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
