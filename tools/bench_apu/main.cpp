// Cost of sound generation per video frame (280,896 CPU cycles, 16.74 ms of guest time):
// all four PSG channels playing, both FIFOs fed by a timer with DMA refills, at the default
// and the highest sample rate, and with the MP2K shadow mixer running twelve voices.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "common/env.h"
#include "gba/apu.h"
#include "gba/mp2k.h"

namespace {

// Times an emulated GBA sound unit and prints the average cost of one video frame for three
// set-ups. Each makes a new GbaApu, starts its channels with start_psg, and calls run_frames,
// which advances the unit in slices, feeds the FIFOs on timer overflows and drains the output. The
// third set-up also writes sound driver data into Guest memory with lay_driver, which has to
// happen before the driver is located and the shadow mixer armed.
constexpr uint32_t kFrameCycles = 280896;
constexpr double kFrameMs = 1000.0 * kFrameCycles / 16777216.0;
constexpr uint32_t kTimerPeriod = 1254;  // about 13,379 Hz, a common driver rate

struct Guest {
  std::vector<uint8_t> rom = std::vector<uint8_t>(0x20000);
  std::vector<uint8_t> ewram = std::vector<uint8_t>(0x40000);
  std::vector<uint8_t> iwram = std::vector<uint8_t>(0x8000);
  // The top address byte picks the memory. ROM addresses are not wrapped to the vector's 0x20000
  // bytes, so they must stay below 0x08020000; the last wave ends at 0x08018010.
  uint8_t* at(uint32_t a) {
    return (a >> 24) == 3 ? &iwram[a & 0x7FFF] : (a >> 24) == 2 ? &ewram[a & 0x3FFFF]
                                                                : &rom[a & 0x1FFFFFF];
  }
  void w32(uint32_t a, uint32_t v) {
    for (int i = 0; i < 4; ++i) *at(a + i) = uint8_t(v >> (8 * i));
  }
};

// Twelve looping voices, every other one compressed, at different pitches.
void lay_driver(Guest& g) {
  const uint32_t pool[5] = {0x03007FF0, 0x68736D53, 0x03000100, 0x04000006, 0x00000350};
  for (int i = 0; i < 5; ++i) g.w32(0x08000100 + 4 * i, pool[i]);
  const uint32_t info = 0x03001000;
  g.w32(gba::kMp2kSoundInfoPointer, info);
  g.w32(info, gba::kMp2kIdent);
  *g.at(info + 5) = 0x40;  // reverb
  *g.at(info + 6) = 12;
  *g.at(info + 7) = 15;
  *g.at(info + 11) = 4;
  // 224 samples at 13,379 Hz last 16.74 ms, one video frame.
  g.w32(info + 16, 224);
  g.w32(info + 20, 13379);
  for (uint32_t v = 0; v < 12; ++v) {
    const uint32_t wave = 0x08001000 + v * 0x2000;
    g.w32(wave, 0x40000000);
    g.w32(wave + 8, 0);
    g.w32(wave + 12, 4096);
    for (uint32_t i = 0; i < 4096; ++i) *g.at(wave + 16 + i) = uint8_t(i * (v + 3));
    const uint32_t c = info + 80 + 64 * v;
    const uint8_t rec[8] = {0x80, uint8_t(v % 2 ? 0x20 : 0x00), 200, 180, 255, 250, 200, 100};
    for (int i = 0; i < 8; ++i) *g.at(c + i) = rec[i];
    g.w32(c + 32, 20000 + 7000 * v);
    g.w32(c + 36, wave);
  }
}

void start_psg(gba::GbaApu& apu) {
  // On the GBA the PSG registers ignore writes while the master enable is off, so this comes
  // first.
  gba::apu_write8(apu, 0x84, 0x80);
  gba::apu_write16(apu, 0x80, 0xFF77);
  gba::apu_write8(apu, 0x82, 0x0E);
  gba::apu_write8(apu, 0x83, 0x21);
  gba::apu_write8(apu, 0x60, 0x00);
  gba::apu_write8(apu, 0x62, 0x80);
  gba::apu_write8(apu, 0x63, 0xF7);
  // Bit 15 starts the channel, so duty and envelope are written before it. Bit 14 stays clear, so
  // the length counter does not end the note.
  gba::apu_write16(apu, 0x64, 0x8000 | 1750);
  gba::apu_write8(apu, 0x68, 0x40);
  gba::apu_write8(apu, 0x69, 0xF0);
  gba::apu_write16(apu, 0x6C, 0x8000 | 1900);
  gba::apu_write8(apu, 0x70, 0x80);
  for (uint32_t i = 0; i < 16; ++i) gba::apu_write8(apu, 0x90 + i, uint8_t(i * 37));
  gba::apu_write8(apu, 0x73, 0x20);
  gba::apu_write16(apu, 0x74, 0x8000 | 1800);
  gba::apu_write8(apu, 0x79, 0xF0);
  gba::apu_write8(apu, 0x7C, 0x21);
  gba::apu_write8(apu, 0x7D, 0x80);
}

// Runs `frames` frames the way the scheduler and timer unit drive the sound unit.
double run_frames(gba::GbaApu& apu, int frames) {
  uint32_t timer = kTimerPeriod;
  uint32_t word = 0x01020304;
  std::vector<int16_t> host(4096);
  const auto t0 = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; ++f) {
    uint32_t left = kFrameCycles;
    while (left > 0) {
      // Ends at whichever comes first, so a slice does not run past a batch, an overflow or the
      // frame. 280896 / 1254 is exactly 224, so a frame has 224 overflows and the timer ends level
      // with it.
      uint32_t slice = std::min({left, gba::apu_cycles_until_batch(apu), timer});
      gba::apu_advance(apu, slice);
      left -= slice;
      timer -= slice;
      if (timer == 0) {
        timer = kTimerPeriod;
        // Both FIFOs are asked before the overflow and refilled after it, with four words, the 16
        // bytes of a hardware FIFO DMA.
        const bool a = gba::apu_fifo_needs_dma(apu, 0);
        const bool b = gba::apu_fifo_needs_dma(apu, 1);
        gba::apu_timer_overflow(apu, 0);
        for (int i = 0; i < 4; ++i) {
          word = word * 1664525u + 1013904223u;
          if (a) gba::apu_write32(apu, 0xA0, word);
          if (b) gba::apu_write32(apu, 0xA4, word ^ 0x5A5A5A5A);
        }
      }
    }
    gba::apu_drain_samples(apu, host.data(), host.size());
  }
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(t1 - t0).count() / frames;
}

// The percentage is the share of guest time used: 1.6743 ms per frame prints as 10.00 %.
void report(const char* name, double ms) {
  std::printf("%-44s %8.4f ms/frame  %6.2f %% of %.2f ms\n", name, ms, 100.0 * ms / kFrameMs,
              kFrameMs);
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 600;
  if (argc > 1) {
    const auto n = common::parse_i64_decimal(argv[1]);
    if (!n || *n < 1 || *n > 1000000) {
      std::fprintf(stderr, "bench_apu: frame count must be 1..1000000\n");
      return 2;
    }
    frames = int(*n);
  }
  // Done before the first GbaApu is made, so a value in the caller's environment cannot change the
  // runs.
  common::env_unset("VELMORA_AUDIO_SHADOW");
  {
    auto apu = std::make_unique<gba::GbaApu>();
    start_psg(*apu);
    // Ten frames whose result is dropped keep start-up cost out of the average.
    run_frames(*apu, 10);
    report("PSG + FIFOs, 32,768 Hz", run_frames(*apu, frames));
  }
  {
    auto apu = std::make_unique<gba::GbaApu>();
    start_psg(*apu);
    // The top two bits of this register select the rate: 3 gives 32768 x 8 = 262144 Hz.
    gba::apu_write16(*apu, 0x88, 0xC200);
    run_frames(*apu, 10);
    report("PSG + FIFOs, 262,144 Hz", run_frames(*apu, frames));
  }
  {
    Guest g;
    lay_driver(g);
    auto apu = std::make_unique<gba::GbaApu>();
    start_psg(*apu);
    const auto candidates = gba::mp2k_locate_driver(g.rom.data(), g.rom.size());
    gba::mp2k_shadow_arm(*apu, candidates, g.rom.data(), g.rom.size(), g.ewram.data(),
                         g.ewram.size(), g.iwram.data(), g.iwram.size(), true);
    // The mixer and its judge run for every sample while armed, whatever the judge decides.
    run_frames(*apu, 10);
    report("PSG + FIFOs + shadow mixer (12 voices)", run_frames(*apu, frames));
    int active = 0;
    // With no voice active, the figure above would not be the cost of mixing twelve voices.
    for (const auto& v : apu->mp2k.voices) active += v.active;
    std::printf("shadow voices active: %d, driver state reads: %llu\n", active,
                static_cast<unsigned long long>(apu->mp2k.reads));
  }
  return 0;
}
