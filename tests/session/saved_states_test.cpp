// The state format holds across builds: states saved by an earlier build (the timers, DMA,
// sound, the EEPROM, SRAM and Flash chips, and the cartridge clock in use) load in this one,
// and saving again at once gives the same bytes, but for the clock's reading of wall time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gba/bus.h"
#include "session_process.h"
#include "test_support.h"

namespace {

const std::string kFixture = std::string(VELMORA_BUILD_DIR) + "/tests/session/saved_states/";

// Offset of the clock's wall-time field in a state file: in BUS0, after the core part and
// 33 bytes into the clock's part.
size_t clock_time_offset(const std::vector<uint8_t>& state) {
  uint32_t count = 0;
  std::memcpy(&count, &state[48], 4);
  size_t pos = 52;
  for (uint32_t i = 0; i < count && pos + 8 <= state.size(); ++i) {
    uint32_t len = 0;
    std::memcpy(&len, &state[pos + 4], 4);
    if (std::memcmp(&state[pos], "BUS0", 4) == 0) return pos + 8 + gba::kBusSnapshotCoreBytes + 33;
    pos += 8 + len;
  }
  return state.size();
}

TEST(SavedStates, EarlierBuildsStatesLoadAndSaveAgainByteForByte) {
  struct Case {
    const char* state;
    std::string rom;
    std::string bios;
  };
  std::vector<Case> cases = {
      {"dma_behaviour", kFixture + "dma_behaviour.gba", kFixture + "test_bios.bin"},
      {"timer_counter", kFixture + "timer_counter.gba", kFixture + "test_bios.bin"},
      {"sound_fifo_dma", kFixture + "sound_fifo_dma.gba", kFixture + "test_bios.bin"},
      {"eeprom_small", kFixture + "eeprom_small.gba", kFixture + "test_bios.bin"},
      {"sram_bus", kFixture + "sram_bus.gba", kFixture + "test_bios.bin"},
      {"rtc_clock", kFixture + "rtc_clock.gba", kFixture + "test_bios.bin"},
  };
  if (const std::string roms = test_support::testroms_dir(); !roms.empty())
    cases.push_back({"flash64", roms + "/gba-tests/save/flash64.gba", roms + "/free-bios/bios.bin"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    const test_support::ScratchDir scratch(std::string("saved_states_") + c.state);
    const std::string dir = scratch.path.string();
    const std::string saved = kFixture + c.state + ".state";
    std::vector<std::string> args = session_test::headless_args(c.rom, c.bios, 0);
    args.erase(args.end() - 2, args.end());  // no frame limit: --steps 0 ends the run
    args.insert(args.end(), {"--load-state", saved, "--steps", "0", "--exit-state", dir + "/again.state"});
    const session_test::RunResult run = session_test::run_velmora(dir, args);
    ASSERT_EQ(run.exit_code, 0) << run.err;

    const std::vector<uint8_t> before = test_support::read_binary(saved);
    std::vector<uint8_t> after = test_support::read_binary(dir + "/again.state");
    ASSERT_EQ(after.size(), before.size());
    const size_t clock = clock_time_offset(before);
    ASSERT_LE(clock + 8, before.size());
    std::memcpy(&after[clock], &before[clock], 8);
    EXPECT_TRUE(after == before) << "the state saved again differs from the one loaded";
  }
}

}  // namespace
