// bus_order.gba on every path a run can take, as rows of one table: forced interpretation,
// the interpreter bridge, self-heal as a user leaves it (first start and a second one from the
// cache) and natively, with the program's generated set. Each row must pass every check the
// program makes (the DMA latch after units it answered, LDM and STM on the save bus, an
// immediate DMA before the next instruction's access, the non-sequential ROM word of a block
// load from OAM) and end in the guest state forced interpretation ends in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "native_fixture.h"
#include "session/session_process.h"

namespace {

using session_test::Env;
using session_test::RunResult;

constexpr uint32_t kIdle = 0x080000C0;
constexpr uint32_t kDoneMarker = 0x454E4F44;  // "DONE"

using Outcome = session_test::DumpedRun;

enum class Cache { kNone, kEmpty, kWarm };  // what a self-heal start finds in its folder

struct Row {
  const char* name;
  bool native;
  Env env;
  const char* folder;  // rows naming the same folder run one after the other in it
  Cache cache = Cache::kNone;
};

Outcome run(const Row& row, const std::string& folder) {
  const std::string rom = native_test::guest("bus_order.gba");
  auto args = session_test::headless_args(rom, native_test::guest("test_bios.bin"), 60);
  args.insert(args.end(), {"--break", "0x080000C0", "--save", folder + "/run.sav"});
  return session_test::run_velmora_dumping(folder, args, row.env,
                                          row.native ? native_test::native_driver() : session_test::velmora_run_path());
}

TEST(BusOrder, EveryPathPassesEveryCheckAndEndsAlike) {
  const char* unset = session_test::kUnsetValue;
  const Row kRows[] = {
      {"forced", false, {{"VELMORA_FORCE_INTERP", "1"}, {"VELMORA_SELFHEAL_RECOMPILE", "0"}}, "forced"},
      {"bridge", false, {{"VELMORA_SELFHEAL_RECOMPILE", "0"}}, "bridge"},
      {"self-heal, first start", false, {{"VELMORA_SELFHEAL_RECOMPILE", unset}}, "heal", Cache::kEmpty},
      {"self-heal, from the cache", false, {{"VELMORA_SELFHEAL_RECOMPILE", unset}}, "heal", Cache::kWarm},
      {"native", true, {{"VELMORA_SELFHEAL_RECOMPILE", unset}}, "native"},
  };
  test_support::ScratchDir dir("bus_order");
  Outcome reference;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::string folder = dir.file(row.folder);
    std::filesystem::create_directories(folder);
    const Outcome o = run(row, folder);
    ASSERT_EQ(o.result.exit_code, 0) << o.result.err;
    ASSERT_EQ(o.result.reg(15), kIdle) << "the program did not reach its end loop\n" << o.result.out;
    EXPECT_EQ(session_test::dump_word(o.ewram, 4), kDoneMarker) << "no verdict";
    EXPECT_EQ(session_test::dump_word(o.ewram, 0), 0u) << "first failing check";
    if (row.cache == Cache::kEmpty) {
      EXPECT_EQ(session_test::self_heal_warm_loaded(o.result), 0) << o.result.out;
    }
    if (row.cache == Cache::kWarm) {
      EXPECT_GT(session_test::self_heal_warm_loaded(o.result), 0) << o.result.out;
    }
    if (row.native) {
      EXPECT_NE(o.result.out.find("native_sets game=bus_order bios="), std::string::npos) << o.result.out;
    }
    if (&row == &kRows[0]) {
      reference = o;
      continue;
    }
    EXPECT_EQ(o.result.regs, reference.result.regs) << o.result.out;
    EXPECT_TRUE(o.ewram == reference.ewram) << "EWRAM differs";
    EXPECT_TRUE(o.iwram == reference.iwram) << "IWRAM differs";
  }
}

}  // namespace
