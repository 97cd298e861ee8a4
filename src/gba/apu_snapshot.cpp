// The AUD0 save-state payload, visited field by field in one function for writing, checking
// and reading. Channels 3 and 4 and the wave RAM are not stored; a restore puts them back to
// their reset values. A payload is checked whole before anything changes.
#include <algorithm>
#include <cstring>

#include "gba/apu.h"

namespace gba {
namespace {

using velmora::SnapshotMode;
using velmora::SnapshotPass;
using velmora::snapshot_field;
using velmora::snapshot_field_as;
using velmora::snapshot_pad;
using velmora::snapshot_require;
using velmora::snapshot_storing;
using velmora::snapshot_writing;

constexpr size_t kFixedTail = 60;  // indexes, total, batch samples, samples_done

bool flag_ok(uint8_t v) { return v <= 1; }

uint8_t flag_field(SnapshotPass& p, uint8_t& field, const char* why) {
  const uint8_t v = snapshot_field(p, field);
  snapshot_require(p, flag_ok(v), why);
  return v;
}

uint8_t bounded_u8(SnapshotPass& p, uint8_t& field, uint8_t most, const char* why) {
  const uint8_t v = snapshot_field(p, field);
  snapshot_require(p, v <= most, why);
  return v;
}

// A square channel: 28 bytes, and 8 more for the sweep of channel 1. Bytes the payload does
// not carry go back to their reset values.
void square_fields(SnapshotPass& p, SquareChannel& ch, bool sweep) {
  if (snapshot_storing(p)) ch = SquareChannel{};
  constexpr const char* kFlag = "square channel flag out of range";
  constexpr const char* kDuty = "square channel duty out of range";
  constexpr const char* kEnvelope = "square channel envelope out of range";
  constexpr const char* kSweep = "square channel sweep out of range";
  flag_field(p, ch.enabled, kFlag);
  bounded_u8(p, ch.duty, 3, kDuty);
  bounded_u8(p, ch.length, 64, "square channel length out of range");
  flag_field(p, ch.length_enable, kFlag);
  bounded_u8(p, ch.env_initial, 15, kEnvelope);
  flag_field(p, ch.env_increase, kFlag);
  bounded_u8(p, ch.env_step, 7, kEnvelope);
  bounded_u8(p, ch.volume, 15, kEnvelope);
  snapshot_require(p, snapshot_field(p, ch.frequency) <= 2047,
                   "square channel frequency out of range");
  snapshot_pad(p, 2);
  snapshot_require(p, snapshot_field(p, ch.phase) <= 16u * 2048u,
                   "square channel phase out of range");
  // The step is one byte, stored in a word.
  snapshot_require(p, snapshot_field_as<uint32_t>(p, ch.duty_step) <= 7, kDuty);
  snapshot_field(p, ch.env_counter);
  snapshot_field(p, ch.length_counter);
  if (!sweep) return;
  bounded_u8(p, ch.sweep_shift, 7, kSweep);
  flag_field(p, ch.sweep_decrease, kFlag);
  bounded_u8(p, ch.sweep_time, 7, kSweep);
  snapshot_pad(p, 1);
  snapshot_field(p, ch.sweep_counter);
}

void fifo_fields(SnapshotPass& p, DirectFifo& f) {
  if (snapshot_storing(p)) f = DirectFifo{};
  velmora::snapshot_fields(p, f.words);
  bounded_u8(p, f.write_index, 7, "FIFO index out of range");
  bounded_u8(p, f.read_index, 7, "FIFO index out of range");
  bounded_u8(p, f.count, 8, "FIFO word count out of range");
  snapshot_pad(p, 1);
  snapshot_field(p, f.current);
  bounded_u8(p, f.bytes_left, 4, "FIFO byte count out of range");
  velmora::snapshot_block(p, f.slots, sizeof f.slots);
  snapshot_pad(p, 3);
}

// The output ring: its length, then every sample. A length the payload cannot hold stops
// the pass before anything is allocated.
bool ring_fields(SnapshotPass& p, GbaApu& apu) {
  uint32_t length = uint32_t(apu.ring.size());
  const uint32_t n = snapshot_field(p, length);
  if (!snapshot_writing(p)) {
    if (!p.in.ok) return false;
    if (!snapshot_require(p, n != 0 && n <= kApuMaxRingSamples, "ring length out of range"))
      return false;
    if (velmora::snapshot_remaining(p.in) < size_t(n) * 2 + kFixedTail) {
      p.in.ok = false;
      return false;
    }
    if (snapshot_storing(p)) apu.ring.assign(n, 0);
  }
  int16_t unused = 0;
  for (uint32_t i = 0; i < n; ++i) snapshot_field(p, p.mode == SnapshotMode::kCheck ? unused : apu.ring[i]);
  snapshot_require(p, snapshot_field(p, apu.ring_write) < n, "ring index out of range");
  snapshot_require(p, snapshot_field(p, apu.ring_read) < n, "ring index out of range");
  return true;
}

void aud0_fields(SnapshotPass& p, GbaApu& apu) {
  constexpr const char* kMixer = "mixer control out of range";
  square_fields(p, apu.ch1, true);
  // Channel 2 has no sweep: its sweep bytes keep reset values.
  square_fields(p, apu.ch2, false);
  flag_field(p, apu.master_enable, kMixer);
  bounded_u8(p, apu.left_volume, 7, kMixer);
  bounded_u8(p, apu.right_volume, 7, kMixer);
  for (int i = 0; i < 4; ++i) flag_field(p, apu.psg_enable[i], "channel enable out of range");
  bounded_u8(p, apu.psg_ratio, 3, kMixer);
  fifo_fields(p, apu.fifo_a);
  fifo_fields(p, apu.fifo_b);
  uint8_t* const fifo_flags[8] = {&apu.fifo_a_left,  &apu.fifo_a_right, &apu.fifo_a_timer,
                                  &apu.fifo_a_full,  &apu.fifo_b_left,  &apu.fifo_b_right,
                                  &apu.fifo_b_timer, &apu.fifo_b_full};
  for (uint8_t* flag : fifo_flags) flag_field(p, *flag, "FIFO control out of range");
  const uint16_t bias = snapshot_field(p, apu.soundbias);
  snapshot_require(p, snapshot_field(p, apu.cycles_per_sample) == (512u >> (bias >> 14)),
                   "sample rate does not match SOUNDBIAS");
  snapshot_require(p, snapshot_field(p, apu.batch_cycles) <= kApuBatchCycles,
                   "batch cycle count out of range");
  if (!ring_fields(p, apu)) return;
  snapshot_field(p, apu.total_samples);
  velmora::snapshot_fields(p, apu.batch);
  snapshot_require(p, snapshot_field(p, apu.samples_done) <= kApuMaxBatchSamples,
                   "batch position out of range");
}

bool fail(std::string* error, const std::string& what) {
  if (error) *error = "AUD0: " + what;
  return false;
}

// A check pass over the payload at data: true when it is whole and every rule holds.
bool check_pass(const uint8_t* data, size_t size, bool whole_section, std::string* error) {
  SnapshotPass p = velmora::snapshot_read_pass(data, size, SnapshotMode::kCheck);
  aud0_fields(p, velmora::snapshot_check_target<GbaApu>());
  if (!velmora::snapshot_pass_ok(p)) return fail(error, velmora::snapshot_fault(p, "payload truncated"));
  // A section holds exactly one payload: bytes after it mean the state is not ours.
  if (whole_section && p.in.cur != p.in.end) return fail(error, "trailing bytes after the payload");
  return true;
}

}  // namespace

void apu_snapshot_write(const GbaApu& apu, velmora::SnapshotBytes& out) {
  SnapshotPass p = velmora::snapshot_write_pass(out);
  aud0_fields(p, const_cast<GbaApu&>(apu));  // a write pass never stores
}

bool apu_snapshot_check(const uint8_t* data, size_t size, std::string* error) {
  if (!data && size) return fail(error, "payload missing");
  return check_pass(data, size, true, error);
}

bool apu_snapshot_read(GbaApu& apu, velmora::SnapshotReader& r, std::string* error) {
  if (!check_pass(r.cur, velmora::snapshot_remaining(r), false, error)) {
    r.ok = false;
    return false;
  }
  SnapshotPass p = velmora::snapshot_read_pass(r.cur, velmora::snapshot_remaining(r), SnapshotMode::kRead);
  aud0_fields(p, apu);
  r.cur = p.in.cur;
  std::fill(std::begin(apu.batch_history), std::end(apu.batch_history), ChannelHistoryEntry{});

  // Not in the payload: back to reset values (their left/right enables stay as they are).
  apu.ch3 = WaveChannel{};
  apu.ch3.length = 256;
  apu.ch4 = NoiseChannel{};
  apu.ch4.length = 64;
  apu.ch4.lfsr = 0x7FFF;
  std::memset(apu.wave_ram, 0, sizeof apu.wave_ram);
  return true;
}

}  // namespace gba
