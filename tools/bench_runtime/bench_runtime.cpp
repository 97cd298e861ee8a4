// Prints the cost of the native path's hottest runtime calls: a dispatch that hits the cache
// (hot once generated code exists; with the product's empty tables every dispatch misses and
// the interpreter bridge's own benchmarks, bench_interp and bench_bridge, measure that
// path), a lookup that refills the cache, a clock charge of a typical block's cycles, and
// a yield-point test.
#include <chrono>
#include <cstdio>
#include <memory>

#include "gba/bus.h"
#include "gba/ppu.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/scheduler.h"
#include "runtime/yield.h"

namespace velmora {

namespace {
uint64_t g_calls = 0;
void guest_fn() { ++g_calls; }
}  // namespace

// 2,048 Thumb functions 16 bytes apart.
constexpr uint32_t kRows = 2048;
#define VELMORA_ROW(i) {0x08000000u + 16u * (i), 1u, guest_fn},
#define VELMORA_ROW4(i) VELMORA_ROW(i) VELMORA_ROW(i + 1) VELMORA_ROW(i + 2) VELMORA_ROW(i + 3)
#define VELMORA_ROW16(i) VELMORA_ROW4(i) VELMORA_ROW4(i + 4) VELMORA_ROW4(i + 8) VELMORA_ROW4(i + 12)
#define VELMORA_ROW64(i) VELMORA_ROW16(i) VELMORA_ROW16(i + 16) VELMORA_ROW16(i + 32) VELMORA_ROW16(i + 48)
#define VELMORA_ROW256(i) VELMORA_ROW64(i) VELMORA_ROW64(i + 64) VELMORA_ROW64(i + 128) VELMORA_ROW64(i + 192)
#define VELMORA_ROW1024(i) VELMORA_ROW256(i) VELMORA_ROW256(i + 256) VELMORA_ROW256(i + 512) VELMORA_ROW256(i + 768)
const DispatchEntry kGameDispatchTable[kRows] = {VELMORA_ROW1024(0) VELMORA_ROW1024(1024)};
const uint32_t kGameDispatchTableCount = kRows;
const DispatchEntry kBiosDispatchTable[1] = {{0u, 0u, nullptr}};
const uint32_t kBiosDispatchTableCount = 0;
// The same rows under another table pointer: alternating the two defeats the cache.
const DispatchEntry kOtherTable[kRows] = {VELMORA_ROW1024(0) VELMORA_ROW1024(1024)};

}  // namespace velmora

using namespace velmora;
using Clock = std::chrono::steady_clock;

template <typename F>
double ns_per(uint64_t n, F&& body) {
  const auto t0 = Clock::now();
  for (uint64_t i = 0; i < n; ++i) body(i);
  const auto t1 = Clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / double(n);
}

int main() {
  g_cpu.cpsr = kModeSystem | kCpsrThumb;

  const uint64_t n = 50'000'000;
  // Cache hits: cycle over 1,024 functions whose slots do not collide.
  const double dispatch_ns = ns_per(n, [](uint64_t i) {
    runtime_dispatch(0x08000000u + 16u * uint32_t(i & 1023));
  });
  std::printf("native path: dispatch (cache hit): %.2f ns/call over %llu calls\n", dispatch_ns,
              static_cast<unsigned long long>(g_calls));

  // Cache refills: each lookup finds the slot holding the other table and refills it, half
  // of them from the installed table's direct index, half by bisection over the other's
  // 2,048 rows.
  uint64_t found = 0;
  const double miss_ns = ns_per(n / 10, [&](uint64_t i) {
    const DispatchEntry* table = (i & 1) ? kGameDispatchTable : kOtherTable;
    found += runtime_dispatch_lookup(table, kRows, 0x08000000u + 16u * uint32_t((i >> 1) & 2047), 1) != nullptr;
  });
  std::printf("native path: lookup with cache refill (index and bisection over %u rows): %.2f ns/lookup "
              "(%llu found)\n",
              kRows,
              miss_ns, static_cast<unsigned long long>(found));

  auto bus = std::make_unique<gba::GbaBus>();
  auto ppu = std::make_unique<gba::GbaPpu>();
  bus->io.ppu = ppu.get();
  bus->io.bus = bus.get();
  runtime_attach_bus(bus.get());
  runtime_attach_ppu(ppu.get());
  runtime_reschedule(bus.get(), ppu.get());

  // Generated code charges a block's cycles at once (about two dozen for a short block).
  const double tick_ns = ns_per(n / 8, [](uint64_t) { runtime_tick(24); });
  std::printf("native path: runtime_tick(24): %.2f ns/call (hardware catch-up included), %llu frames\n", tick_ns,
              static_cast<unsigned long long>(g_runtime_vblank_starts));

  g_cpu.R[15] = 0x08000000u;
  const uint64_t vblanks = g_runtime_vblank_starts;
  (void)vblanks;
  runtime_should_yield();  // settings read once
  const double yield_ns = ns_per(n, [](uint64_t) {
    if (runtime_should_yield()) std::printf("unexpected yield\n");
  });
  std::printf("native path: runtime_should_yield: %.2f ns/call\n", yield_ns);
  return 0;
}
