// The console the save-state targets restore into: bus, picture unit, a BIOS and a small
// cartridge of our own, attached to the runtime as a session attaches them, and optionally one
// extension provider registered so the MODS section has a reader. It keeps one state of its own (the
// base the section target splices fuzzed payloads into, and the state it holds between inputs),
// and checks what every restore must hold: a refused state names its reason and changes
// nothing; an accepted one saves back to a state that restores to itself. With VELMORA_FUZZ_RUN_FRAME=1 in the environment an
// accepted state also runs on the interpreter until the picture unit draws one more frame;
// a guest that reaches an instruction the interpreter stops on ends the process, so this
// suits the seed states (whose code sits in the cartridge) more than long fuzzing runs.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "gba/bios_image.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "gba/rtc.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/runtime_reset.h"
#include "runtime/scheduler.h"
#include "session/mod_state.h"
#include "session/savestate.h"
#include "session/session_counters.h"
#include "session/session_slice.h"
#include "session/session_toolkit.h"

namespace fuzz {

inline constexpr uint32_t kBranchToSelf = 0xEAFFFFFEu;         // b .
inline constexpr uint32_t kReturnFromException = 0xE25EF004u;  // subs pc, lr, #4

class StateConsole {
 public:
  // with_extension: register the provider (a state without MODS is then refused).
  explicit StateConsole(bool with_extension) {
    velmora::runtime_reset_for_tests();
    bus->bios = bios.get();
    bus->io.ppu = ppu.get();
    bus->io.bus = bus.get();
    // Code that keeps a restored guest running: every cartridge word branches to itself
    // and every BIOS word returns from the exception that entered it.
    for (size_t i = 0; i + 4 <= rom.size(); i += 4) std::memcpy(&rom[i], &kBranchToSelf, 4);
    for (size_t i = 0; i + 4 <= sizeof bios->data; i += 4) std::memcpy(&bios->data[i], &kReturnFromException, 4);
    gba::bus_attach_rom(*bus, rom.data(), rom.size());
    velmora::runtime_attach_bus(bus.get());
    velmora::runtime_attach_ppu(ppu.get());
    velmora::runtime_cpu_attach(bus.get());
    velmora::ModStateProvider provider;
    provider.id = "fuzz.counter";
    provider.schema = 1;
    provider.user = &mod_value;
    provider.write = [](void* user, velmora::SnapshotBytes& out, std::string*) {
      velmora::snapshot_put_u32(out, *static_cast<uint32_t*>(user));
      return true;
    };
    provider.validate = [](void*, velmora::SnapshotReader& r, std::string*) {
      velmora::snapshot_get_u32(r);  // the catalogue checks that exactly this was read
      return true;
    };
    provider.apply = [](void* user, velmora::SnapshotReader& r) {
      *static_cast<uint32_t*>(user) = velmora::snapshot_get_u32(r);
    };
    if (with_extension) registry.providers.push_back(provider);
    ctx.bus = bus.get();
    ctx.ppu = ppu.get();
    ctx.rom_sha1_hex = "";  // states of any ROM (the seeds come from our guest programs)
    ctx.steps = &counters.steps;
    ctx.cycles = &counters.cycles;
    ctx.last_seen_frame = &counters.last_seen_frame;
    ctx.mod_registry = &registry;
    velmora::g_cpu.cpsr = 0x1F;
    velmora::g_cpu.R[15] = 0x08000000;
    base = save();
    const char* run = std::getenv("VELMORA_FUZZ_RUN_FRAME");
    run_frame = run && std::strcmp(run, "1") == 0;
    if (run_frame) {
      velmora::session_toolkit_install();
      velmora::g_runtime_force_interp = true;
    }
  }

  velmora::SnapshotBytes save() {
    velmora::SnapshotBytes out;
    std::string error;
    FUZZ_CHECK(velmora::snapshot_serialize(&out, ctx, &error));
    return out;
  }

  // One restore with the checks every restore must pass. The console holds the base state
  // before every input (each accepted state is undone below), so a refusal is compared with
  // that; the saves this takes cost more than the restore itself, so they run on the inputs
  // fuzz::checked_in_full picks.
  void restore(const uint8_t* data, size_t size, bool in_full) {
    std::string error;
    if (!velmora::snapshot_restore(data, size, ctx, &error)) {
      FUZZ_CHECK(!error.empty());
      if (in_full) FUZZ_CHECK(save() == base);
      return;
    }
    if (in_full) {
      const velmora::SnapshotBytes saved = save();
      FUZZ_CHECK(velmora::snapshot_restore(saved.data(), saved.size(), ctx, &error));
      FUZZ_CHECK(save() == saved);
    }
    if (run_frame) run_one_frame();
    // Back to the base for the next input, so one input never depends on another.
    FUZZ_CHECK(velmora::snapshot_restore(base.data(), base.size(), ctx, &error));
  }

  // A still clock, so two saves of one state are the same bytes: set before the bus (and
  // its real-time clock, which reads the epoch when made) exists.
  bool still_clock = [] {
    ::setenv("VANTREL_RTC_EPOCH", "1700000000", 1);
    gba::rtc_set_steady_clock([] { return int64_t(1000); });
    return true;
  }();
  std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
  std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
  std::unique_ptr<gba::BiosImage> bios = std::make_unique<gba::BiosImage>();
  std::vector<uint8_t> rom = std::vector<uint8_t>(0x8000);
  velmora::ModStateRegistry registry;
  velmora::SessionCounters counters;
  velmora::SnapshotContext ctx;
  velmora::SnapshotBytes base;
  uint32_t mod_value = 0x600D;
  bool run_frame = false;

 private:
  void run_one_frame() {
    velmora::SliceContext slice{bus.get(), ppu.get(), &counters};
    const uint64_t frame = ppu->frame_count;
    // A slice runs at least one cycle, so a frame's worth of slices always draws one.
    for (uint32_t i = 0; i <= velmora::kSliceHaltBudget && ppu->frame_count == frame; ++i)
      velmora::session_run_slice(slice);
  }
};

}  // namespace fuzz
