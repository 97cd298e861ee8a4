// The console hardware model through velmora_run, headless: our own guest programs for the
// timers, DMA, I/O read-back, open bus, the save buses, interrupts and the CPU's empty-list
// block transfers, in the default mode and in forced interpretation, and the public timer and
// DMA test programs. Every verdict is read from the guest's own memory after the run: the
// verdict words our programs leave in EWRAM, and the result lines the public programs print
// into their text map in VRAM.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "session_process.h"

namespace {

using session_test::headless_args;
using session_test::run_velmora;
using session_test::RunResult;

constexpr uint32_t kDoneMarker = 0x454E4F44;  // "DONE"

struct GuestOutcome {
  RunResult run;
  uint32_t verdict = 0xFFFFFFFFu;
  uint32_t marker = 0;
};

// `stack_kib`: when non-zero, the runner's host stack is limited to that size.
GuestOutcome run_guest(const std::string& name, bool forced, int frames, int stack_kib = 0) {
  test_support::ScratchDir dir("hardware");
  const std::string rom = session_test::guest_image(name + ".gba");
  auto args = headless_args(rom, session_test::guest_image("test_bios.bin"), frames);
  args.insert(args.end(), {"--save", dir.file("run.sav")});
  session_test::Env env = {{"VELMORA_EWRAM_DUMP", dir.file("ewram.bin")}};
  if (forced) env.push_back({"VELMORA_FORCE_INTERP", "1"});
  GuestOutcome out;
  if (stack_kib != 0) {
    args.insert(args.begin(), {"-c", "ulimit -s " + std::to_string(stack_kib) + " && exec \"$0\" \"$@\"",
                               session_test::velmora_run_path()});
    out.run = run_velmora(dir.path.string(), args, env, "/bin/sh");
  } else {
    out.run = run_velmora(dir.path.string(), args, env);
  }
  const auto ewram = test_support::read_binary(dir.file("ewram.bin"));
  if (ewram.size() == 262144u) {
    std::memcpy(&out.verdict, ewram.data(), 4);
    std::memcpy(&out.marker, ewram.data() + 4, 4);
  }
  return out;
}

struct GuestCase {
  const char* name;
  int frames;
};
void PrintTo(const GuestCase& c, std::ostream* os) { *os << c.name; }

// Each program leaves 0 (every check passed) or the number of its first failing check.
const GuestCase kGuests[] = {
    {"timer_counter", 20},  {"dma_behaviour", 20}, {"io_readback", 10},    {"open_bus", 10},
    {"sram_bus", 10},       {"eeprom_small", 10},  {"sound_fifo_dma", 20},
    // Thousands of nested interrupt levels: the run must last its 600 frames.
    {"nested_irq", 600},    {"irq_timing", 10},     {"halt_in_handler", 10},
    // When an interrupt is taken and what its entry costs, measured with a timer.
    {"irq_latency", 10},
    // Recorded deviation: a mode value outside the seven modes is undefined on the console (an
    // unrecoverable state, by the CPU's manual); the program's checks 1-4 pin this runner's
    // rule for it (the User registers), check 5 the CPSR bits the CPU does not have.
    {"psr_invalid_mode", 5},
    // Block transfers with an empty register list: r15 alone, the base moved by 0x40.
    {"empty_register_list", 10},
};

class HardwareGuest : public ::testing::TestWithParam<GuestCase> {};

TEST_P(HardwareGuest, PassesEveryCheckInBothModes) {
  const GuestCase& c = GetParam();
  ASSERT_TRUE(std::filesystem::exists(session_test::guest_image(std::string(c.name) + ".gba")))
      << "guest programs not built";
  std::vector<uint32_t> regs[2];
  for (int forced = 0; forced < 2; ++forced) {
    SCOPED_TRACE(forced ? "forced interpretation" : "default mode");
    const GuestOutcome out = run_guest(c.name, forced != 0, c.frames);
    ASSERT_EQ(out.run.exit_code, 0) << out.run.err;
    ASSERT_EQ(out.marker, kDoneMarker) << "no verdict";
    EXPECT_EQ(out.verdict, 0u) << "first failing check";
    EXPECT_EQ(out.run.reg(15), 0x080000C0u) << "not on the idle loop";
    regs[forced] = out.run.regs;
  }
  EXPECT_EQ(regs[0], regs[1]) << "the modes disagree on the final guest state";
}

INSTANTIATE_TEST_SUITE_P(Session, HardwareGuest, ::testing::ValuesIn(kGuests),
                         [](const auto& info) { return std::string(info.param.name); });

// Six thousand nested interrupt levels on a 1 MiB host stack: a nested interrupt must cost
// the runner no host stack (it once recursed a few host frames per level and crashed).
TEST(HardwareGuestStack, NestedInterruptsLeaveTheHostStackFlat) {
  for (int forced = 0; forced < 2; ++forced) {
    SCOPED_TRACE(forced ? "forced interpretation" : "default mode");
    const GuestOutcome out = run_guest("nested_irq", forced != 0, 60, 1024);
    ASSERT_EQ(out.run.exit_code, 0) << out.run.err;
    ASSERT_EQ(out.marker, kDoneMarker) << "no verdict";
    EXPECT_EQ(out.verdict, 0u) << "first failing check";
  }
}

// The public programs print one line per subtest into the text map of libgba's console:
// screen block 4 (VRAM 0x2000), 32 x 32 entries whose low byte is the character.
std::vector<std::string> console_lines(const std::vector<uint8_t>& vram) {
  std::vector<std::string> lines;
  for (int row = 0; row < 32; ++row) {
    std::string line;
    for (int col = 0; col < 32; ++col) {
      const uint8_t ch = vram[0x2000 + 2 * size_t(row * 32 + col)];
      line += (ch >= 32 && ch < 127) ? char(ch) : ' ';
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// "<row>: PASS" or "<row>: FAIL ..." by row label.
std::map<std::string, bool> row_results(const std::vector<std::string>& lines) {
  std::map<std::string, bool> rows;
  for (const std::string& line : lines) {
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    const std::string result = line.substr(colon + 2);
    if (result.rfind("PASS", 0) == 0) rows[line.substr(0, colon)] = true;
    if (result.rfind("FAIL", 0) == 0) rows[line.substr(0, colon)] = false;
  }
  return rows;
}

std::vector<std::string> run_public(const std::string& roms, const std::string& file, bool forced) {
  test_support::ScratchDir dir("timerdma");
  const std::string rom = roms + "/timer-dma-tests/roms/" + file;
  const auto args = headless_args(rom, roms + "/free-bios/bios.bin", 300);
  session_test::Env env = {{"VELMORA_VRAM_DUMP", dir.file("vram.bin")}};
  if (forced) env.push_back({"VELMORA_FORCE_INTERP", "1"});
  const RunResult r = run_velmora(dir.path.string(), args, env);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const auto vram = test_support::read_binary(dir.file("vram.bin"));
  if (vram.size() != 98304u) return {};
  return console_lines(vram);
}

struct PublicCase {
  const char* file;
  // Every row the program prints, and whether it passes here. A row that fails is a
  // recorded deviation: the interpreter charges no cycles for fetching instructions from
  // the cartridge or EWRAM (fixed wait states, no prefetch buffer), so only the rows whose
  // code runs from IWRAM, where a fetch costs one cycle, can give the console's figures.
  std::map<std::string, bool> rows;
  const char* total;
};

const PublicCase kPublic[] = {
    {"timer-basic.gba",
     {{"ROM   1", false}, {"ROM   2", false}, {"ROM   3", false}, {"ROM   4", false},
      {"ROM   5", false}, {"IWRAM 1", true}, {"IWRAM 2", true}, {"IWRAM 3", true},
      {"IWRAM 4", true}, {"IWRAM 5", true}},
     "Total: 5/10"},
    {"dma-start-delay.gba",
     {{"ROM   1", false}, {"ROM P 1", false}, {"IWRAM 1", true}, {"EWRAM 1", false},
      {"ROM   2", false}, {"ROM P 2", false}, {"IWRAM 2", true}, {"EWRAM 2", false}},
     "Total: 2/8"},
    {"dma-latch.gba",
     {{"DMA LATCH 1", true}, {"DMA LATCH 2", true}, {"DMA LATCH 3", true}, {"DMA LATCH 4", true}},
     "Total: 4/4"},
};

class TimerDmaPrograms : public ::testing::TestWithParam<bool> {};

TEST_P(TimerDmaPrograms, PassExceptTheRowsThatDependOnFetchTiming) {
  VELMORA_REQUIRE_TESTROMS(roms);
  for (const PublicCase& c : kPublic) {
    SCOPED_TRACE(c.file);
    const std::vector<std::string> lines = run_public(roms, c.file, GetParam());
    std::ostringstream screen;
    for (const std::string& line : lines) screen << line << "\n";
    EXPECT_EQ(row_results(lines), c.rows) << screen.str();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.total), lines.end()) << screen.str();
  }
}

INSTANTIATE_TEST_SUITE_P(Session, TimerDmaPrograms, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "ForcedInterp" : "Default"); });

}  // namespace
