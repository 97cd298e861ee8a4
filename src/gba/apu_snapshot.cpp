// The AUD0 save-state payload. Channels 3 and 4 and the wave RAM are not stored; a restore
// puts them back to their reset values. A payload is checked whole before anything changes.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gba/apu.h"

namespace gba {
namespace {

constexpr size_t kFixedHead = 214;  // bytes before the ring samples
constexpr size_t kFixedTail = 60;   // indexes, total, batch samples, samples_done

void put_square(velmora::SnapshotBytes& out, const SquareChannel& ch, bool sweep) {
  using namespace velmora;
  snapshot_put_u8(out, ch.enabled);
  snapshot_put_u8(out, ch.duty);
  snapshot_put_u8(out, ch.length);
  snapshot_put_u8(out, ch.length_enable);
  snapshot_put_u8(out, ch.env_initial);
  snapshot_put_u8(out, ch.env_increase);
  snapshot_put_u8(out, ch.env_step);
  snapshot_put_u8(out, ch.volume);
  snapshot_put_u16(out, ch.frequency);
  snapshot_put_u16(out, 0);
  snapshot_put_u32(out, ch.phase);
  snapshot_put_u32(out, ch.duty_step);  // u8 and three zero bytes
  snapshot_put_u32(out, ch.env_counter);
  snapshot_put_u32(out, ch.length_counter);
  if (!sweep) return;
  snapshot_put_u8(out, ch.sweep_shift);
  snapshot_put_u8(out, ch.sweep_decrease);
  snapshot_put_u8(out, ch.sweep_time);
  snapshot_put_u8(out, 0);
  snapshot_put_u32(out, ch.sweep_counter);
}

SquareChannel get_square(velmora::SnapshotReader& r, bool sweep) {
  using namespace velmora;
  SquareChannel ch;
  ch.enabled = snapshot_get_u8(r);
  ch.duty = snapshot_get_u8(r);
  ch.length = snapshot_get_u8(r);
  ch.length_enable = snapshot_get_u8(r);
  ch.env_initial = snapshot_get_u8(r);
  ch.env_increase = snapshot_get_u8(r);
  ch.env_step = snapshot_get_u8(r);
  ch.volume = snapshot_get_u8(r);
  ch.frequency = snapshot_get_u16(r);
  snapshot_get_u16(r);
  ch.phase = snapshot_get_u32(r);
  ch.duty_step = uint8_t(snapshot_get_u32(r));
  ch.env_counter = snapshot_get_u32(r);
  ch.length_counter = snapshot_get_u32(r);
  if (sweep) {
    ch.sweep_shift = snapshot_get_u8(r);
    ch.sweep_decrease = snapshot_get_u8(r);
    ch.sweep_time = snapshot_get_u8(r);
    snapshot_get_u8(r);
    ch.sweep_counter = snapshot_get_u32(r);
  }
  return ch;
}

void put_fifo(velmora::SnapshotBytes& out, const DirectFifo& f) {
  using namespace velmora;
  for (uint32_t w : f.words) snapshot_put_u32(out, w);
  snapshot_put_u8(out, f.write_index);
  snapshot_put_u8(out, f.read_index);
  snapshot_put_u8(out, f.count);
  snapshot_put_u8(out, 0);
  snapshot_put_u32(out, f.current);
  snapshot_put_u8(out, f.bytes_left);
  snapshot_put_bytes(out, f.slots, sizeof f.slots);
  snapshot_put_u8(out, 0);
  snapshot_put_u16(out, 0);
}

DirectFifo get_fifo(velmora::SnapshotReader& r) {
  using namespace velmora;
  DirectFifo f;
  for (uint32_t& w : f.words) w = snapshot_get_u32(r);
  f.write_index = snapshot_get_u8(r);
  f.read_index = snapshot_get_u8(r);
  f.count = snapshot_get_u8(r);
  snapshot_get_u8(r);
  f.current = snapshot_get_u32(r);
  f.bytes_left = snapshot_get_u8(r);
  snapshot_get_bytes(r, f.slots, sizeof f.slots);
  snapshot_get_u8(r);
  snapshot_get_u16(r);
  return f;
}

// Everything the payload carries, parsed without touching the unit.
struct Aud0 {
  SquareChannel ch1;
  SquareChannel ch2;
  uint8_t master_enable = 0;
  uint8_t left_volume = 0;
  uint8_t right_volume = 0;
  uint8_t enables[4] = {};
  uint8_t psg_ratio = 0;
  DirectFifo fifo_a;
  DirectFifo fifo_b;
  uint8_t fifo_flags[8] = {};
  uint16_t soundbias = 0;
  uint32_t cycles_per_sample = 0;
  uint32_t batch_cycles = 0;
  std::vector<int16_t> ring;
  uint64_t ring_write = 0;
  uint64_t ring_read = 0;
  uint64_t total = 0;
  int16_t batch[kApuMaxBatchSamples] = {};
  uint32_t samples_done = 0;
};

bool fail(std::string* error, const char* what) {
  if (error) *error = std::string("AUD0: ") + what;
  return false;
}

bool flag_ok(uint8_t v) { return v <= 1; }

const char* square_problem(const SquareChannel& ch) {
  if (!flag_ok(ch.enabled) || !flag_ok(ch.length_enable) || !flag_ok(ch.env_increase) ||
      !flag_ok(ch.sweep_decrease))
    return "square channel flag out of range";
  if (ch.duty > 3 || ch.duty_step > 7) return "square channel duty out of range";
  if (ch.length > 64) return "square channel length out of range";
  if (ch.env_initial > 15 || ch.volume > 15 || ch.env_step > 7)
    return "square channel envelope out of range";
  if (ch.frequency > 2047) return "square channel frequency out of range";
  if (ch.phase > 16u * 2048u) return "square channel phase out of range";
  if (ch.sweep_shift > 7 || ch.sweep_time > 7) return "square channel sweep out of range";
  return nullptr;
}

const char* fifo_problem(const DirectFifo& f) {
  if (f.write_index > 7 || f.read_index > 7) return "FIFO index out of range";
  if (f.count > 8) return "FIFO word count out of range";
  if (f.bytes_left > 4) return "FIFO byte count out of range";
  return nullptr;
}

// Parses and validates the payload at r; r advances past it only on success.
bool parse(velmora::SnapshotReader& r, Aud0& p, std::string* error) {
  using namespace velmora;
  const size_t available = snapshot_remaining(r);
  if (available < kFixedHead) return fail(error, "payload truncated");
  SnapshotReader in = r;
  p.ch1 = get_square(in, true);
  p.ch2 = get_square(in, false);
  p.master_enable = snapshot_get_u8(in);
  p.left_volume = snapshot_get_u8(in);
  p.right_volume = snapshot_get_u8(in);
  snapshot_get_bytes(in, p.enables, sizeof p.enables);
  p.psg_ratio = snapshot_get_u8(in);
  p.fifo_a = get_fifo(in);
  p.fifo_b = get_fifo(in);
  snapshot_get_bytes(in, p.fifo_flags, sizeof p.fifo_flags);
  p.soundbias = snapshot_get_u16(in);
  p.cycles_per_sample = snapshot_get_u32(in);
  p.batch_cycles = snapshot_get_u32(in);
  const uint32_t n = snapshot_get_u32(in);
  if (n == 0 || n > kApuMaxRingSamples) return fail(error, "ring length out of range");
  if (snapshot_remaining(in) < size_t(n) * 2 + kFixedTail) return fail(error, "payload truncated");
  p.ring.resize(n);
  for (int16_t& s : p.ring) s = int16_t(snapshot_get_u16(in));
  p.ring_write = snapshot_get_u64(in);
  p.ring_read = snapshot_get_u64(in);
  p.total = snapshot_get_u64(in);
  for (int16_t& s : p.batch) s = int16_t(snapshot_get_u16(in));
  p.samples_done = snapshot_get_u32(in);
  if (!in.ok) return fail(error, "payload truncated");

  if (const char* why = square_problem(p.ch1)) return fail(error, why);
  if (const char* why = square_problem(p.ch2)) return fail(error, why);
  if (!flag_ok(p.master_enable) || p.left_volume > 7 || p.right_volume > 7 || p.psg_ratio > 3)
    return fail(error, "mixer control out of range");
  for (uint8_t v : p.enables)
    if (!flag_ok(v)) return fail(error, "channel enable out of range");
  for (uint8_t v : p.fifo_flags)
    if (!flag_ok(v)) return fail(error, "FIFO control out of range");
  if (const char* why = fifo_problem(p.fifo_a)) return fail(error, why);
  if (const char* why = fifo_problem(p.fifo_b)) return fail(error, why);
  if (p.cycles_per_sample != (512u >> (p.soundbias >> 14)))
    return fail(error, "sample rate does not match SOUNDBIAS");
  if (p.batch_cycles > kApuBatchCycles) return fail(error, "batch cycle count out of range");
  if (p.ring_write >= n || p.ring_read >= n) return fail(error, "ring index out of range");
  if (p.samples_done > kApuMaxBatchSamples) return fail(error, "batch position out of range");
  r = in;
  return true;
}

}  // namespace

void apu_snapshot_write(const GbaApu& apu, velmora::SnapshotBytes& out) {
  using namespace velmora;
  put_square(out, apu.ch1, true);
  put_square(out, apu.ch2, false);
  snapshot_put_u8(out, apu.master_enable);
  snapshot_put_u8(out, apu.left_volume);
  snapshot_put_u8(out, apu.right_volume);
  snapshot_put_bytes(out, apu.psg_enable, 4);
  snapshot_put_u8(out, apu.psg_ratio);
  put_fifo(out, apu.fifo_a);
  put_fifo(out, apu.fifo_b);
  const uint8_t flags[8] = {apu.fifo_a_left,  apu.fifo_a_right, apu.fifo_a_timer,
                            apu.fifo_a_full,  apu.fifo_b_left,  apu.fifo_b_right,
                            apu.fifo_b_timer, apu.fifo_b_full};
  snapshot_put_bytes(out, flags, sizeof flags);
  snapshot_put_u16(out, apu.soundbias);
  snapshot_put_u32(out, apu.cycles_per_sample);
  snapshot_put_u32(out, apu.batch_cycles);
  snapshot_put_u32(out, uint32_t(apu.ring.size()));
  for (int16_t s : apu.ring) snapshot_put_u16(out, uint16_t(s));
  snapshot_put_u64(out, apu.ring_write);
  snapshot_put_u64(out, apu.ring_read);
  snapshot_put_u64(out, apu.total_samples);
  for (int16_t s : apu.batch) snapshot_put_u16(out, uint16_t(s));
  snapshot_put_u32(out, apu.samples_done);
}

bool apu_snapshot_check(const uint8_t* data, size_t size, std::string* error) {
  if (!data && size) return fail(error, "payload missing");
  velmora::SnapshotReader r = velmora::snapshot_reader(data, size);
  Aud0 parsed;
  if (!parse(r, parsed, error)) return false;
  // A section holds exactly one payload: bytes after it mean the state is not ours.
  if (r.cur != r.end) return fail(error, "trailing bytes after the payload");
  return true;
}

bool apu_snapshot_read(GbaApu& apu, velmora::SnapshotReader& r, std::string* error) {
  Aud0 p;
  if (!parse(r, p, error)) {
    r.ok = false;
    return false;
  }
  apu.ch1 = p.ch1;
  // Channel 2 has no sweep: its sweep bytes keep reset values.
  apu.ch2 = p.ch2;
  apu.master_enable = p.master_enable;
  apu.left_volume = p.left_volume;
  apu.right_volume = p.right_volume;
  std::memcpy(apu.psg_enable, p.enables, sizeof p.enables);
  apu.psg_ratio = p.psg_ratio;
  apu.fifo_a = p.fifo_a;
  apu.fifo_b = p.fifo_b;
  apu.fifo_a_left = p.fifo_flags[0];
  apu.fifo_a_right = p.fifo_flags[1];
  apu.fifo_a_timer = p.fifo_flags[2];
  apu.fifo_a_full = p.fifo_flags[3];
  apu.fifo_b_left = p.fifo_flags[4];
  apu.fifo_b_right = p.fifo_flags[5];
  apu.fifo_b_timer = p.fifo_flags[6];
  apu.fifo_b_full = p.fifo_flags[7];
  apu.soundbias = p.soundbias;
  apu.cycles_per_sample = p.cycles_per_sample;
  apu.batch_cycles = p.batch_cycles;
  apu.ring = std::move(p.ring);
  apu.ring_write = p.ring_write;
  apu.ring_read = p.ring_read;
  apu.total_samples = p.total;
  std::memcpy(apu.batch, p.batch, sizeof p.batch);
  std::fill(std::begin(apu.batch_history), std::end(apu.batch_history), ChannelHistoryEntry{});
  apu.samples_done = p.samples_done;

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
