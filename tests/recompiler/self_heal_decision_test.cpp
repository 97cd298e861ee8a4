// The self-heal manager's start-up switches and heal decision at their edges, one row each:
// which code images a missed PC may be healed from (the BIOS only when one is loaded, RAM only
// when RAM heals are on and never its mirrors), which switch words turn it off, the forced
// backends, and the calls that must stay harmless after the manager is off.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/env.h"
#include "gba/bios_image.h"
#include "gba/bus.h"
#include "recompiler/self_heal.h"
#include "runtime/dispatch.h"
#include "runtime/scheduler.h"
#include "support/scoped_env.h"
#include "test_support.h"

namespace {

constexpr uint32_t kBxLr = 0xE12FFF1E;  // a whole ARM function: return at once

struct Row {
  const char* name;
  std::vector<std::pair<const char*, const char*>> env;  // on top of VELMORA_SELFHEAL_RECOMPILE=1, tcc
  bool bios;                                           // a BIOS image is loaded
  uint32_t pc;
  const char* line;      // in the start-up line
  bool native;           // the decision's answer
  uint64_t healed, failed;
};

struct Console {
  std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
  std::unique_ptr<gba::BiosImage> bios = std::make_unique<gba::BiosImage>();
  std::vector<uint8_t> rom = std::vector<uint8_t>(0x1000, 0);
  Console() {
    bios->loaded = true;
    std::memcpy(bios->data + 0x100, &kBxLr, 4);
    std::memcpy(rom.data() + 0x100, &kBxLr, 4);
    // The mirrors at 0x02040000 and 0x03008000 show these same bytes.
    std::memcpy(bus->ewram, &kBxLr, 4);
    std::memcpy(bus->iwram, &kBxLr, 4);
    bus->bios = bios.get();
    gba::bus_attach_rom(*bus, rom.data(), rom.size());
    velmora::runtime_attach_bus(bus.get());
  }
  ~Console() { velmora::runtime_attach_bus(nullptr); }
};

TEST(SelfHealDecision, EdgesOfTheSwitchesAndTheCodeImages) {
  const Row rows[] = {
      {"ROM PC", {}, false, 0x08000100, "self_heal_recompile=ENABLED backend=tcc", true, 1, 0},
      {"BIOS PC with a BIOS", {}, true, 0x100, "self_heal_recompile=ENABLED", true, 1, 0},
      {"BIOS PC without a BIOS", {}, false, 0x100, "self_heal_recompile=ENABLED", false, 0, 1},
      {"EWRAM with RAM heals on", {{"VELMORA_RAM_OVERLAY_HEAL", "1"}}, false, 0x02000000, "ENABLED", true, 1, 0},
      {"EWRAM mirror", {{"VELMORA_RAM_OVERLAY_HEAL", "1"}}, false, 0x02040000, "ENABLED", false, 0, 1},
      {"IWRAM with RAM heals on", {{"VELMORA_RAM_OVERLAY_HEAL", "1"}}, false, 0x03000000, "ENABLED", true, 1, 0},
      {"IWRAM mirror", {{"VELMORA_RAM_OVERLAY_HEAL", "1"}}, false, 0x03008000, "ENABLED", false, 0, 1},
      {"EWRAM with RAM heals off", {}, false, 0x02000000, "ENABLED", false, 0, 1},
      {"switch word False", {{"VELMORA_SELFHEAL_RECOMPILE", "False"}}, false, 0x100, "ENABLED", false, 0, 1},
      {"switch word OFF", {{"VELMORA_SELFHEAL_RECOMPILE", "OFF"}}, false, 0x100, "ENABLED", false, 0, 1},
      {"switch word off",
       {{"VELMORA_SELFHEAL_RECOMPILE", "off"}},
       true,
       0x100,
       "self_heal_recompile=DISABLED (VELMORA_SELFHEAL_RECOMPILE=0 - pure Stage-1 interpreter bridge this session)\n",
       false,
       0,
       0},
      // This test program has no toolchain folder beside it and PATH has a gcc-style compiler:
      // left automatic the choice is gcc, which auto-no-gcc does not look for.
      {"backend auto-no-gcc", {{"VELMORA_HEAL_BACKEND", "auto-no-gcc"}}, false, 0x100, "backend=tcc", false, 0, 1},
      {"backend forced gcc", {{"VELMORA_HEAL_BACKEND", "gcc"}}, false, 0x100, "backend=gcc", false, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test_support::ScratchDir cache("heal_decision");  // no row warm-loads another's library
    armv4t::self_heal_reset_for_tests();
    test_support::ScopedEnvs env;
    env.set("VELMORA_SELFHEAL_RECOMPILE", "1");
    env.set("VELMORA_HEAL_BACKEND", "tcc");
    env.set("VELMORA_HEAL_CACHE", cache.path.string());
    env.set("VELMORA_SYNC_OVERLAY_HEAL", "1");
    env.unset("VELMORA_RAM_OVERLAY_HEAL");
    env.unset("VELMORA_STRICT_STATIC");
    env.unset("VELMORA_HEAL_TCC");
    for (const auto& [name, value] : row.env) env.set(name, value);
    common::env_cache_reset();

    Console console;
    testing::internal::CaptureStdout();
    armv4t::self_heal_init("unused", "0123", row.bios ? console.bios.get() : nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(row.line), std::string::npos) << out;

    EXPECT_EQ(armv4t::self_heal_on_miss(row.pc, false), row.native);
    uint64_t healed = 99, calls = 99, inflight = 99, failed = 99;
    armv4t::self_heal_stats(&healed, &calls, &inflight, &failed);
    EXPECT_EQ(healed, row.healed);
    EXPECT_EQ(failed, row.failed);
    EXPECT_EQ(inflight, 0u);
    EXPECT_EQ(calls, 0u);
    // A failed key is not tried again.
    if (!row.native) {
      EXPECT_FALSE(armv4t::self_heal_on_miss(row.pc, false));
    }

    // Null outputs are skipped; the other outputs are still written.
    healed = 99;
    armv4t::self_heal_stats(nullptr, nullptr, nullptr, nullptr);
    armv4t::self_heal_stats(&healed, nullptr, nullptr, nullptr);
    EXPECT_EQ(healed, row.healed);

    // Off after shutdown, and a second shutdown changes nothing: the healed map stays, nothing
    // is called, and was-enabled stays as init left it.
    const bool on = out.find("self_heal_recompile=ENABLED") != std::string::npos;
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "first shutdown" : "second shutdown");
      armv4t::self_heal_shutdown();
      EXPECT_EQ(armv4t::self_heal_call_healed(row.pc, false), 0);
      EXPECT_FALSE(armv4t::self_heal_on_miss(row.pc + 0x40, false));
      EXPECT_EQ(armv4t::self_heal_enabled(), on);
      armv4t::self_heal_stats(&healed, nullptr, &inflight, &failed);
      EXPECT_EQ(healed, row.healed);
      EXPECT_EQ(failed, row.failed);
    }
  }
  armv4t::self_heal_reset_for_tests();
  common::env_cache_reset();
}

}  // namespace
