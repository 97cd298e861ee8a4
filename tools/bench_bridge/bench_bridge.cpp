// Prints guest instructions per second of CPU-bound guest loops run through runtime_dispatch
// with empty dispatch tables (so through the interpreter bridge), frame by frame as the
// session's dispatch slice does, and the same loops under forced interpretation.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "armv4t/force_interp.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "recompiler/dispatch_miss.h"
#include "recompiler/toolkit.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/runtime_reset.h"
#include "runtime/scheduler.h"
#include "runtime/yield.h"

using namespace velmora;
using Clock = std::chrono::steady_clock;

namespace {

// Stores the halfword low byte first, the order the guest reads it in: 0x3001 goes in as 01 30.
// The caller keeps off + 1 inside the image.
void put16(std::vector<uint8_t>& rom, uint32_t off, uint16_t v) {
  rom[off] = uint8_t(v);
  rom[off + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t>& rom, uint32_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) rom[off + i] = uint8_t(v >> (8 * i));
}

// Thumb at 0x08000000 and ARM at 0x08000100: add, eor, shift, load from IWRAM, add, branch.
std::vector<uint8_t> make_rom() {
  std::vector<uint8_t> rom(0x1000, 0);
  // The last halfword branches back to the first: 0xE7F9 holds an offset of -7 halfwords, so from
  // 0x0A the target is 0x0A + 4 - 14 = 0. Adding or removing an instruction means encoding the
  // branch again.
  const uint16_t thumb[] = {0x3001, 0x4042, 0x0083, 0x682C, 0x18E1, 0xE7F9};
  for (uint32_t i = 0; i < 6; ++i) put16(rom, 2 * i, thumb[i]);
  // Same closing rule in ARM state: the branch at 0x114 holds -7 words, and 0x114 + 8 - 28 =
  // 0x100.
  const uint32_t arm[] = {0xE2800001, 0xE0222000, 0xE1A03100, 0xE5954000, 0xE0841003, 0xEAFFFFF9};
  for (uint32_t i = 0; i < 6; ++i) put32(rom, 0x100 + 4 * i, arm[i]);
  return rom;
}

struct Result {
  double seconds;
  uint64_t instructions;
  uint64_t frames;
};

// Starts each run from a fresh CPU state on the shared bus and goes on until the VBlank counter
// has moved by the given number of frames. The thumb flag must match the code at entry.
Result run(gba::GbaBus& bus, uint32_t entry, bool thumb, bool forced, uint64_t frames) {
  g_cpu = GuestCpuState{};
  g_cpu.cpsr = kModeSystem | (thumb ? kCpsrThumb : 0u);
  // Both loops load through r5, so it has to point at IWRAM before the first instruction.
  g_cpu.R[5] = 0x03000000u;
  g_cpu.R[13] = 0x03007F00u;
  g_cpu.R[15] = entry;
  bus.io.halt_requested = 0;
  // The counter keeps its value from run to run, so progress is measured from here.
  const uint64_t first_frame = g_runtime_vblank_starts;
  uint64_t executed = 0;
  const uint64_t before = armv4t::dispatch_miss_bridged_total();
  const auto t0 = Clock::now();
  while (g_runtime_vblank_starts - first_frame < frames) {
    // A false return ends the inner loop uncounted, and the frame test then decides whether to
    // enter again.
    if (forced) {
      while (armv4t::runtime_force_interpret()) ++executed;
    } else {
      // R[15] is read afresh on each pass, so the loop resumes wherever the last dispatch stopped.
      runtime_dispatch(g_cpu.R[15]);
    }
  }
  const auto t1 = Clock::now();
  if (!forced) executed = armv4t::dispatch_miss_bridged_total() - before;
  return {std::chrono::duration<double>(t1 - t0).count(), executed, frames};
}

// Best of several runs: the machine may be shared.
Result best_of(gba::GbaBus& bus, uint32_t entry, bool thumb, bool forced, uint64_t frames, int runs) {
  Result best{};
  for (int i = 0; i < runs; ++i) {
    const Result r = run(bus, entry, thumb, forced, frames);
    // The first run is taken unconditionally: an empty best gives 0 / 0.0, a NaN, and no rate
    // compares greater than that.
    if (i == 0 || r.instructions / r.seconds > best.instructions / best.seconds) best = r;
  }
  return best;
}

void print(const char* name, const Result& r) {
  const double per_second = double(r.instructions) / r.seconds;
  std::printf("%-28s %12llu insns in %6.3f s: %7.2f M insns/s (%.1f ns/insn, %.0f frames/s)\n", name,
              static_cast<unsigned long long>(r.instructions), r.seconds, per_second / 1e6,
              1e9 / per_second, double(r.frames) / r.seconds);
}

}  // namespace

int main(int argc, char** argv) {
  // bench_bridge [frames] [runs]: small figures make a run short enough for a profiler.
  const uint64_t frames = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 120;  // two guest seconds
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  // Text that is not a number parses as 0, so it ends up here too.
  if (frames == 0 || runs <= 0) {
    std::fprintf(stderr, "usage: bench_bridge [frames > 0] [runs > 0]\n");
    return 2;
  }
  armv4t::armv4t_reset_for_tests();
  armv4t::armv4t_install_runtime_toolkit();
  auto bus = std::make_unique<gba::GbaBus>();
  auto ppu = std::make_unique<gba::GbaPpu>();
  // The bus holds plain pointers; the unique_ptrs here keep both objects alive through all the
  // runs.
  bus->io.ppu = ppu.get();
  bus->io.bus = bus.get();
  const std::vector<uint8_t> rom = make_rom();
  gba::bus_attach_rom(*bus, rom.data(), rom.size());
  runtime_attach_bus(bus.get());
  runtime_attach_ppu(ppu.get());
  runtime_cpu_attach(bus.get());
  runtime_reschedule(bus.get(), ppu.get());

  std::printf("empty dispatch tables: every instruction runs on the interpreter bridge (best of %d runs)\n", runs);
  // The entry addresses match the offsets make_rom uses: 0 for Thumb and 0x100 for ARM.
  print("thumb loop, runtime_dispatch", best_of(*bus, 0x08000000u, true, false, frames, runs));
  print("arm loop, runtime_dispatch", best_of(*bus, 0x08000100u, false, false, frames, runs));
  print("thumb loop, forced", best_of(*bus, 0x08000000u, true, true, frames, runs));
  print("arm loop, forced", best_of(*bus, 0x08000100u, false, true, frames, runs));
  return 0;
}
