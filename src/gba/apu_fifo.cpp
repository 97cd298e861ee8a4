// Direct Sound FIFOs: DMA pushes words, timer overflows pop one byte each, and the popped
// sample lands in the batch slots still ahead in the current batch.
#include <algorithm>
#include <cstring>

#include "common/env.h"
#include "gba/apu.h"

namespace gba {
namespace {

const common::EnvSwitch kFifoTraceSwitch{"VELMORA_AUDIO_FIFO_TRACE"};

DirectFifo& fifo_of(GbaApu& apu, int fifo) { return fifo == 0 ? apu.fifo_a : apu.fifo_b; }
const DirectFifo& fifo_of(const GbaApu& apu, int fifo) {
  return fifo == 0 ? apu.fifo_a : apu.fifo_b;
}

}  // namespace

bool apu_fifo_trace_enabled() { return common::env_switch_on(kFifoTraceSwitch); }

// The two tests are independent because both FIFOs may follow the same timer; one overflow then
// pops a byte from each.
void apu_timer_overflow(GbaApu& apu, int timer) {
  if (apu.fifo_a_timer == timer) apu_fifo_pop(apu, 0);
  if (apu.fifo_b_timer == timer) apu_fifo_pop(apu, 1);
}

bool apu_fifo_needs_dma(const GbaApu& apu, int fifo) { return fifo_of(apu, fifo).count < 4; }

// A push is never refused. When all eight words are in use both indexes are equal, say 3: the new
// word replaces the oldest in slot 3, both move on to 4 and count stays 8, so reading resumes at
// the next oldest word.
void apu_fifo_push(GbaApu& apu, int fifo_id, uint32_t word) {
  DirectFifo& fifo = fifo_of(apu, fifo_id);
  fifo.words[fifo.write_index & 7] = word;
  fifo.write_index = uint8_t((fifo.write_index + 1) & 7);
  if (fifo.count >= 8) {
    fifo.read_index = uint8_t((fifo.read_index + 1) & 7);  // the oldest word is lost
  } else {
    ++fifo.count;
  }
}

void apu_fifo_pop(GbaApu& apu, int fifo_id) {
  DirectFifo& fifo = fifo_of(apu, fifo_id);
  // A new word is loaded just when the last one has given its four bytes. If the queue is empty
  // nothing is loaded, and by then four shifts have emptied current.
  if (fifo.bytes_left == 0 && fifo.count > 0) {
    fifo.current = fifo.words[fifo.read_index & 7];
    fifo.read_index = uint8_t((fifo.read_index + 1) & 7);
    --fifo.count;
    fifo.bytes_left = 4;
  }
  const int8_t sample = int8_t(uint8_t(fifo.current & 0xFF));  // 0 once the word is used up

  const uint32_t n = apu_samples_per_batch(apu);
  const uint32_t cps = apu.cycles_per_sample ? apu.cycles_per_sample : 1;
  const uint32_t left =
      apu.batch_cycles >= kApuBatchCycles ? 1 : kApuBatchCycles - apu.batch_cycles;
  // Rounds up so that the sample in progress counts as ahead: with 1000 cycles left and 512 per
  // sample, two slots remain. A later pop in the same batch overwrites the tail of what this one
  // fills.
  const uint32_t ahead = std::min(n, (left + cps - 1) / cps);
  const uint32_t first = n - ahead;
  for (uint32_t s = first; s < n; ++s) fifo.slots[s] = sample;

  if (apu_fifo_trace_enabled()) {
    if (!apu.trace) {
      apu.trace = std::make_unique<FifoTraceEntry[]>(kApuTraceEntries);
      apu.trace_write = 0;
      apu.trace_held = 0;
    }
    FifoTraceEntry& e = apu.trace[apu.trace_write & (kApuTraceEntries - 1)];
    e = FifoTraceEntry{};
    e.total = apu.total_samples;
    e.fifo = uint8_t(fifo_id == 0 ? 0 : 1);
    e.cycles_left = int32_t(left);
    e.first_slot = int32_t(first);
    e.slots = int32_t(n);
    // Logged after any refill but before this pop's byte is counted off, so a freshly loaded word
    // shows bytes_left 4.
    e.count = fifo.count;
    e.bytes_left = fifo.bytes_left;
    e.sample = uint8_t(sample);
    apu.trace_write = (apu.trace_write + 1) & (kApuTraceEntries - 1);
    if (apu.trace_held < kApuTraceEntries) ++apu.trace_held;
  }

  if (fifo.bytes_left > 0) {
    fifo.current >>= 8;
    --fifo.bytes_left;
  }
}

FifoState apu_fifo_state(const GbaApu& apu, int fifo_id) {
  const DirectFifo& fifo = fifo_of(apu, fifo_id);
  FifoState s;
  s.write_index = fifo.write_index;
  s.read_index = fifo.read_index;
  s.count = fifo.count;
  s.current = fifo.current;
  s.bytes_left = fifo.bytes_left;
  std::memcpy(s.slots, fifo.slots, sizeof s.slots);
  return s;
}

FifoTraceEntry apu_fifo_trace_entry(const GbaApu& apu, uint32_t n) {
  if (!apu.trace || n >= apu.trace_held) return FifoTraceEntry{};
  // Until the ring fills, trace_write equals trace_held and the oldest entry is 0; afterwards this
  // masks to trace_write itself, the slot overwritten next. The masks need kApuTraceEntries to be
  // a power of two.
  const uint32_t oldest = (apu.trace_write - apu.trace_held) & (kApuTraceEntries - 1);
  return apu.trace[(oldest + n) & (kApuTraceEntries - 1)];
}

}  // namespace gba
