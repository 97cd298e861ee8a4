// When an interrupt is taken and what its entry costs, as irq_latency measures them with a
// timer (ARM and Thumb code and handlers, from IWRAM and from the cartridge, IME cleared
// under a request), on every path the runner has: forced interpretation, the interpreter
// bridge, self-heal as a user leaves it (a cold start, then a warm one from its cache) and
// generated code. Every row must give the program's pass and the same figures, registers
// and work RAM.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "native_fixture.h"
#include "session/session_process.h"

namespace {

using session_test::Env;
using session_test::RunResult;

constexpr uint32_t kIdle = 0x080000C0;
constexpr uint32_t kDoneMarker = 0x454E4F44;  // "DONE"
constexpr size_t kResults = 0x100;            // three words per check in EWRAM

using Outcome = session_test::DumpedRun;

struct Row {
  const char* name;
  bool native;
  Env env;
};

Outcome run(const Row& row, const std::string& folder) {
  const std::string rom = native_test::guest("irq_latency.gba");
  auto args = session_test::headless_args(rom, native_test::guest("test_bios.bin"), 30);
  args.insert(args.end(), {"--break", "0x080000C0", "--save", folder + "/run.sav"});
  return session_test::run_velmora_dumping(folder, args, row.env,
                                          row.native ? native_test::native_driver() : session_test::velmora_run_path());
}

// Per check: cycles from the overflow to the handler's counter read, adds done before the
// entry, handlers run. 3 cycles of line delay and 3 of entry are in every figure; the
// rest is the BIOS's dispatch (and, for the Thumb handler, its veneer).
struct Figures {
  uint32_t since_overflow, adds, handled;
};
constexpr Figures kExpected[] = {
    {23, 17, 1},  // ARM from IWRAM
    {23, 17, 1},  // ARM from the cartridge
    {28, 17, 1},  // Thumb from IWRAM
    {28, 17, 1},  // Thumb from the cartridge
    {24, 16, 1},  // IME cleared two cycles after the overflow: taken after the store
};

TEST(IrqLatency, EveryPathTakesTheInterruptAtTheSameBoundaryAndCostsTheSame) {
  const Row rows[] = {
      {"forced interpretation", false, {{"VELMORA_FORCE_INTERP", "1"}, {"VELMORA_SELFHEAL_RECOMPILE", "0"}}},
      {"interpreter bridge", false, {{"VELMORA_SELFHEAL_RECOMPILE", "0"}}},
      {"self-heal, cold", false, {{"VELMORA_SELFHEAL_RECOMPILE", session_test::kUnsetValue}}},
      {"self-heal, warm", false, {{"VELMORA_SELFHEAL_RECOMPILE", session_test::kUnsetValue}}},
      {"generated code", true, {{"VELMORA_SELFHEAL_RECOMPILE", "0"}}},
  };
  test_support::ScratchDir heal_folder("irq_latency_heal");  // the two self-heal rows share it
  Outcome reference;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test_support::ScratchDir own("irq_latency");
    const bool heals = std::string(row.name).rfind("self-heal", 0) == 0;
    const Outcome o = run(row, heals ? heal_folder.path.string() : own.path.string());
    ASSERT_EQ(o.result.exit_code, 0) << o.result.err;
    EXPECT_EQ(o.result.err.find("did not iret"), std::string::npos) << o.result.err;
    ASSERT_EQ(o.result.reg(15), kIdle) << o.result.out;
    if (row.native) {
      EXPECT_NE(o.result.out.find("native_sets game=irq_latency bios=test_bios"), std::string::npos) << o.result.out;
    }
    EXPECT_EQ(session_test::dump_word(o.ewram, 4), kDoneMarker) << "no verdict";
    EXPECT_EQ(session_test::dump_word(o.ewram, 0), 0u) << "first failing check";
    for (size_t check = 0; check < std::size(kExpected); ++check) {
      SCOPED_TRACE("check " + std::to_string(check + 1));
      const size_t at = kResults + 12 * check;
      EXPECT_EQ(session_test::dump_word(o.ewram, at), kExpected[check].since_overflow);
      EXPECT_EQ(session_test::dump_word(o.ewram, at + 4), kExpected[check].adds);
      EXPECT_EQ(session_test::dump_word(o.ewram, at + 8), kExpected[check].handled);
    }
    EXPECT_EQ(session_test::dump_word(o.ewram, kResults + 12 * 5 + 8), 0u) << "IME cleared before the overflow: never taken";
    if (&row == &rows[0]) {
      reference = o;
      continue;
    }
    EXPECT_EQ(o.result.regs, reference.result.regs);
    EXPECT_TRUE(o.ewram == reference.ewram) << "EWRAM differs";
    EXPECT_TRUE(o.iwram == reference.iwram) << "IWRAM differs";
  }
}

}  // namespace
