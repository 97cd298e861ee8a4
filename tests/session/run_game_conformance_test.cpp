// Whole programs through velmora_run, headless: the public CPU and memory test programs on
// the free BIOS and on our own test BIOS, in the default mode and in forced interpretation.
// Every verdict is read from the guest's own registers and memory after the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "session_process.h"

namespace {

using session_test::headless_args;
using session_test::run_velmora;
using session_test::RunResult;

enum class Bios { kFree, kOurs };
enum class Mode { kDefault, kForcedInterp };

struct Setup {
  Bios bios;
  Mode mode;
};

std::string bios_path(Bios b, const std::string& roms) {
  return b == Bios::kFree ? roms + "/free-bios/bios.bin" : session_test::guest_image("test_bios.bin");
}

session_test::Env mode_env(Mode m) {
  return m == Mode::kForcedInterp ? session_test::Env{{"VELMORA_FORCE_INTERP", "1"}} : session_test::Env{};
}

std::string setup_name(const Setup& s) {
  return std::string(s.bios == Bios::kFree ? "FreeBios" : "TestBios") +
         (s.mode == Mode::kDefault ? "Default" : "ForcedInterp");
}

// Runs `rom` until the guest sits on `idle` (or the frame limit) with EWRAM dumped.
RunResult run_to_idle(const test_support::ScratchDir& dir, const std::string& rom, uint32_t idle,
                      const Setup& s, const std::string& roms, int frames = 600) {
  auto args = headless_args(rom, bios_path(s.bios, roms), frames);
  char addr[16];
  std::snprintf(addr, sizeof addr, "0x%08X", idle);
  args.insert(args.end(), {"--break", addr, "--save", dir.file("run.sav")});
  session_test::Env env = mode_env(s.mode);
  env.push_back({"VELMORA_EWRAM_DUMP", dir.file("ewram.bin")});
  return run_velmora(dir.path.string(), args, env);
}

struct ProgramCase {
  const char* file;
  uint32_t idle;
  int result_register;
  // First failing test number the console model gives by design (0: all pass), and why.
  uint32_t expected;
  const char* reason;
};

const ProgramCase kPrograms[] = {
    {"gba-tests/arm.gba", 0x08001EC4, 12, 0, ""},
    {"gba-tests/thumb.gba", 0x08000AAC, 7, 0, ""},
    // The program copies itself to VRAM and ends at 0x06014248 (0x06014000 is its start).
    {"gba-tests/nes.gba", 0x06014248, 12, 1,
     "test 1 overwrites the two instructions after a store, which the console has already fetched "
     "and still runs; the interpreter fetches each instruction as it runs it, so it runs the new words "
     "(keeping the two fetched words would add a test to every instruction's fetch)"},
    {"gba-tests/save/sram.gba", 0x08000470, 12, 0, ""},
    {"gba-tests/save/flash64.gba", 0x08000AC8, 12, 0, ""},
    {"gba-tests/save/flash128.gba", 0x08000C4C, 12, 0, ""},
    {"gba-tests/save/none.gba", 0x080002A8, 12, 0, ""},
};

class PublicPrograms : public ::testing::TestWithParam<Setup> {};

TEST_P(PublicPrograms, ReachTheirIdleLoopWithTheRecordedVerdict) {
  VELMORA_REQUIRE_TESTROMS(roms);
  for (const ProgramCase& c : kPrograms) {
    SCOPED_TRACE(c.file);
    test_support::ScratchDir dir("conf");
    const RunResult r = run_to_idle(dir, roms + "/" + c.file, c.idle, GetParam(), roms);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.reg(15), c.idle) << "the program did not reach its idle loop";
    EXPECT_EQ(r.reg(c.result_register), c.expected) << c.reason;
  }
}

TEST_P(PublicPrograms, FuzzedDataProcessingLeavesNoFailureRecord) {
  VELMORA_REQUIRE_TESTROMS(roms);
  for (const char* file : {"ARM_DataProcessing.gba", "THUMB_DataProcessing.gba"}) {
    SCOPED_TRACE(file);
    test_support::ScratchDir dir("fuzz");
    const RunResult r = run_to_idle(dir, roms + "/fuzzarm/" + file, 0x080000F0, GetParam(), roms, 3000);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.reg(15), 0x080000F0u) << "the program did not reach its end loop";
    const auto ewram = test_support::read_binary(dir.file("ewram.bin"));
    ASSERT_EQ(ewram.size(), 262144u);
    const std::string tag(reinterpret_cast<const char*>(ewram.data()), 4);
    EXPECT_NE(tag, "AAAA") << reinterpret_cast<const char*>(ewram.data());
    EXPECT_NE(tag, "TTTT") << reinterpret_cast<const char*>(ewram.data());
  }
}

// nes.gba stops at its first failing test. With the two stores of test 1 turned into no-ops
// (that test is recorded above), the verdict is test 2's: STMDA into the DMA registers.
TEST_P(PublicPrograms, NesPassesItsDmaTestWithThePrefetchTestLeftOut) {
  VELMORA_REQUIRE_TESTROMS(roms);
  std::vector<uint8_t> rom = test_support::read_binary(roms + "/gba-tests/nes.gba");
  ASSERT_GE(rom.size(), 0x160u);
  const uint32_t stores[2] = {0xE5802000u, 0xE5812000u};  // STR R2,[R0]; STR R2,[R1]
  const uint32_t nop = 0xE1A00000u;                        // MOV R0,R0
  for (int i = 0; i < 2; ++i) {
    uint32_t word;
    std::memcpy(&word, &rom[0x158 + 4 * i], 4);
    ASSERT_EQ(word, stores[i]) << "nes.gba is not the expected build";
    std::memcpy(&rom[0x158 + 4 * i], &nop, 4);
  }
  test_support::ScratchDir dir("nes");
  const std::string path = dir.file("nes.gba");
  { std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(rom.data()), std::streamsize(rom.size())); }
  const RunResult r = run_to_idle(dir, path, 0x06014248, GetParam(), roms);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(r.reg(15), 0x06014248u) << "the program did not reach its end loop";
  EXPECT_EQ(r.reg(12), 0u);
}

// memory.gba reports its first failing check only. The test runs it, then runs copies with
// the failure branches of each deviation found so far turned into no-ops, until the program
// passes: the full list must be exactly the deviations the design chooses.
uint32_t find_failure_marker(const std::vector<uint8_t>& rom, uint32_t test) {
  const uint32_t word = 0xE3A0C000u | test;  // MOV R12, #test
  for (size_t off = 0; off + 4 <= rom.size(); off += 4) {
    uint32_t w;
    std::memcpy(&w, &rom[off], 4);
    if (w == word) return uint32_t(off);
  }
  return 0;
}

int skip_failure_branches(std::vector<uint8_t>& rom, uint32_t marker) {
  int patched = 0;
  for (size_t off = 0; off + 4 <= rom.size(); off += 4) {
    uint32_t w;
    std::memcpy(&w, &rom[off], 4);
    const bool conditional_branch = ((w >> 25) & 7) == 5 && !((w >> 24) & 1) && (w >> 28) != 0xE;
    if (!conditional_branch) continue;
    int32_t imm = int32_t(w & 0xFFFFFF);
    if (imm & 0x800000) imm -= 1 << 24;
    const int64_t dest = int64_t(off) + 8 + int64_t(imm) * 4;
    // The failure code is the marker itself or one restoring store in front of it.
    if (dest == marker || dest == int64_t(marker) - 4) {
      const uint32_t nop = 0xE1A00000u;
      std::memcpy(&rom[off], &nop, 4);
      ++patched;
    }
  }
  return patched;
}

TEST_P(PublicPrograms, MemoryFailsOnlyWhereTheDesignSimplifies) {
  VELMORA_REQUIRE_TESTROMS(roms);
  // 5: VRAM 0x18000-0x1FFFF reads 0 instead of mirroring 0x10000-0x17FFF.
  const std::vector<uint32_t> expected = {5};
  std::vector<uint8_t> rom = test_support::read_binary(roms + "/gba-tests/memory.gba");
  ASSERT_FALSE(rom.empty());
  std::vector<uint32_t> found;
  for (size_t round = 0; round <= expected.size(); ++round) {
    test_support::ScratchDir dir("memory");
    const std::string path = dir.file("memory.gba");
    { std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(rom.data()), std::streamsize(rom.size())); }
    const RunResult r = run_to_idle(dir, path, 0x080004C8, GetParam(), roms);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.reg(15), 0x080004C8u);
    const uint32_t failing = r.reg(12);
    if (failing == 0) break;
    found.push_back(failing);
    const uint32_t marker = find_failure_marker(rom, failing);
    ASSERT_NE(marker, 0u) << "no failure code for test " << failing;
    ASSERT_GT(skip_failure_branches(rom, marker), 0) << "test " << failing;
  }
  for (uint32_t test : found) {
    EXPECT_NE(std::find(expected.begin(), expected.end(), test), expected.end()) << "test " << test;
  }
  EXPECT_EQ(found, expected);
}

INSTANTIATE_TEST_SUITE_P(Session, PublicPrograms,
                         ::testing::Values(Setup{Bios::kFree, Mode::kDefault}, Setup{Bios::kFree, Mode::kForcedInterp},
                                           Setup{Bios::kOurs, Mode::kDefault},
                                           Setup{Bios::kOurs, Mode::kForcedInterp}),
                         [](const auto& info) { return setup_name(info.param); });

// Our own program on our own BIOS: VBlank interrupts through the BIOS vector into the game's
// handler, ten waits in VBlankIntrWait; the same guest results in both CPU back-ends.
TEST(VblankWait, CountsTenFramesInBothBackEnds) {
  const std::string rom = session_test::guest_image("vblank_wait.gba");
  const std::string bios = session_test::guest_image("test_bios.bin");
  ASSERT_TRUE(std::filesystem::exists(rom)) << "guest programs not built";
  std::vector<uint32_t> regs[2];
  // Stops after frame 30: the program has waited 10 frames for its verdict, then 20 more.
  for (int forced = 0; forced < 2; ++forced) {
    test_support::ScratchDir dir("vblank");
    const auto args = headless_args(rom, bios, 30);
    session_test::Env env = {{"VELMORA_EWRAM_DUMP", dir.file("ewram.bin")}};
    if (forced) env.push_back({"VELMORA_FORCE_INTERP", "1"});
    const RunResult r = run_velmora(dir.path.string(), args, env);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto ewram = test_support::read_binary(dir.file("ewram.bin"));
    ASSERT_EQ(ewram.size(), 262144u);
    uint32_t words[4];
    std::memcpy(words, ewram.data(), sizeof words);
    EXPECT_EQ(words[1], 0x454E4F44u) << "no verdict";
    EXPECT_EQ(words[0], 0u) << "first failing check";
    EXPECT_EQ(words[2], 10u) << "frames waited";
    // The ten checked frames, then one count per further frame up to the limit.
    EXPECT_EQ(words[3], 30u - 10u) << "frames counted after the verdict";
    regs[forced] = r.regs;
  }
  ASSERT_EQ(regs[0].size(), 17u);
  EXPECT_EQ(regs[0], regs[1]) << "the back-ends disagree on the final guest state";
}

}  // namespace
