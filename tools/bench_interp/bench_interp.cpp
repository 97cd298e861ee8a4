// Runs CPU-bound guest loops (ALU work, an IWRAM store and load, a counted branch) and prints
// guest instructions per second: first on the real path every interpreted instruction of a
// session takes (the interpreter bridge on the console bus, with the runtime's memory
// accessors, clock and yield points, frames and all), then on the reference interpreter's
// core alone over the console-like test bus, with and without the decode cache. Each figure
// is the best of several runs, as the machine may be shared.
//
//   bench_interp [iterations]   (default 4,000,000 loop passes per run)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "armv4t/bridge.h"
#include "armv4t/decode_cache.h"
#include "armv4t/interp_step.h"
#include "armv4t/interpreter.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "runtime/cpu_state.h"
#include "runtime/scheduler.h"
#include "test_bus.h"

namespace {

// ARM: r1 = iterations (patched into the MOV at 0x04 as a rotated immediate is awkward, so
// the count is loaded from the word after the loop instead).
//   mov r0, #0 / ldr r1, count / mov r2, #0x03000000
//   loop: add r0, r0, r1 / eor r3, r0, r0, lsl #3 / str r3, [r2, #4] / ldr r4, [r2, #4]
//         add r0, r0, r4, lsr #1 / subs r1, r1, #1 / bne loop
//   done: b done / count: .word N
const uint32_t kArmLoop[] = {0xE3A00000, 0xE59F1020, 0xE3A02403, 0xE0800001, 0xE0203180, 0xE5823004,
                             0xE5924004, 0xE08000A4, 0xE2511001, 0x1AFFFFF8, 0xEAFFFFFE, 0};
constexpr uint32_t kArmDone = 0x08000028;
constexpr uint32_t kArmCountOffset = 0x2C;
constexpr uint32_t kArmBodyLength = 7;

// Thumb: movs r0, #0 / ldr r1, count / movs r2, #3 / lsls r2, r2, #24
//   loop: adds r0, r0, r1 / lsls r3, r0, #3 / eors r3, r0 / str r3, [r2, #4] /
//         ldr r4, [r2, #4] / lsrs r4, r4, #1 / adds r0, r0, r4 / subs r1, #1 / bne loop
//   done: b done / count: .word N (at 0x1C)
const uint16_t kThumbLoop[] = {0x2000, 0x4906, 0x2203, 0x0612, 0x1840, 0x00C3, 0x4043, 0x6053, 0x6854,
                               0x0864, 0x1900, 0x3901, 0xD1F6, 0xE7FE, 0x0000, 0x0000, 0x0000, 0x0000};
constexpr uint32_t kThumbDone = 0x0800001A;
constexpr uint32_t kThumbCountOffset = 0x1C;
constexpr uint32_t kThumbBodyLength = 9;

struct Figure {
  uint64_t instructions;
  double seconds;
  uint32_t r0;
};

Figure run(armv4t_test::TestBus& bus, bool thumb, uint32_t done, bool cached) {
  armv4t::InterpCpu cpu{};
  cpu.mode = armv4t::kModeSystem;
  cpu.R[15] = 0x08000000;
  cpu.thumb = thumb;
  if (thumb) cpu.flags = armv4t::kFlagT;
  auto cache = armv4t::decode_cache_create();
  uint64_t count = 0;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const uint32_t pc = cpu.R[15];
    if (pc == done) break;
    uint32_t cycles = 0;
    const uint8_t r = armv4t::armv4t_interp_step(cpu, bus, cached ? cache.get() : nullptr, &cycles);
    if (r >= armv4t::kInterpSwi) {
      std::fprintf(stderr, "bench_interp: unexpected result %u at 0x%08X\n", r, pc);
      std::exit(1);
    }
    ++count;
  }
  const auto end = std::chrono::steady_clock::now();
  return {count, std::chrono::duration<double>(end - start).count(), cpu.R[0]};
}

// The real path: runtime_interpreter_bridge from the loop's start on a console bus, as a
// dispatch miss calls it, with a budget that ends the run at the loop's end; a yield (each
// VBlank) returns to this caller, which enters the bridge again, as the dispatch slice does.
Figure run_bridge(bool thumb, uint64_t expected) {
  using namespace velmora;
  g_cpu = GuestCpuState{};
  g_cpu.cpsr = kModeSystem | (thumb ? kCpsrThumb : 0u);
  g_cpu.R[13] = 0x03007F00u;
  g_cpu.R[15] = 0x08000000u;
  uint64_t count = 0;
  const auto start = std::chrono::steady_clock::now();
  while (count < expected) {
    // A budget of B ends the run after B + 1 instructions.
    const uint64_t left = expected - count;
    const armv4t::BridgeOutcome out =
        armv4t::bridge_run(g_cpu.R[15], (g_cpu.cpsr & kCpsrThumb) != 0, 0, left > 1 ? left - 1 : 1);
    count += out.instructions;
    if (out.stop == armv4t::BridgeStop::kBudget) break;
  }
  const auto end = std::chrono::steady_clock::now();
  return {count, std::chrono::duration<double>(end - start).count(), g_cpu.R[0]};
}

constexpr int kRepeats = 5;

Figure best_of_bridge(bool thumb, uint64_t expected) {
  Figure best = run_bridge(thumb, expected);
  for (int i = 1; i < kRepeats; ++i) {
    const Figure f = run_bridge(thumb, expected);
    if (f.seconds < best.seconds) best = f;
  }
  return best;
}

Figure best_of(armv4t_test::TestBus& bus, bool thumb, uint32_t done, bool cached) {
  Figure best = run(bus, thumb, done, cached);
  for (int i = 1; i < kRepeats; ++i) {
    const Figure f = run(bus, thumb, done, cached);
    if (f.seconds < best.seconds) best = f;
  }
  return best;
}

void report(const char* label, const Figure& f, uint64_t expected) {
  std::printf("%-22s %12llu instructions  %8.3f s  %8.1f million/s  %6.2f ns each%s\n", label,
              static_cast<unsigned long long>(f.instructions), f.seconds,
              f.seconds > 0 ? f.instructions / f.seconds / 1e6 : 0.0,
              f.instructions ? f.seconds * 1e9 / double(f.instructions) : 0.0, f.instructions == expected ? "" : "  (unexpected count)");
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t iterations = 4'000'000;
  if (argc > 1) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(argv[1], &end, 10);
    if (!end || *end != '\0' || v == 0 || v > 100'000'000ul) {
      std::fprintf(stderr, "bench_interp: iterations must be a number from 1 to 100000000\n");
      return 2;
    }
    iterations = static_cast<uint32_t>(v);
  }

  auto bus = armv4t_test::make_test_bus();
  std::vector<uint8_t> arm_image(sizeof kArmLoop);
  std::memcpy(arm_image.data(), kArmLoop, sizeof kArmLoop);
  std::memcpy(arm_image.data() + kArmCountOffset, &iterations, 4);
  std::vector<uint8_t> thumb_image(sizeof kThumbLoop);
  std::memcpy(thumb_image.data(), kThumbLoop, sizeof kThumbLoop);
  std::memcpy(thumb_image.data() + kThumbCountOffset, &iterations, 4);

  const uint64_t arm_expected = 3 + uint64_t{iterations} * kArmBodyLength;
  const uint64_t thumb_expected = 4 + uint64_t{iterations} * kThumbBodyLength;
  std::printf("bench_interp: %u loop passes per run, best of %d runs\n", iterations, kRepeats);

  // The real path on a console bus with the picture unit and the clock attached.
  auto console = std::make_unique<gba::GbaBus>();
  auto ppu = std::make_unique<gba::GbaPpu>();
  console->io.ppu = ppu.get();
  console->io.bus = console.get();
  velmora::runtime_attach_bus(console.get());
  velmora::runtime_attach_ppu(ppu.get());
  velmora::runtime_reschedule(console.get(), ppu.get());
  gba::bus_attach_rom(*console, arm_image.data(), arm_image.size());
  report("ARM, bridge (real)", best_of_bridge(false, arm_expected), arm_expected);
  gba::bus_attach_rom(*console, thumb_image.data(), thumb_image.size());
  report("Thumb, bridge (real)", best_of_bridge(true, thumb_expected), thumb_expected);

  bus->load_rom(arm_image);
  report("ARM, decode cache", best_of(*bus, false, kArmDone, true), arm_expected);
  report("ARM, no cache", best_of(*bus, false, kArmDone, false), arm_expected);
  bus->load_rom(thumb_image);
  report("Thumb, decode cache", best_of(*bus, true, kThumbDone, true), thumb_expected);
  report("Thumb, no cache", best_of(*bus, true, kThumbDone, false), thumb_expected);
  return 0;
}
