// Measures the hot paths of the console bus: RAM, cartridge and I/O accesses through the
// virtual interface the runtime uses, timer advancement over many overflows, and a large
// DMA copy. Prints one line per figure.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "gba/bus.h"
#include "gba/dma.h"
#include "gba/timer.h"

namespace {

using Clock = std::chrono::steady_clock;

volatile uint32_t g_sink = 0;

template <typename F>
void measure(const char* name, uint64_t operations, F&& body) {
  const auto start = Clock::now();
  body();
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  std::printf("%-34s %8.2f ns/op  (%llu ops)\n", name, ns / double(operations),
              static_cast<unsigned long long>(operations));
}

}  // namespace

int main() {
  auto bus = std::make_unique<gba::GbaBus>();
  bus->io.bus = bus.get();
  std::vector<uint8_t> rom(8u << 20, 0x5A);
  gba::bus_attach_rom(*bus, rom.data(), rom.size());
  armv4t::Bus& guest = *bus;  // the runtime reaches the bus through this interface
  constexpr uint32_t kOps = 20'000'000;

  measure("EWRAM read32", kOps, [&] {
    uint32_t acc = 0;
    for (uint32_t i = 0; i < kOps; ++i) acc += guest.read32(0x02000000 + ((i * 4) & 0x3FFFC));
    g_sink = acc;
  });
  measure("IWRAM write32", kOps, [&] {
    for (uint32_t i = 0; i < kOps; ++i) guest.write32(0x03000000 + ((i * 4) & 0x7FFC), i);
  });
  measure("ROM read16 (64 KiB span)", kOps, [&] {
    uint32_t acc = 0;
    for (uint32_t i = 0; i < kOps; ++i) acc += guest.read16(0x08000000 + ((i * 2) & 0xFFFE));
    g_sink = acc;
  });
  measure("ROM read32 (8 MiB span)", kOps, [&] {
    uint32_t acc = 0;
    for (uint32_t i = 0; i < kOps; ++i) acc += guest.read32(0x08000000 + ((i * 4) & 0x7FFFFC));
    g_sink = acc;
  });
  measure("VRAM write16", kOps, [&] {
    for (uint32_t i = 0; i < kOps; ++i) guest.write16(0x06000000 + ((i * 2) & 0x17FFE), uint16_t(i));
  });
  measure("I/O read16 KEYINPUT", kOps, [&] {
    uint32_t acc = 0;
    for (uint32_t i = 0; i < kOps; ++i) acc += guest.read16(0x04000130);
    g_sink = acc;
  });
  measure("access_cycles", kOps, [&] {
    uint32_t acc = 0;
    for (uint32_t i = 0; i < kOps; ++i) acc += guest.access_cycles(i << 24, 4, i & 1);
    g_sink = acc;
  });

  // Timer 2 overflowing every cycle with an interrupt, cascading into timer 3: one frame's
  // worth of cycles per call (no sound FIFO on these timers, so overflows are batched).
  guest.write16(0x04000108, 0xFFFF);
  guest.write16(0x0400010A, 0x00C0);
  guest.write16(0x0400010E, 0x0084);
  constexpr uint32_t kFrames = 10'000;
  measure("timer_advance frame, 280896 ovf", kFrames, [&] {
    for (uint32_t i = 0; i < kFrames; ++i) gba::timer_advance(bus->io, 280896);
  });
  // A sound-rate timer 0 (one overflow per 1,048 cycles, FIFO A bound): per overflow work.
  guest.write16(0x0400010A, 0);
  guest.write16(0x0400010E, 0);
  guest.write16(0x04000100, 0xFBE8);
  guest.write16(0x04000102, 0x0080);
  measure("timer_advance 1048 cycles, sound", kOps / 10, [&] {
    for (uint32_t i = 0; i < kOps / 10; ++i) gba::timer_advance(bus->io, 1048);
  });
  guest.write16(0x04000102, 0);

  // 0x4000 words IWRAM to EWRAM per transfer.
  constexpr uint32_t kCopies = 2'000;
  measure("DMA 16384-word copy", kCopies, [&] {
    for (uint32_t i = 0; i < kCopies; ++i) {
      guest.write32(0x040000D4, 0x03000000);
      guest.write32(0x040000D8, 0x02000000);
      guest.write32(0x040000DC, 0x84000000u | 0x4000u);
      gba::dma_advance(bus->io, gba::kDmaStartDelay);
    }
  });
  return 0;
}
