// Sound unit core: reset, batch scheduling, the output ring and the channel history.
#include "gba/apu.h"

#include <algorithm>
#include <cstdio>

#include "gba/mp2k.h"

namespace gba {

GbaApu::GbaApu() { apu_reset(*this); }
GbaApu::~GbaApu() = default;

void apu_reset(GbaApu& apu) {
  apu.ch1 = SquareChannel{};
  apu.ch1.duty = 2;
  apu.ch1.length = 64;
  apu.ch2 = apu.ch1;
  apu.ch3 = WaveChannel{};
  apu.ch3.length = 256;
  apu.ch4 = NoiseChannel{};
  apu.ch4.length = 64;
  apu.ch4.lfsr = 0x7FFF;
  std::fill(std::begin(apu.wave_ram), std::end(apu.wave_ram), uint8_t(0));

  apu.master_enable = 0;
  apu.left_volume = 7;
  apu.right_volume = 7;
  std::fill(std::begin(apu.psg_enable), std::end(apu.psg_enable), uint8_t(0));
  apu.psg_ratio = 1;

  apu.fifo_a = DirectFifo{};
  apu.fifo_b = DirectFifo{};
  apu.fifo_a_left = apu.fifo_a_right = apu.fifo_a_timer = apu.fifo_a_full = 0;
  apu.fifo_b_left = apu.fifo_b_right = apu.fifo_b_timer = apu.fifo_b_full = 0;

  apu.soundbias = 0x200;
  // With 1,024 cycles to a batch this gives two samples per batch.
  apu.cycles_per_sample = 512;
  apu.batch_cycles = kApuBatchCycles;  // the first batch comes after one cycle

  apu.ring.assign(kApuRingSamples, 0);
  apu.ring_write = 0;
  apu.ring_read = 0;
  apu.total_samples = 0;
  apu.history.assign(kApuHistoryEntries, ChannelHistoryEntry{});
  std::fill(std::begin(apu.batch), std::end(apu.batch), int16_t(0));
  std::fill(std::begin(apu.batch_history), std::end(apu.batch_history), ChannelHistoryEntry{});
  apu.samples_done = 0;

  apu.trace_write = 0;
  apu.trace_held = 0;

  apu.mp2k = Mp2kShadowMixer{};
  apu.shadow = Mp2kShadowLink{};
}

uint32_t apu_cycles_until_batch(const GbaApu& apu) {
  // After a reset the accumulator already holds a full batch, where the subtraction would give 0;
  // returning 1 keeps the promised minimum.
  return apu.batch_cycles >= kApuBatchCycles ? 1 : kApuBatchCycles - apu.batch_cycles;
}

void apu_advance(GbaApu& apu, uint32_t cycles) {
  apu.batch_cycles += cycles;
  // Cycles beyond a batch carry over: 1,000 held plus 1,100 new runs two batches and leaves 52.
  while (apu.batch_cycles >= kApuBatchCycles) {
    apu.batch_cycles -= kApuBatchCycles;
    apu_produce_batch(apu);
  }
}

uint32_t apu_samples_per_batch(const GbaApu& apu) {
  const uint32_t cps = apu.cycles_per_sample ? apu.cycles_per_sample : 1;
  // A rate of 64 cycles per sample fills all 16 slots, and anything slower than 1,024 still yields
  // one. The lower bound also keeps the slots[n - 1] read in apu_produce_batch in range.
  return std::clamp<uint32_t>(kApuBatchCycles / cps, 1, kApuMaxBatchSamples);
}

void apu_catch_up(GbaApu& apu) {
  const uint32_t cps = apu.cycles_per_sample ? apu.cycles_per_sample : 1;
  // Counts the samples whose time has fully passed: 600 cycles at 512 per sample makes one due.
  // Rendering them now fixes them with the present channel state, so later register changes affect
  // only the remaining slots. The min covers the full accumulator left by a reset.
  const uint32_t due = std::min(apu_samples_per_batch(apu), apu.batch_cycles / cps);
  for (uint32_t s = apu.samples_done; s < due; ++s) {
    apu.batch[s] = int16_t(apu_psg_sample(apu, s, true, &apu.batch_history[s]));
  }
  // The count never moves backwards, even if a changed sample rate makes fewer samples due than
  // are already rendered.
  if (due > apu.samples_done) apu.samples_done = due;
}

static int32_t clamp_sample(int32_t v) { return std::clamp<int32_t>(v, -32767, 32767); }

// Shadow path for one slot; returns true when its mix replaced the FIFO part.
static bool shadow_slot(GbaApu& apu, uint32_t s) {
  Mp2kShadowMixer& mixer = apu.mp2k;
  Mp2kShadowLink& link = apu.shadow;
  float left = 0.0f;
  float right = 0.0f;
  std::string reason;
  // The mix runs for each slot that reaches here, even when the test below then discards its
  // result.
  mp2k_mix(mixer, link.view, apu.fifo_a.slots[s], apu.fifo_b.slots[s], &left, &right, &reason);
  if (!reason.empty()) std::fprintf(stderr, "[audio] MP2K shadow DEGRADED: %s\n", reason.c_str());
  ++link.shadow_samples;
  if (++link.since_state_read >= link.state_read_period) {
    mp2k_read_driver_state(mixer, link.view, link.shadow_samples, mixer.candidates[0]);
    link.since_state_read = 0;
  }
  // The PSG sample is taken only after this test, so a slot that falls back is rendered once, by
  // the caller, with the FIFOs included.
  if (!(mixer.candidates_set && mixer.candidate_count > 0 && mixer.state_valid &&
        mixer.judge.active)) {
    return false;
  }
  const int32_t psg = apu_psg_sample(apu, s, false, &apu.batch_history[s]);
  // The scale is negative and the result is subtracted below, so the shadow mix is added in the
  // end: left + right = 0.5 gives -6000, which raises the PSG sample by 6000.
  const float shadow = (left + right) * -0.5f * 24000.0f;
  apu.batch[s] = int16_t(clamp_sample(psg - int32_t(shadow)));
  return true;
}

void apu_produce_batch(GbaApu& apu) {
  const uint32_t n = apu_samples_per_batch(apu);
  // Starts after the slots apu_catch_up has rendered, so those are neither recomputed nor replaced
  // by the shadow mix.
  for (uint32_t s = apu.samples_done; s < n; ++s) {
    if (apu.shadow.armed && shadow_slot(apu, s)) continue;
    apu.batch[s] = int16_t(apu_psg_sample(apu, s, true, &apu.batch_history[s]));
  }
  const uint64_t ring_size = apu.ring.size();
  for (uint32_t s = 0; s < n; ++s) {
    ChannelHistoryEntry entry = apu.batch_history[s];
    entry.mixed = apu.batch[s];
    // Indexed by the running sample number, which apu_channel_history relies on to find an entry;
    // total_samples must therefore advance exactly once per entry.
    apu.history[apu.total_samples % kApuHistoryEntries] = entry;
    if (ring_size) {
      apu.ring[apu.ring_write] = apu.batch[s];
      apu.ring_write = (apu.ring_write + 1) % ring_size;
      // Equal indices mean an empty ring, so a write that would make them meet drops the oldest
      // sample instead. A ring of 16,384 thus holds at most 16,383 unread samples.
      if (apu.ring_write == apu.ring_read) apu.ring_read = (apu.ring_read + 1) % ring_size;
    }
    ++apu.total_samples;
  }
  apu.samples_done = 0;
  // A FIFO sample holds into the next batch until a pop replaces it.
  for (DirectFifo* fifo : {&apu.fifo_a, &apu.fifo_b}) {
    // The last slot in use is n - 1, not 15: with two samples per batch, slot 1 is copied over all
    // 16.
    const int8_t last = fifo->slots[n - 1];
    std::fill(std::begin(fifo->slots), std::end(fifo->slots), last);
  }
}

size_t apu_drain_samples(GbaApu& apu, int16_t* out, size_t n) {
  const uint64_t ring_size = apu.ring.size();
  size_t copied = 0;
  if (!out || ring_size == 0) return 0;
  while (copied < n && apu.ring_read != apu.ring_write) {
    out[copied++] = apu.ring[apu.ring_read];
    apu.ring_read = (apu.ring_read + 1) % ring_size;
  }
  return copied;
}

uint64_t apu_channel_history(const GbaApu& apu, uint64_t first, uint64_t count,
                             ChannelHistoryEntry* out, uint64_t* out_first) {
  const uint64_t head = apu.total_samples;
  // Older entries have been overwritten: at head 262,244 the oldest is 100, so a request from 0
  // starts at 100. The caller must read out_first to learn of the shift.
  const uint64_t oldest = head > kApuHistoryEntries ? head - kApuHistoryEntries : 0;
  const uint64_t start = std::max(first, oldest);
  if (out_first) *out_first = 0;
  // The size test guards the modulo indexing below; each refusal returns 0 with out_first already
  // set to 0.
  if (count == 0 || !out || apu.history.size() != kApuHistoryEntries || start >= head) return 0;
  const uint64_t n = std::min(count, head - start);
  for (uint64_t i = 0; i < n; ++i) out[i] = apu.history[(start + i) % kApuHistoryEntries];
  if (out_first) *out_first = start;
  return n;
}

}  // namespace gba
