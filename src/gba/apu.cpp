#include "gba/apu.h"

namespace gba {

GbaApu::GbaApu() { apu_reset(*this); }
GbaApu::~GbaApu() = default;

void apu_reset(GbaApu& apu) {
  apu.cycles_per_sample = 512;
  apu.batch_cycles = 1023;
  apu.ring.assign(kApuRingSamples, 0);
  apu.history.assign(kApuHistoryEntries, ChannelHistoryEntry{});
}
uint32_t apu_cycles_until_batch(const GbaApu& apu) {
  return apu.batch_cycles >= kApuBatchCycles ? 1 : kApuBatchCycles - apu.batch_cycles;
}
void apu_advance(GbaApu&, uint32_t) {}
uint32_t apu_samples_per_batch(const GbaApu&) { return 2; }
void apu_catch_up(GbaApu&) {}
void apu_produce_batch(GbaApu&) {}
int32_t apu_psg_sample(GbaApu&, uint32_t, bool, ChannelHistoryEntry*) { return 0; }
void apu_write8(GbaApu&, uint32_t, uint8_t) {}
void apu_write16(GbaApu&, uint32_t, uint16_t) {}
void apu_write32(GbaApu&, uint32_t, uint32_t) {}
void apu_write_soundbias(GbaApu&, uint16_t) {}
void apu_timer_overflow(GbaApu&, int) {}
bool apu_fifo_needs_dma(const GbaApu&, int) { return false; }
void apu_fifo_push(GbaApu&, int, uint32_t) {}
void apu_fifo_pop(GbaApu&, int) {}
size_t apu_drain_samples(GbaApu&, int16_t*, size_t) { return 0; }
FifoState apu_fifo_state(const GbaApu&, int) { return {}; }
bool apu_fifo_trace_enabled() { return false; }
FifoTraceEntry apu_fifo_trace_entry(const GbaApu&, uint32_t) { return {}; }
uint64_t apu_channel_history(const GbaApu&, uint64_t, uint64_t, ChannelHistoryEntry*,
                             uint64_t* out_first) {
  if (out_first) *out_first = 0;
  return 0;
}
void apu_snapshot_write(const GbaApu&, velmora::SnapshotBytes&) {}
bool apu_snapshot_check(const uint8_t*, size_t, std::string*) { return false; }
bool apu_snapshot_read(GbaApu&, velmora::SnapshotReader& r, std::string*) {
  r.ok = false;
  return false;
}

}  // namespace gba
