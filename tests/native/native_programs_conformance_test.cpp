// Whole programs three ways, as processes: natively (velmora_run_native with the program's
// and the test BIOS's generated sets), on the interpreter bridge (velmora_run, which has no
// generated code) and in forced interpretation (velmora_run with VELMORA_FORCE_INTERP=1).
// The final registers, EWRAM, IWRAM, the last frame and the save file must be identical.
//
// Every run ends at a break address the program reaches the same way in every mode (its end
// loop, or a label reached after its waiting), never at a frame count: a frame limit ends
// each mode at its own slice boundary (a native run presents in place and unwinds at the
// final frame, a bridged one yields at each VBlank, a forced one after every instruction),
// so the state at that moment is not a guest result.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "native_fixture.h"
#include "session/session_process.h"

namespace {

using native_test::guest;
using native_test::native_driver;
using native_test::symbol;

using session_test::Env;
using session_test::RunResult;

enum class Mode { kNative, kBridge, kForced };

struct Outcome {
  RunResult result;
  std::string ewram, iwram, frame, save;
};

Outcome run(Mode mode, const std::string& rom, const std::string& bios, uint32_t stop, int frames,
            bool skip_intro = false) {
  test_support::ScratchDir dir("native");
  auto args = session_test::headless_args(rom, bios, frames);
  if (skip_intro) args.push_back("--bios-skip-intro");
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", stop);
  args.insert(args.end(), {"--break", text, "--save", dir.file("run.sav"), "--dump-png", dir.file("frame.png")});
  Env env = {{"VELMORA_EWRAM_DUMP", dir.file("ewram.bin")}, {"VELMORA_IWRAM_DUMP", dir.file("iwram.bin")}};
  if (mode == Mode::kForced) env.push_back({"VELMORA_FORCE_INTERP", "1"});
  Outcome r;
  r.result = session_test::run_velmora(dir.path.string(), args, env,
                                       mode == Mode::kNative ? native_driver() : session_test::velmora_run_path());
  r.ewram = session_test::slurp(dir.file("ewram.bin"));
  r.iwram = session_test::slurp(dir.file("iwram.bin"));
  r.frame = session_test::slurp(dir.file("frame.png"));
  r.save = session_test::slurp(dir.file("run.sav"));
  return r;
}

struct ProgramCase {
  const char* name;
  std::string rom;
  std::string bios;
  std::string set;  // the game set velmora_run_native must install
  uint32_t stop;
  int frames;  // a bound only: every run ends at `stop`
  int verdict_register;
  uint32_t verdict;
  bool fully_static;  // every instruction ran natively
  bool skip_intro = false;  // the BIOS has no start-up of its own
};

void compare_three_ways(const ProgramCase& c) {
  SCOPED_TRACE(c.name);
  const Outcome native = run(Mode::kNative, c.rom, c.bios, c.stop, c.frames, c.skip_intro);
  ASSERT_EQ(native.result.exit_code, 0) << native.result.err;
  EXPECT_NE(native.result.out.find("native_sets game=" + c.set + " bios="), std::string::npos) << native.result.out;
  ASSERT_EQ(native.result.reg(15), c.stop) << "the native run did not reach its stop address";
  EXPECT_EQ(native.result.reg(c.verdict_register), c.verdict);
  if (c.fully_static) {
    EXPECT_NE(native.result.out.find("self_heal_coverage=FULLY_STATIC"), std::string::npos) << native.result.out;
  }
  ASSERT_EQ(native.ewram.size(), 262144u);
  ASSERT_EQ(native.iwram.size(), 32768u);
  ASSERT_FALSE(native.frame.empty());
  for (Mode mode : {Mode::kBridge, Mode::kForced}) {
    SCOPED_TRACE(mode == Mode::kBridge ? "bridge" : "forced interpretation");
    const Outcome other = run(mode, c.rom, c.bios, c.stop, c.frames, c.skip_intro);
    ASSERT_EQ(other.result.exit_code, 0) << other.result.err;
    EXPECT_EQ(other.result.regs, native.result.regs) << other.result.out << native.result.out;
    EXPECT_TRUE(other.ewram == native.ewram) << "EWRAM differs";
    EXPECT_TRUE(other.iwram == native.iwram) << "IWRAM differs";
    EXPECT_TRUE(other.frame == native.frame) << "the last frame differs";
    EXPECT_TRUE(other.save == native.save) << "the save file differs";
  }
}

constexpr uint32_t kIdle = 0x080000C0;  // the end loop of every guest program (guest.inc)

TEST(NativePrograms, GuestProgramsGiveTheSameResultsNativelyBridgedAndForced) {
  const std::string bios = guest("test_bios.bin");
  const char* kPrograms[] = {"arm_data_processing", "arm_multiply",     "arm_load_store",
                             "arm_block_transfer",  "empty_register_list", "arm_swap",
                             "interworking",        "swi_return",       "thumb_alu",
                             "thumb_load_store",    "call_return",      "tone"};
  for (const char* p : kPrograms)
    compare_three_ways({p, guest(std::string(p) + ".gba"), bios, p, kIdle, 600, 12, 0, true});
  // Thumb code entered by an exception return (MOVS PC, LR with a Thumb SPSR) is found by no
  // seed: that code takes the miss path, so this run is not wholly native.
  compare_three_ways({"arm_psr_modes", guest("arm_psr_modes.gba"), bios, "arm_psr_modes", kIdle, 600, 12, 0, false});
  // Invalid mode values and the CPSR bits the CPU does not have, the same way in every mode
  // (recorded deviation: the console leaves invalid modes undefined, see the program).
  compare_three_ways({"psr_invalid_mode", guest("psr_invalid_mode.gba"), bios, "psr_invalid_mode", kIdle, 600, 12, 0, false});
  // The SWI vector and handler of a BIOS of its own, generated too.
  compare_three_ways(
      {"swi_vector", guest("swi_vector.gba"), guest("swi_vector_bios.bin"), "swi_vector", kIdle, 600, 12, 0, true, true});
  // Two million tail calls between two functions.
  compare_three_ways({"tail_calls", guest("tail_calls.gba"), bios, "tail_calls", kIdle, 3000, 12, 0, true});
  // Console hardware timing measured by the guest (timers, DMA, I/O read-back, open bus, the
  // save buses): the checks run from code the programs copy to IWRAM, which has no generated
  // code and takes the miss path, around native cartridge code.
  for (const char* p : {"timer_counter", "dma_behaviour", "io_readback", "open_bus", "sram_bus", "eeprom_small",
                        "sound_fifo_dma"})
    compare_three_ways({p, guest(std::string(p) + ".gba"), bios, p, kIdle, 600, 12, 0, false});
  // When an interrupt is taken (halts, IE, IME and the I bit): the same instruction
  // boundaries natively as on both interpreters.
  compare_three_ways({"irq_timing", guest("irq_timing.gba"), bios, "irq_timing", kIdle, 600, 12, 0, false});
  // A halt inside a handler lasts until an enabled interrupt is requested, also when the
  // handler's code is generated.
  compare_three_ways({"halt_in_handler", guest("halt_in_handler.gba"), bios, "halt_in_handler", kIdle, 600, 12, 0, false});
  // Ten VBlankIntrWait calls: the BIOS halts, the IRQ handler runs through the BIOS vector.
  compare_three_ways({"vblank_wait", guest("vblank_wait.gba"), bios, "vblank_wait",
                      symbol("vblank_wait", "keep_ticking"), 600, 12, 0, true});
}

TEST(NativePrograms, PublicProgramsGiveTheSameResultsNativelyBridgedAndForced) {
  VELMORA_REQUIRE_TESTROMS(roms);
  const std::string bios = guest("test_bios.bin");
  // memory.gba stops at test 5 in every mode: VRAM 0x18000-0x1FFFF reads 0 here (no mirror,
  // a simplification chosen on purpose).
  const ProgramCase kCases[] = {
      {"arm.gba", roms + "/gba-tests/arm.gba", bios, "public_arm", 0x08001EC4, 600, 12, 0, true},
      {"thumb.gba", roms + "/gba-tests/thumb.gba", bios, "public_thumb", 0x08000AAC, 600, 7, 0, true},
      {"memory.gba", roms + "/gba-tests/memory.gba", bios, "public_memory", 0x080004C8, 600, 12, 5, true},
      {"sram.gba", roms + "/gba-tests/save/sram.gba", bios, "public_sram", 0x08000470, 600, 12, 0, true},
      {"flash64.gba", roms + "/gba-tests/save/flash64.gba", bios, "public_flash64", 0x08000AC8, 600, 12, 0, true},
      {"flash128.gba", roms + "/gba-tests/save/flash128.gba", bios, "public_flash128", 0x08000C4C, 600, 12, 0, true},
      {"none.gba", roms + "/gba-tests/save/none.gba", bios, "public_none", 0x080002A8, 600, 12, 0, true},
      // The fuzzers run each test instruction from RAM, where no generated code exists.
      {"ARM_DataProcessing.gba", roms + "/fuzzarm/ARM_DataProcessing.gba", bios, "fuzzarm_arm", 0x080000F0, 3000, 12,
       0, false},
      {"THUMB_DataProcessing.gba", roms + "/fuzzarm/THUMB_DataProcessing.gba", bios, "fuzzarm_thumb", 0x080000F0,
       3000, 12, 0, false},
  };
  for (const ProgramCase& c : kCases) compare_three_ways(c);
}

// nes.gba copies itself to VRAM and rewrites, in test 1, the two instructions after a store,
// which the console has already fetched and still runs. It is left out of the comparison: its
// generated set maps the copy and translates the instructions the image holds, so natively it
// runs the fetched instructions as the console does and passes test 1, while both
// interpreters fetch each instruction as they run it and fail it (recorded in
// tests/session/run_game_conformance_test.cpp).
TEST(NativePrograms, NesRunsFromItsVramCopyNativelyAndPassesItsPrefetchTest) {
  VELMORA_REQUIRE_TESTROMS(roms);
  const Outcome native = run(Mode::kNative, roms + "/gba-tests/nes.gba", guest("test_bios.bin"), 0x06014248, 600);
  ASSERT_EQ(native.result.exit_code, 0) << native.result.err;
  EXPECT_NE(native.result.out.find("native_sets game=public_nes"), std::string::npos);
  EXPECT_NE(native.result.out.find("self_heal_coverage=FULLY_STATIC"), std::string::npos) << native.result.out;
  ASSERT_EQ(native.result.reg(15), 0x06014248u);
  EXPECT_EQ(native.result.reg(12), 0u);
}

// Generated code that takes a nested interrupt runs the handler on the host stack, a few frames
// a level, so natively the nesting stops at the runtime's host depth limit (64 levels) and a
// further request waits in IF until a handler returns: every one of the 6000 interrupts is
// still served and every level returns, but the deepest nesting is 64, not 6000. Recorded
// deviation: nested_irq's check 2 (both interpreters pass it, see
// tests/session/hardware_conformance_test.cpp).
TEST(NativePrograms, NestedInterruptsStopAtTheHostDepthLimitNatively) {
  const Outcome native = run(Mode::kNative, guest("nested_irq.gba"), guest("test_bios.bin"), kIdle, 600);
  ASSERT_EQ(native.result.exit_code, 0) << native.result.err;
  EXPECT_NE(native.result.out.find("native_sets game=nested_irq bios=test_bios"), std::string::npos);
  ASSERT_EQ(native.result.reg(15), kIdle);
  EXPECT_EQ(native.result.reg(12), 2u);
  ASSERT_EQ(native.iwram.size(), 32768u);
  uint32_t entries, depth, deepest;
  std::memcpy(&entries, native.iwram.data() + 0x7000, 4);
  std::memcpy(&depth, native.iwram.data() + 0x7004, 4);
  std::memcpy(&deepest, native.iwram.data() + 0x7008, 4);
  EXPECT_EQ(entries, 6000u);
  EXPECT_EQ(depth, 0u);
  EXPECT_EQ(deepest, 64u);
}

// A program that ends in a halt loop runs wholly natively when VBlank does not yield: every
// entry it needs is a function entry, and every yield (at the BIOS's halt) resumes through a
// BIOS resume row.
TEST(NativePrograms, AHaltLoopRunsFullyStaticWithoutVblankYields) {
  test_support::ScratchDir dir("native_static");
  auto args = session_test::headless_args(guest("vblank_wait.gba"), guest("test_bios.bin"), 120);
  const Env env = {{"VELMORA_YIELD_ON_VBLANK", "0"}, {"VELMORA_PRESENT_IN_PLACE", "0"},
                   {"VELMORA_EWRAM_DUMP", dir.file("ewram.bin")}};
  const RunResult r = session_test::run_velmora(dir.path.string(), args, env, native_driver());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("self_heal_coverage=FULLY_STATIC dispatch_misses=0"), std::string::npos) << r.out;
  const std::string ewram = session_test::slurp(dir.file("ewram.bin"));
  ASSERT_EQ(ewram.size(), 262144u);
  uint32_t verdict, frames;
  std::memcpy(&verdict, ewram.data(), 4);
  std::memcpy(&frames, ewram.data() + 0x0C, 4);
  EXPECT_EQ(verdict, 0u);
  EXPECT_GT(frames, 100u) << "the halt loop did not keep counting frames";
}

// Generated code is only ever run for the image it was generated from.
TEST(NativePrograms, AnImageWithoutASetRunsOnTheInterpreter) {
  test_support::ScratchDir dir("native_other");
  std::string rom = session_test::slurp(guest("arm_swap.gba"));
  rom.append(4, '\0');  // past the end: a different digest, the same program
  const std::string path = dir.file("changed.gba");
  std::ofstream(path, std::ios::binary) << rom;
  auto args = session_test::headless_args(path, guest("test_bios.bin"), 600);
  args.insert(args.end(), {"--break", "0x080000C0"});
  const RunResult r = session_test::run_velmora(dir.path.string(), args, {}, native_driver());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("native_sets game=- bios=test_bios"), std::string::npos) << r.out;
  EXPECT_EQ(r.reg(15), 0x080000C0u);
}

// A game set with a BIOS that has none: the start-up lines say the BIOS code is interpreted.
TEST(NativePrograms, ABiosWithoutASetIsReportedAsInterpreted) {
  test_support::ScratchDir dir("native_other_bios");
  std::string bios = session_test::slurp(guest("test_bios.bin"));
  ASSERT_EQ(bios.size(), 16384u);
  bios.back() = char(bios.back() ^ 0x5A);  // the unused end: a different digest, the same BIOS
  const std::string path = dir.file("other_bios.bin");
  std::ofstream(path, std::ios::binary) << bios;
  auto args = session_test::headless_args(guest("arm_swap.gba"), path, 600);
  args.insert(args.end(), {"--break", "0x080000C0"});
  const RunResult r = session_test::run_velmora(dir.path.string(), args, {}, native_driver());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("native_sets game=arm_swap bios=-"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("bios_backend=LLE (BIOS code interpreted: no generated code for this BIOS)\n"),
            std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("recompiled BIOS"), std::string::npos) << r.out;
  EXPECT_EQ(r.reg(15), 0x080000C0u);
}

}  // namespace
