// Guest results must not change when the interpreter path gets faster: every public test
// program and every guest program of our own runs headless through velmora_run for a fixed
// number of frames, in the default mode and in forced interpretation, and the guest state it
// ends in (registers, CPSR and the digests of EWRAM, IWRAM, VRAM, palette and OAM, read from
// the session's exit state) must equal the line recorded in identical_results.txt.
//
// The recorded lines come from the interpreter path as it was before its speed work. To
// record them again on purpose, set VELMORA_IDENTICAL_RECORD to a file path: the test then
// appends the lines it sees there instead of comparing.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "session_process.h"

namespace {

using session_test::headless_args;
using session_test::run_velmora;
using session_test::RunResult;

struct Program {
  const char* name;  // the key in the recorded file
  const char* path;  // under the test programs folder ("roms/") or our build ("guest/")
  int frames;
  bool bios_intro = false;  // run the BIOS's start-up animation first (else it is skipped)
  const char* bios = nullptr;  // our own programs' BIOS image in the build, else the test BIOS
};

// Frame counts: long enough for each program to finish its checks and idle for a while,
// except the fuzzed programs, which are stopped in the middle of their work on purpose.
const Program kPrograms[] = {
    {"arm", "roms/gba-tests/arm.gba", 30},
    {"arm_after_intro", "roms/gba-tests/arm.gba", 90, true},
    {"thumb", "roms/gba-tests/thumb.gba", 30},
    {"memory", "roms/gba-tests/memory.gba", 30},
    {"nes", "roms/gba-tests/nes.gba", 30},
    {"bios", "roms/gba-tests/bios.gba", 30},
    {"sram", "roms/gba-tests/save/sram.gba", 30},
    {"flash64", "roms/gba-tests/save/flash64.gba", 30},
    {"flash128", "roms/gba-tests/save/flash128.gba", 30},
    {"none", "roms/gba-tests/save/none.gba", 30},
    {"hello", "roms/gba-tests/ppu/hello.gba", 30},
    {"shades", "roms/gba-tests/ppu/shades.gba", 30},
    {"stripes", "roms/gba-tests/ppu/stripes.gba", 30},
    {"fuzz_arm", "roms/fuzzarm/ARM_DataProcessing.gba", 45},
    {"fuzz_thumb", "roms/fuzzarm/THUMB_DataProcessing.gba", 45},
    {"timer_basic", "roms/timer-dma-tests/roms/timer-basic.gba", 90},
    {"dma_start_delay", "roms/timer-dma-tests/roms/dma-start-delay.gba", 90},
    {"dma_latch", "roms/timer-dma-tests/roms/dma-latch.gba", 90},
    {"bios_openbus", "roms/timer-dma-tests/roms/bios-openbus.gba", 90},
    {"arm_data_processing", "guest/arm_data_processing.gba", 12},
    {"arm_multiply", "guest/arm_multiply.gba", 12},
    {"arm_load_store", "guest/arm_load_store.gba", 12},
    {"arm_block_transfer", "guest/arm_block_transfer.gba", 12},
    {"arm_swap", "guest/arm_swap.gba", 12},
    {"arm_psr_modes", "guest/arm_psr_modes.gba", 12},
    {"interworking", "guest/interworking.gba", 12},
    {"swi_return", "guest/swi_return.gba", 12},
    {"swi_vector", "guest/swi_vector.gba", 12},
    {"swi_vector_own_bios", "guest/swi_vector.gba", 12, false, "swi_vector_bios.bin"},
    {"thumb_alu", "guest/thumb_alu.gba", 12},
    {"thumb_load_store", "guest/thumb_load_store.gba", 12},
    {"vblank_wait", "guest/vblank_wait.gba", 30},
    {"tone", "guest/tone.gba", 30},
    {"timer_counter", "guest/timer_counter.gba", 20},
    {"dma_behaviour", "guest/dma_behaviour.gba", 20},
    {"io_readback", "guest/io_readback.gba", 10},
    {"open_bus", "guest/open_bus.gba", 10},
    {"sram_bus", "guest/sram_bus.gba", 10},
    {"eeprom_small", "guest/eeprom_small.gba", 10},
    {"sound_fifo_dma", "guest/sound_fifo_dma.gba", 20},
    {"key_echo", "guest/key_echo.gba", 30},
    {"ws_engine", "guest/ws_engine.gba", 20},
    {"ws_engine_wide", "guest/ws_engine_wide.gba", 20},
    {"tail_calls", "guest/tail_calls.gba", 200},
    {"call_return", "guest/call_return.gba", 12},
    {"cpu_bench", "guest/cpu_bench.gba", 20},
    {"code_in_ram", "guest/code_in_ram.gba", 12},
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

const char* const kModes[] = {"default", "forced"};

std::string recorded_path() { return std::string(VELMORA_SOURCE_DIR) + "/tests/session/identical_results.txt"; }

// "name mode" -> the rest of the line.
std::map<std::string, std::string> read_recorded() {
  std::map<std::string, std::string> out;
  std::ifstream in(recorded_path());
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, mode;
    fields >> name >> mode;
    std::string rest;
    std::getline(fields, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    out[name + " " + mode] = rest;
  }
  return out;
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The guest state of a "GBAS" exit state as one line: r0-r15 and CPSR from the CPU
// section, then the digest of each memory area from the bus section (EWRAM, IWRAM,
// palette, VRAM, OAM, in the order the bus writes them).
std::string state_line(const std::vector<uint8_t>& state, std::string* error) {
  constexpr size_t kHeader = 52;
  if (state.size() < kHeader || std::memcmp(state.data(), "GBAS", 4) != 0) {
    *error = "not a state file";
    return {};
  }
  const uint32_t count = le32(state, 48);
  size_t pos = kHeader;
  size_t cpu_at = 0, bus_at = 0, bus_len = 0;
  for (uint32_t i = 0; i < count && pos + 8 <= state.size(); ++i) {
    const uint32_t tag = le32(state, pos), len = le32(state, pos + 4);
    if (std::memcmp(&tag, "CPU0", 4) == 0) cpu_at = pos + 8;
    if (std::memcmp(&tag, "BUS0", 4) == 0) bus_at = pos + 8, bus_len = len;
    pos += 8 + len;
  }
  struct Area {
    const char* name;
    size_t size;
  };
  constexpr Area kAreas[] = {{"ewram", 262144}, {"iwram", 32768}, {"palette", 1024}, {"vram", 98304}, {"oam", 1024}};
  size_t areas_total = 0;
  for (const Area& a : kAreas) areas_total += a.size;
  if (cpu_at == 0 || bus_at == 0 || bus_len < areas_total || cpu_at + 68 > state.size()) {
    *error = "state file without its CPU or bus section";
    return {};
  }
  std::ostringstream line;
  char word[24];
  for (int r = 0; r < 16; ++r) {
    std::snprintf(word, sizeof word, "r%d=%08x ", r, le32(state, cpu_at + 4 * size_t(r)));
    line << word;
  }
  std::snprintf(word, sizeof word, "cpsr=%08x", le32(state, cpu_at + 64));
  line << word;
  size_t at = bus_at;
  for (const Area& a : kAreas) {
    const std::vector<uint8_t> bytes(state.begin() + long(at), state.begin() + long(at + a.size));
    line << ' ' << a.name << '=' << session_test::sha1_hex(bytes);
    at += a.size;
  }
  return line.str();
}

class IdenticalResults : public ::testing::TestWithParam<Program> {};

TEST_P(IdenticalResults, GuestStateAfterTheFramesIsTheRecordedOne) {
  const Program& p = GetParam();
  const bool from_roms = std::strncmp(p.path, "roms/", 5) == 0;
  std::string rom, bios;
  if (from_roms) {
    VELMORA_REQUIRE_TESTROMS(roms);
    rom = roms + "/" + (p.path + 5);
    bios = roms + "/free-bios/bios.bin";
  } else {
    rom = session_test::guest_image(p.path + 6);
    bios = session_test::guest_image(p.bios ? p.bios : "test_bios.bin");
  }
  const char* record = std::getenv("VELMORA_IDENTICAL_RECORD");
  const auto recorded = read_recorded();
  for (const char* mode : kModes) {
    SCOPED_TRACE(mode);
    test_support::ScratchDir dir("same");
    auto args = headless_args(rom, bios, p.frames);
    if (!p.bios_intro) args.push_back("--bios-skip-intro");
    args.insert(args.end(), {"--exit-state", dir.file("exit.state"), "--save", dir.file("run.sav")});
    session_test::Env env;
    if (std::strcmp(mode, "forced") == 0) env.push_back({"VELMORA_FORCE_INTERP", "1"});
    const RunResult r = run_velmora(dir.path.string(), args, env);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string error;
    const std::string line = state_line(test_support::read_binary(dir.file("exit.state")), &error);
    ASSERT_TRUE(error.empty()) << error;
    const std::string key = std::string(p.name) + " " + mode;
    if (record && *record) {
      std::ofstream(record, std::ios::app) << key << ' ' << line << '\n';
      continue;
    }
    const auto it = recorded.find(key);
    ASSERT_NE(it, recorded.end()) << "no recorded line for " << key << "; this run gave:\n" << key << ' ' << line;
    EXPECT_EQ(line, it->second) << key;
    // Code written at run time has a verdict of its own: every check passed, idle loop reached.
    if (std::strcmp(p.name, "code_in_ram") == 0) {
      EXPECT_EQ(r.reg(12), 0u) << "first failing check";
      EXPECT_EQ(r.reg(15), 0x080000C0u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, IdenticalResults, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
