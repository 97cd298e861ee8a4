// The console's sound unit: four PSG channels (two squares, one with sweep; a 4-bit wave
// channel; noise), the two Direct Sound FIFOs fed by timers and DMA, and the mixer. It makes
// one mono stream of signed 16-bit samples (32,768 Hz by default) in batches of 1,024 CPU
// cycles into a 16,384-sample ring that the session drains for the host. When the MP2K
// shadow mixer is armed and healthy, its mix replaces the FIFO part of the output.
//
// The unit never calls the bus: the I/O block forwards register writes, the timers report
// overflows (asking apu_fifo_needs_dma first) and the DMA unit pushes words with
// apu_write32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/snapshot.h"
#include "gba/mp2k_records.h"

namespace gba {

// Byte layout fixed: stored in the AUD0 payload at these offsets.
struct SquareChannel {
  uint8_t enabled = 0;
  uint8_t duty = 0;            // 0-3
  uint8_t length = 0;          // 1-64
  uint8_t length_enable = 0;
  uint8_t env_initial = 0;     // 0-15
  uint8_t env_increase = 0;
  uint8_t env_step = 0;        // 0-7
  uint8_t volume = 0;          // 0-15
  uint16_t frequency = 0;      // 0-2047
  uint8_t zero0[2] = {};
  uint32_t phase = 0;          // cycles
  uint8_t duty_step = 0;       // 0-7
  uint8_t zero1[3] = {};
  uint32_t env_counter = 0;    // samples
  uint32_t length_counter = 0; // samples
  // Sweep: channel 1 only (channel 2 stores the first 28 bytes).
  uint8_t sweep_shift = 0;     // 0-7
  uint8_t sweep_decrease = 0;
  uint8_t sweep_time = 0;      // 0-7
  uint8_t zero2 = 0;
  uint32_t sweep_counter = 0;
};
static_assert(sizeof(SquareChannel) == 36);
static_assert(offsetof(SquareChannel, frequency) == 8);
static_assert(offsetof(SquareChannel, phase) == 12);
static_assert(offsetof(SquareChannel, duty_step) == 16);
static_assert(offsetof(SquareChannel, env_counter) == 20);
static_assert(offsetof(SquareChannel, length_counter) == 24);
static_assert(offsetof(SquareChannel, sweep_shift) == 28);
static_assert(offsetof(SquareChannel, sweep_counter) == 32);
constexpr size_t kSquareNoSweepBytes = 28;

struct WaveChannel {
  uint8_t enabled = 0;
  uint8_t dac_on = 0;
  uint8_t two_banks = 0;    // 64-sample mode
  uint8_t bank_select = 0;
  uint16_t length = 0;      // 1-256
  uint8_t length_enable = 0;
  uint8_t volume_code = 0;  // 0-3
  uint8_t force_75 = 0;
  uint16_t frequency = 0;
  uint32_t phase = 0;
  uint8_t position = 0;     // 0-63
  uint32_t length_counter = 0;
};

struct NoiseChannel {
  uint8_t enabled = 0;
  uint8_t length = 0;  // 1-64
  uint8_t length_enable = 0;
  uint8_t env_initial = 0;
  uint8_t env_increase = 0;
  uint8_t env_step = 0;
  uint8_t volume = 0;
  uint8_t ratio = 0;   // dividing ratio 0-7
  uint8_t seven_bit = 0;
  uint8_t shift = 0;   // 0-15
  uint16_t lfsr = 0;
  uint32_t phase = 0;
  uint32_t env_counter = 0;
  uint32_t length_counter = 0;
};

// Byte layout fixed: stored in the AUD0 payload.
struct DirectFifo {
  uint32_t words[8] = {};
  uint8_t write_index = 0;  // 0-7
  uint8_t read_index = 0;   // 0-7
  uint8_t count = 0;        // words held 0-8
  uint8_t zero0 = 0;
  uint32_t current = 0;     // next sample in its low byte
  uint8_t bytes_left = 0;   // 0-4
  int8_t slots[16] = {};    // batch sample slots
  uint8_t zero1[3] = {};
};
static_assert(sizeof(DirectFifo) == 60);
static_assert(offsetof(DirectFifo, write_index) == 32);
static_assert(offsetof(DirectFifo, current) == 36);
static_assert(offsetof(DirectFifo, bytes_left) == 40);
static_assert(offsetof(DirectFifo, slots) == 41);

struct ChannelHistoryEntry {
  int16_t mixed = 0;
  int16_t ch1 = 0;
  int16_t ch2 = 0;
  int16_t ch3 = 0;
  int16_t ch4 = 0;
  int16_t fifo_a = 0;
  int16_t fifo_b = 0;
};
static_assert(sizeof(ChannelHistoryEntry) == 14);

struct FifoState {
  uint8_t write_index = 0;
  uint8_t read_index = 0;
  uint8_t count = 0;
  uint32_t current = 0;
  uint8_t bytes_left = 0;
  int8_t slots[16] = {};
};

struct FifoTraceEntry {
  uint64_t total = 0;        // samples produced when recorded
  uint8_t fifo = 0;          // 0 A, 1 B
  int32_t cycles_left = 0;   // in the batch
  int32_t first_slot = 0;
  int32_t slots = 0;         // samples per batch
  uint8_t count = 0;         // words held
  uint8_t bytes_left = 0;
  uint8_t sample = 0;
};
static_assert(sizeof(FifoTraceEntry) == 32);

constexpr uint32_t kApuRingSamples = 16384;
constexpr uint32_t kApuMaxRingSamples = 1u << 20;  // largest ring a payload may restore
constexpr uint32_t kApuHistoryEntries = 0x40000;
constexpr uint32_t kApuTraceEntries = 1024;
constexpr uint32_t kApuBatchCycles = 1024;
constexpr uint32_t kApuMaxBatchSamples = 16;

class GbaApu {
 public:
  GbaApu();
  ~GbaApu();
  GbaApu(const GbaApu&) = delete;
  GbaApu& operator=(const GbaApu&) = delete;

  SquareChannel ch1;
  SquareChannel ch2;
  WaveChannel ch3;
  uint8_t wave_ram[32] = {};  // bytes 0-15 bank 0, 16-31 bank 1
  NoiseChannel ch4;

  uint8_t master_enable = 0;
  uint8_t left_volume = 0;   // 0-7
  uint8_t right_volume = 0;  // 0-7
  // ch1 left, ch1 right, ch2 left, ch2 right, ch3 left, ch3 right, ch4 left, ch4 right
  uint8_t psg_enable[8] = {};
  uint8_t psg_ratio = 0;     // 0-3

  DirectFifo fifo_a;
  DirectFifo fifo_b;
  uint8_t fifo_a_left = 0;
  uint8_t fifo_a_right = 0;
  uint8_t fifo_a_timer = 0;
  uint8_t fifo_a_full = 0;
  uint8_t fifo_b_left = 0;
  uint8_t fifo_b_right = 0;
  uint8_t fifo_b_timer = 0;
  uint8_t fifo_b_full = 0;

  uint16_t soundbias = 0;
  uint32_t cycles_per_sample = 0;
  uint32_t batch_cycles = 0;  // cycle accumulator of the current batch

  std::vector<int16_t> ring;  // output ring, 16,384 samples
  uint64_t ring_write = 0;
  uint64_t ring_read = 0;
  uint64_t total_samples = 0;  // also the head index of the channel history

  std::vector<ChannelHistoryEntry> history;  // indexed by sample number mod 262,144

  int16_t batch[kApuMaxBatchSamples] = {};
  ChannelHistoryEntry batch_history[kApuMaxBatchSamples] = {};
  uint32_t samples_done = 0;

  std::unique_ptr<FifoTraceEntry[]> trace;  // allocated on first use
  uint32_t trace_write = 0;  // 10 bits
  uint32_t trace_held = 0;   // at most 1,024

  Mp2kShadowMixer mp2k;
  Mp2kShadowLink shadow;
};

void apu_reset(GbaApu& apu);

// Scheduling: cycles until the next batch (at least 1); advancing runs due batches.
uint32_t apu_cycles_until_batch(const GbaApu& apu);
void apu_advance(GbaApu& apu, uint32_t cycles);
uint32_t apu_samples_per_batch(const GbaApu& apu);
void apu_catch_up(GbaApu& apu);
void apu_produce_batch(GbaApu& apu);

// One output sample for batch slot `slot`. `levels` (may be null) receives the channel
// levels and FIFO slot values for the channel history.
int32_t apu_psg_sample(GbaApu& apu, uint32_t slot, bool with_fifos, ChannelHistoryEntry* levels);

// Register writes, offset from 0x04000000 (sound registers 0x60-0xA7).
void apu_write8(GbaApu& apu, uint32_t offset, uint8_t value);
void apu_write16(GbaApu& apu, uint32_t offset, uint16_t value);
void apu_write32(GbaApu& apu, uint32_t offset, uint32_t value);
void apu_write_soundbias(GbaApu& apu, uint16_t value);

// FIFOs: fifo 0 = A, 1 = B.
void apu_timer_overflow(GbaApu& apu, int timer);
bool apu_fifo_needs_dma(const GbaApu& apu, int fifo);
void apu_fifo_push(GbaApu& apu, int fifo, uint32_t word);
void apu_fifo_pop(GbaApu& apu, int fifo);

// Moves up to n samples, oldest first, out of the output ring.
size_t apu_drain_samples(GbaApu& apu, int16_t* out, size_t n);

// Debug accessors.
FifoState apu_fifo_state(const GbaApu& apu, int fifo);
bool apu_fifo_trace_enabled();
FifoTraceEntry apu_fifo_trace_entry(const GbaApu& apu, uint32_t n);
uint64_t apu_channel_history(const GbaApu& apu, uint64_t first, uint64_t count,
                             ChannelHistoryEntry* out, uint64_t* out_first);

// The AUD0 save-state payload. The check parses a payload into nothing and reports the first
// problem; the read checks first and, when the payload is bad, clears the reader's ok flag
// and leaves the unit exactly as it was.
void apu_snapshot_write(const GbaApu& apu, velmora::SnapshotBytes& out);
bool apu_snapshot_check(const uint8_t* data, size_t size, std::string* error);
bool apu_snapshot_read(GbaApu& apu, velmora::SnapshotReader& r, std::string* error = nullptr);

}  // namespace gba
