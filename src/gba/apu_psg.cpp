// PSG channel stepping and the per-sample mix. Everything advances in whole output samples:
// phases count CPU cycles, envelopes, lengths and sweeps count samples.
#include <algorithm>

#include "gba/apu.h"

namespace gba {
namespace {

// The duty setting picks the row and the position within a wave picks the column: 1, 2, 4 or 6 of
// the 8 steps are high. square_level plays a 1 as +volume and a 0 as -volume.
constexpr uint8_t kDutyPattern[4][8] = {
    {0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 0},
};
constexpr uint32_t kNoiseDivisor[8] = {8, 16, 32, 48, 64, 80, 96, 112};

// Advances a phase accumulator and returns how many periods elapsed.
uint32_t advance_phase(uint32_t& phase, uint32_t cycles, uint32_t period) {
  // The remainder stays in phase, so the pitch does not drift. With 512 cycles and a period of
  // 300, a phase of 100 becomes 612: 2 steps, 12 left over. The period must not be 0; callers cap
  // frequency at 2047 to ensure that.
  phase += cycles;
  if (phase < period) return 0;
  const uint32_t steps = phase / period;
  phase -= steps * period;
  return steps;
}

template <typename Channel>
void step_envelope(Channel& ch, uint32_t rate) {
  // rate >> 6 is a 64th of a second in samples: at 32768 Hz an env_step of 3 moves the volume by
  // one every 1536 samples. A step of 0 holds the volume.
  if (ch.env_step == 0) return;
  if (++ch.env_counter < (rate >> 6) * ch.env_step) return;
  ch.env_counter = 0;
  if (ch.env_increase) {
    if (ch.volume < 15) ++ch.volume;
  } else if (ch.volume > 0) {
    --ch.volume;
  }
}

// Length counters tick at 256 Hz; reaching 0 silences the channel.
template <typename Channel>
void step_length(Channel& ch, uint32_t rate) {
  if (!ch.length_enable) return;
  if (++ch.length_counter < (rate >> 8)) return;
  ch.length_counter = 0;
  if (ch.length > 0) {
    --ch.length;
    if (ch.length == 0) ch.enabled = 0;
  }
}

int32_t square_level(SquareChannel& ch, uint32_t cps, uint32_t rate, bool sweep) {
  if (!ch.enabled) return 0;
  // CPU cycles per duty step. Frequency 1024 gives 16384 cycles, and eight steps make a 128 Hz
  // wave.
  const uint32_t period = 16u * (2048u - std::min<uint32_t>(ch.frequency, 2047));
  ch.duty_step = uint8_t((ch.duty_step + advance_phase(ch.phase, cps, period)) & 7);
  step_envelope(ch, rate);
  step_length(ch, rate);
  if (sweep && ch.sweep_time > 0 && ++ch.sweep_counter >= (rate >> 7) * ch.sweep_time) {
    ch.sweep_counter = 0;
    // With frequency 1024 and shift 1 a rising sweep goes to 1536; the next step would reach 2304,
    // past the 11-bit range, and ends the channel instead.
    const uint32_t d = ch.frequency >> ch.sweep_shift;
    if (!ch.sweep_decrease) {
      if (ch.frequency + d < 2048) {
        ch.frequency = uint16_t(ch.frequency + d);
      } else {
        ch.enabled = 0;
      }
    } else if (ch.frequency >= d) {
      ch.frequency = uint16_t(ch.frequency - d);
    }
  }
  // The length counter or the sweep may have ended the channel within this very sample.
  if (!ch.enabled) return 0;
  return kDutyPattern[ch.duty & 3][ch.duty_step & 7] ? ch.volume : -int32_t(ch.volume);
}

int32_t wave_level(GbaApu& apu, uint32_t cps, uint32_t rate) {
  WaveChannel& ch = apu.ch3;
  if (!ch.enabled || !ch.dac_on) return 0;
  const uint32_t period = 8u * (2048u - std::min<uint32_t>(ch.frequency, 2047));
  const uint32_t positions = ch.two_banks ? 64 : 32;
  ch.position = uint8_t((ch.position + advance_phase(ch.phase, cps, period)) % positions);
  step_length(ch, rate);
  if (!ch.enabled) return 0;
  // Playback starts in the selected bank: with bank_select 1, position 0 gives -16 & 31 = 16, the
  // first byte of the second bank, and in two-bank mode position 32 comes round to byte 0. Two
  // positions share a byte, high nibble first.
  const int32_t index = ((int32_t(ch.position) - 32 * int32_t(ch.bank_select)) >> 1) & 31;
  const uint8_t byte = apu.wave_ram[index];
  const int32_t nibble = (ch.position & 1) ? (byte & 0x0F) : (byte >> 4);
  int32_t k = 0;
  int32_t q = 1;
  if (ch.force_75) {
    k = 3;
    q = 4;
  } else {
    static constexpr int32_t kMul[4] = {0, 1, 1, 1};
    static constexpr int32_t kDiv[4] = {1, 1, 2, 4};
    k = kMul[ch.volume_code & 3];
    q = kDiv[ch.volume_code & 3];
  }
  // Centres the nibble, so 0 to 15 becomes -15 to 15, before scaling. Volume code 0 has k = 0 and
  // is silent.
  return (nibble * 2 - 15) * k / q;
}

int32_t noise_level(NoiseChannel& ch, uint32_t cps, uint32_t rate) {
  if (!ch.enabled) return 0;
  uint32_t period = (kNoiseDivisor[ch.ratio & 7] << (ch.shift & 15)) * 4u;
  if (period == 0) period = 4;
  ch.phase += cps;
  while (ch.phase >= period) {
    ch.phase -= period;
    // The XOR of the two lowest bits is fed back into bit 14, and in seven-bit mode into bit 6 as
    // well, which shortens the repeating pattern. A register of 0 would stay 0 for good.
    const uint16_t x = uint16_t((ch.lfsr ^ (ch.lfsr >> 1)) & 1);
    ch.lfsr = uint16_t((ch.lfsr >> 1) | (x << 14));
    if (ch.seven_bit) ch.lfsr = uint16_t((ch.lfsr & ~0x40u) | (x << 6));
  }
  step_envelope(ch, rate);
  step_length(ch, rate);
  if (!ch.enabled) return 0;
  return (ch.lfsr & 1) ? -int32_t(ch.volume) : int32_t(ch.volume);
}

}  // namespace

int32_t apu_psg_sample(GbaApu& apu, uint32_t slot, bool with_fifos, ChannelHistoryEntry* levels) {
  ChannelHistoryEntry local;
  ChannelHistoryEntry& out = levels ? *levels : local;
  out = ChannelHistoryEntry{};
  if (!apu.master_enable) return 0;
  const uint32_t cps = apu.cycles_per_sample ? apu.cycles_per_sample : 512;
  const uint32_t rate = 16777216u / cps;
  // Running channels are stepped even when the mixer routes them nowhere, so their phase, envelope
  // and length keep time.
  const int32_t level[4] = {
      square_level(apu.ch1, cps, rate, true),
      square_level(apu.ch2, cps, rate, false),
      wave_level(apu, cps, rate),
      noise_level(apu.ch4, cps, rate),
  };
  out.ch1 = int16_t(level[0]);
  out.ch2 = int16_t(level[1]);
  out.ch3 = int16_t(level[2]);
  out.ch4 = int16_t(level[3]);

  int32_t sum = 0;
  for (int i = 0; i < 4; ++i) {
    // The output is mono: a channel heard on either side is added once, and the two master volumes
    // are averaged afterwards, 7 and 7 giving 14 / 14.
    if (apu.psg_enable[2 * i] || apu.psg_enable[2 * i + 1]) sum += level[i];
  }
  int32_t psg = sum * (int32_t(apu.left_volume) + int32_t(apu.right_volume)) / 14;
  static constexpr int32_t kRatioDiv[3] = {4, 2, 1};
  psg = apu.psg_ratio < 3 ? psg / kRatioDiv[apu.psg_ratio] * 600 : 0;

  int32_t direct = 0;
  if (with_fifos) {
    const uint32_t s = std::min<uint32_t>(slot, kApuMaxBatchSamples - 1);
    const int32_t sa = apu.fifo_a.slots[s];
    const int32_t sb = apu.fifo_b.slots[s];
    out.fifo_a = int16_t(sa);
    out.fifo_b = int16_t(sb);
    const int32_t a = sa * (apu.fifo_a_full ? 4 : 2);
    const int32_t b = sb * (apu.fifo_b_full ? 4 : 2);
    int32_t d = 0;
    if (apu.fifo_a_right) d += a;
    if (apu.fifo_b_right) d += b;
    if (apu.fifo_a_left) d += a;
    if (apu.fifo_b_left) d += b;
    direct = d / 2 * 48;
  }
  // Four channels at volume 15 already reach 60 * 600 = 36000 at full ratio, beyond 16 bits, so
  // the clamp is needed even without the FIFOs.
  return std::clamp<int32_t>(psg + direct, -32767, 32767);
}

}  // namespace gba
