// The conformance programs as a user runs them: self-heal switch unset (so on), the cache in
// the run's own folder, a first start with that folder empty and a second start that loads
// what the first one built. Each run must end where forced interpretation ends: the same
// verdict, read from the guest's own state, the same registers and the same work RAM and
// video RAM. One row per kind of program (ARM, Thumb, interrupts, DMA) does the same with the
// gcc-style backend.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <ostream>

#include "session_process.h"

namespace {

using session_test::Env;
using session_test::RunResult;

constexpr uint32_t kGuestIdle = 0x080000C0;
constexpr uint32_t kDoneMarker = 0x454E4F44;  // "DONE"

enum class Verdict {
  kGuestWords,   // our programs: 0 and "DONE" at the start of EWRAM
  kRegister,     // the public CPU and save programs: a result register
  kFuzzRecord,   // the fuzzed programs: no failure record at the start of EWRAM
  kNone,         // visual programs: reaching the end loop is the whole verdict
};

struct Program {
  const char* name;  // gtest name
  const char* file;  // a guest image name, or a path under the public programs folder
  bool guest;        // our own program on our own BIOS, else a public one on the free BIOS
  uint32_t idle;     // where the program ends (0: run the frames, there is no end loop)
  int frames;
  Verdict verdict;
  int result_register;
  uint32_t expected;  // the verdict forced interpretation gives
  bool gcc_row;       // also run with the gcc-style backend
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.file; }

const Program kPrograms[] = {
    {"ArmCpu", "gba-tests/arm.gba", false, 0x08001EC4, 600, Verdict::kRegister, 12, 0, true},
    {"ThumbCpu", "gba-tests/thumb.gba", false, 0x08000AAC, 600, Verdict::kRegister, 7, 0, true},
    // Test 5 is a simplification of the design: VRAM 0x18000-0x1FFFF does not mirror.
    {"Memory", "gba-tests/memory.gba", false, 0x080004C8, 600, Verdict::kRegister, 12, 5, false},
    // Test 1: the interpreter runs stored-over instructions the console had already fetched.
    {"Nes", "gba-tests/nes.gba", false, 0x06014248, 600, Verdict::kRegister, 12, 1, false},
    {"Sram", "gba-tests/save/sram.gba", false, 0x08000470, 600, Verdict::kRegister, 12, 0, false},
    {"Flash64", "gba-tests/save/flash64.gba", false, 0x08000AC8, 600, Verdict::kRegister, 12, 0, false},
    {"Flash128", "gba-tests/save/flash128.gba", false, 0x08000C4C, 600, Verdict::kRegister, 12, 0, false},
    {"NoSave", "gba-tests/save/none.gba", false, 0x080002A8, 600, Verdict::kRegister, 12, 0, false},
    {"ArmDataProcessing", "fuzzarm/ARM_DataProcessing.gba", false, 0x080000F0, 3000, Verdict::kFuzzRecord, 0, 0, false},
    {"ThumbDataProcessing", "fuzzarm/THUMB_DataProcessing.gba", false, 0x080000F0, 3000, Verdict::kFuzzRecord, 0, 0,
     false},
    {"Stripes", "gba-tests/ppu/stripes.gba", false, 0x08000140, 300, Verdict::kNone, 0, 0, false},
    {"Hello", "gba-tests/ppu/hello.gba", false, 0x08000160, 300, Verdict::kNone, 0, 0, false},
    // The timer and DMA programs print their rows into VRAM, which is compared whole.
    {"TimerBasic", "timer-dma-tests/roms/timer-basic.gba", false, 0, 300, Verdict::kNone, 0, 0, false},
    {"DmaStartDelay", "timer-dma-tests/roms/dma-start-delay.gba", false, 0, 300, Verdict::kNone, 0, 0, false},
    {"DmaLatch", "timer-dma-tests/roms/dma-latch.gba", false, 0, 300, Verdict::kNone, 0, 0, false},
    {"VblankWait", "vblank_wait.gba", true, 0, 30, Verdict::kGuestWords, 0, 0, true},
    {"KeyEcho", "key_echo.gba", true, 0, 300, Verdict::kNone, 0, 0, false},
    {"TimerCounter", "timer_counter.gba", true, kGuestIdle, 20, Verdict::kGuestWords, 0, 0, false},
    {"DmaBehaviour", "dma_behaviour.gba", true, kGuestIdle, 20, Verdict::kGuestWords, 0, 0, true},
    {"IoReadback", "io_readback.gba", true, kGuestIdle, 10, Verdict::kGuestWords, 0, 0, false},
    {"OpenBus", "open_bus.gba", true, kGuestIdle, 10, Verdict::kGuestWords, 0, 0, false},
    {"SramBus", "sram_bus.gba", true, kGuestIdle, 10, Verdict::kGuestWords, 0, 0, false},
    {"EepromSmall", "eeprom_small.gba", true, kGuestIdle, 10, Verdict::kGuestWords, 0, 0, false},
    {"SoundFifoDma", "sound_fifo_dma.gba", true, kGuestIdle, 20, Verdict::kGuestWords, 0, 0, false},
    {"IrqTiming", "irq_timing.gba", true, kGuestIdle, 10, Verdict::kGuestWords, 0, 0, false},
    {"IrqLatency", "irq_latency.gba", true, kGuestIdle, 10, Verdict::kGuestWords, 0, 0, true},
    {"HaltInHandler", "halt_in_handler.gba", true, kGuestIdle, 10, Verdict::kGuestWords, 0, 0, false},
    {"PsrInvalidMode", "psr_invalid_mode.gba", true, kGuestIdle, 5, Verdict::kGuestWords, 0, 0, false},
    {"EmptyRegisterList", "empty_register_list.gba", true, kGuestIdle, 10, Verdict::kGuestWords, 0, 0, false},
    {"ArmDataProcessingGuest", "arm_data_processing.gba", true, kGuestIdle, 10, Verdict::kGuestWords, 0, 0, false},
    {"ThumbAlu", "thumb_alu.gba", true, kGuestIdle, 10, Verdict::kGuestWords, 0, 0, false},
};

using Outcome = session_test::DumpedRun;

Outcome run(const Program& p, const std::string& roms, const std::string& folder, const Env& mode) {
  const std::string rom = p.guest ? session_test::guest_image(p.file) : roms + "/" + p.file;
  const std::string bios = p.guest ? session_test::guest_image("test_bios.bin") : roms + "/free-bios/bios.bin";
  auto args = session_test::headless_args(rom, bios, p.frames);
  args.insert(args.end(), {"--save", folder + "/run.sav"});
  if (p.idle != 0) {
    char idle[16];
    std::snprintf(idle, sizeof idle, "0x%08X", p.idle);
    args.insert(args.end(), {"--break", idle});
  }
  return session_test::run_velmora_dumping(folder, args, mode);
}

// The program's own verdict, read where it ends.
void expect_verdict(const Program& p, const Outcome& o) {
  if (p.idle != 0) {
    ASSERT_EQ(o.result.reg(15), p.idle) << "the program did not reach its end loop\n" << o.result.out;
  }
  switch (p.verdict) {
    case Verdict::kGuestWords:
      EXPECT_EQ(session_test::dump_word(o.ewram, 4), kDoneMarker) << "no verdict";
      EXPECT_EQ(session_test::dump_word(o.ewram, 0), p.expected) << "first failing check";
      break;
    case Verdict::kRegister:
      EXPECT_EQ(o.result.reg(p.result_register), p.expected) << "first failing test";
      break;
    case Verdict::kFuzzRecord:
      ASSERT_GE(o.ewram.size(), 4u);
      EXPECT_NE(o.ewram.substr(0, 4), "AAAA") << o.ewram.c_str();
      EXPECT_NE(o.ewram.substr(0, 4), "TTTT") << o.ewram.c_str();
      break;
    case Verdict::kNone:
      break;
  }
}

void expect_same_guest(const Outcome& got, const Outcome& want) {
  ASSERT_EQ(got.result.exit_code, 0) << got.result.err;
  EXPECT_EQ(got.result.err.find("did not iret"), std::string::npos) << got.result.err;
  EXPECT_EQ(got.result.err.find("exceeded"), std::string::npos) << got.result.err;
  EXPECT_EQ(got.result.regs, want.result.regs) << got.result.out;
  ASSERT_EQ(got.ewram.size(), 262144u);
  EXPECT_TRUE(got.ewram == want.ewram) << "EWRAM differs";
  EXPECT_TRUE(got.iwram == want.iwram) << "IWRAM differs";
  EXPECT_TRUE(got.vram == want.vram) << "VRAM differs";
}

// Forced interpretation, then two starts in one folder with the switch as a user leaves it.
void check_program(const Program& p, const Env& backend) {
  VELMORA_REQUIRE_TESTROMS(roms);
  test_support::ScratchDir reference_dir("heal_default_ref");
  const Outcome reference =
      run(p, roms, reference_dir.path.string(), {{"VELMORA_FORCE_INTERP", "1"}, {"VELMORA_SELFHEAL_RECOMPILE", "0"}});
  ASSERT_EQ(reference.result.exit_code, 0) << reference.result.err;
  ASSERT_EQ(reference.result.regs.size(), 17u) << reference.result.out;
  expect_verdict(p, reference);

  Env as_left = backend;
  as_left.push_back({"VELMORA_SELFHEAL_RECOMPILE", session_test::kUnsetValue});
  test_support::ScratchDir folder("heal_default");
  for (const bool warm : {false, true}) {
    SCOPED_TRACE(warm ? "second start, from the cache" : "first start, empty cache");
    const Outcome o = run(p, roms, folder.path.string(), as_left);
    expect_same_guest(o, reference);
    expect_verdict(p, o);
    if (warm) {
      EXPECT_GT(session_test::self_heal_warm_loaded(o.result), 0) << o.result.out;
    } else {
      EXPECT_EQ(session_test::self_heal_warm_loaded(o.result), 0) << o.result.out;
    }
  }
}

class SelfHealAsUsersRunIt : public ::testing::TestWithParam<Program> {};

TEST_P(SelfHealAsUsersRunIt, EndsWhereForcedInterpretationEnds) { check_program(GetParam(), {}); }

INSTANTIATE_TEST_SUITE_P(Session, SelfHealAsUsersRunIt, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

class SelfHealAsUsersRunItGcc : public ::testing::TestWithParam<Program> {};

TEST_P(SelfHealAsUsersRunItGcc, EndsWhereForcedInterpretationEnds) {
  check_program(GetParam(), {{"VELMORA_HEAL_BACKEND", "gcc"}});
}

std::vector<Program> gcc_rows() {
  std::vector<Program> rows;
  for (const Program& p : kPrograms)
    if (p.gcc_row) rows.push_back(p);
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Session, SelfHealAsUsersRunItGcc, ::testing::ValuesIn(gcc_rows()),
                         [](const auto& info) { return std::string(info.param.name); });

// Six thousand nested interrupts: natively a handler nests on the host stack, so nesting stops
// at the runtime's host depth limit and a further request waits in IF (the recorded native
// deviation, check 2). Every interrupt is still served and every level returns, on both starts.
TEST(SelfHealAsUsersRunItNested, EveryInterruptIsServedAndEveryLevelReturns) {
  VELMORA_REQUIRE_TESTROMS(roms);
  const Program p{"NestedIrq", "nested_irq.gba", true, kGuestIdle, 600, Verdict::kGuestWords, 0, 0, false};
  test_support::ScratchDir folder("heal_default_nested");
  for (const bool warm : {false, true}) {
    SCOPED_TRACE(warm ? "second start" : "first start");
    const Outcome o = run(p, roms, folder.path.string(), {{"VELMORA_SELFHEAL_RECOMPILE", session_test::kUnsetValue}});
    ASSERT_EQ(o.result.exit_code, 0) << o.result.err;
    ASSERT_EQ(o.result.reg(15), kGuestIdle) << o.result.out;
    EXPECT_EQ(session_test::dump_word(o.ewram, 4), kDoneMarker);
    const uint32_t check = session_test::dump_word(o.ewram, 0);
    EXPECT_TRUE(check == 0 || check == 2) << "first failing check " << check;
    EXPECT_EQ(session_test::dump_word(o.iwram, 0x7000), 6000u) << "interrupts served";
    EXPECT_EQ(session_test::dump_word(o.iwram, 0x7004), 0u) << "levels still open";
  }
}

}  // namespace
