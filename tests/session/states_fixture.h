// A session with a console built in memory (no guest program running) for the save-state and
// host-action tests: files land in a scratch folder beside a ROM path that names it.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gba/bus.h"
#include "gba/ppu.h"
#include "gba/rtc.h"
#include "runtime/cpu_state.h"
#include "runtime/runtime_reset.h"
#include "runtime/scheduler.h"
#include "session/rewind_ring.h"
#include "session/run_options.h"
#include "session/save_state_files.h"
#include "session/session_save_states.h"
#include "session/session_state.h"
#include "test_support.h"

namespace states_test {

inline constexpr char kRomSha1[] = "0123456789abcdef0123456789abcdef01234567";

inline std::string slurp_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SessionFixture : public ::testing::Test {
 protected:
  // A still clock, so the real-time clock's part of a state is the same at every save.
  test_support::ScopedEnv epoch_{"VANTREL_RTC_EPOCH", "1700000000"};
  void SetUp() override {
    gba::rtc_set_steady_clock([] { return int64_t(1000); });
    velmora::runtime_reset_for_tests();
    s = make_session();
  }
  void TearDown() override {
    s.reset();
    velmora::runtime_cpu_detach();
    velmora::runtime_reset_for_tests();
    gba::rtc_set_steady_clock(nullptr);
  }

  std::unique_ptr<velmora::SessionState> make_session() {
    auto n = std::make_unique<velmora::SessionState>();
    n->bus = std::make_unique<gba::GbaBus>();
    n->ppu = std::make_unique<gba::GbaPpu>();
    n->bus->io.ppu = n->ppu.get();
    n->bus->io.bus = n->bus.get();
    n->rom.assign(4096, 0x5A);
    gba::bus_attach_rom(*n->bus, n->rom.data(), n->rom.size());
    velmora::runtime_attach_bus(n->bus.get());
    velmora::runtime_attach_ppu(n->ppu.get());
    velmora::runtime_cpu_attach(n->bus.get());
    n->rom_sha1 = kRomSha1;
    n->cfg.rom_path = rom_path();
    n->cfg.window = true;
    n->cfg.quiet = true;
    n->flush.chips = &n->bus->save_chips;
    n->flush.save_path = dir.file("game.sav");
    n->flush.quiet = true;
    n->states.options = &options;
    n->states.window.mixer_reset = [this] { calls.push_back("mixer_reset"); };
    n->states.window.pacer_reset = [this] { calls.push_back("pacer_reset"); };
    return n;
  }

  std::string rom_path() const { return dir.file("game.gba"); }

  // Guest-visible state that tells one moment from another.
  void mark(uint64_t frame, uint8_t value) {
    s->ppu->frame_count = frame;
    s->bus->ewram[100] = value;
    velmora::g_cpu.R[4] = 0x1000u + value;
  }
  uint8_t marked() const { return s->bus->ewram[100]; }

  test_support::ScratchDir dir{"states"};
  velmora::RunOptions options;
  std::unique_ptr<velmora::SessionState> s;
  std::vector<std::string> calls;  // window controls called, in order
};

}  // namespace states_test
