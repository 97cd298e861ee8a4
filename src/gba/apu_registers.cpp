// Sound register writes (0x60-0xA7) as the I/O block forwards them. A write first brings the
// current batch up to date, so a change takes effect at the sample where it happens.
#include "gba/apu.h"

namespace gba {
namespace {

template <typename Channel>
void write_envelope(Channel& ch, uint8_t v) {
  // Step and direction act from the next sample on, but env_initial reaches the audible volume
  // only through restart_enveloped. For example 0xF3 means start at 15 and fall with step 3.
  ch.env_step = v & 7;
  ch.env_increase = (v >> 3) & 1;
  ch.env_initial = v >> 4;
}

template <typename Channel>
void restart_enveloped(Channel& ch) {
  ch.enabled = 1;
  // A length that has run out is refilled to its maximum; without this a restarted channel with
  // length_enable set would have nothing left to count down. A length still running is kept.
  if (ch.length == 0) ch.length = 64;
  ch.volume = ch.env_initial;
  ch.phase = 0;
  ch.env_counter = 0;
  ch.length_counter = 0;
  // The presence of duty_step tells a square channel from the noise channel at compile time, so
  // each instantiation touches just the fields its type has.
  if constexpr (requires { ch.duty_step; }) {
    ch.duty_step = 0;
    ch.sweep_counter = 0;
  } else {
    // The shift register must start nonzero, or its feedback would produce zeros forever.
    ch.lfsr = 0x7FFF;
  }
  // A silent, falling envelope leaves nothing to play.
  if (ch.env_initial == 0 && !ch.env_increase) ch.enabled = 0;
}

void write_square(SquareChannel& ch, uint32_t reg, uint8_t v) {
  switch (reg) {
    case 0:  // duty and length
      ch.duty = v >> 6;
      // The register holds the time already used up: 0 gives the full 64 ticks, 0x3F gives 1.
      ch.length = uint8_t(64 - (v & 0x3F));
      break;
    case 1:
      write_envelope(ch, v);
      break;
    case 2:
      ch.frequency = uint16_t((ch.frequency & 0x700) | v);
      break;
    case 3:
      // Replaces the top three bits of the 11-bit frequency and keeps the low eight set through
      // register 2. Bit 7 is a trigger that is acted on and not stored.
      ch.frequency = uint16_t((ch.frequency & 0xFF) | ((v & 7) << 8));
      ch.length_enable = (v >> 6) & 1;
      if (v & 0x80) restart_enveloped(ch);
      break;
  }
}

void write_wave(GbaApu& apu, uint32_t offset, uint8_t v) {
  WaveChannel& ch = apu.ch3;
  switch (offset) {
    case 0x70:
      ch.two_banks = (v >> 5) & 1;
      ch.bank_select = (v >> 6) & 1;
      ch.dac_on = (v >> 7) & 1;
      // Switching the DAC off stops the channel, but switching it on again does not resume it:
      // that takes a restart through 0x75.
      if (!ch.dac_on) ch.enabled = 0;
      break;
    case 0x72:
      // Needs 16 bits, since a written 0 means 256 ticks.
      ch.length = uint16_t(256 - v);
      break;
    case 0x73:
      ch.volume_code = (v >> 5) & 3;
      // While this flag is set wave_level plays at 3/4 and ignores volume_code.
      ch.force_75 = (v >> 7) & 1;
      break;
    case 0x74:
      ch.frequency = uint16_t((ch.frequency & 0x700) | v);
      break;
    case 0x75:
      ch.frequency = uint16_t((ch.frequency & 0xFF) | ((v & 7) << 8));
      ch.length_enable = (v >> 6) & 1;
      if (v & 0x80) {
        if (!ch.dac_on) {
          ch.enabled = 0;
        } else {
          ch.enabled = 1;
          if (ch.length == 0) ch.length = 256;
          // Position 0 is the start of whichever bank is selected, because wave_level adds the
          // bank offset itself.
          ch.position = 0;
          ch.phase = 0;
          ch.length_counter = 0;
        }
      }
      break;
  }
}

void write_noise(NoiseChannel& ch, uint32_t offset, uint8_t v) {
  switch (offset) {
    case 0x78:
      ch.length = uint8_t(64 - (v & 0x3F));
      break;
    case 0x79:
      write_envelope(ch, v);
      break;
    case 0x7C:
      // The shift register is left alone, so a new pitch or width continues the running noise.
      ch.ratio = v & 7;
      ch.seven_bit = (v >> 3) & 1;
      ch.shift = v >> 4;
      break;
    case 0x7D:
      ch.length_enable = (v >> 6) & 1;
      if (v & 0x80) restart_enveloped(ch);
      break;
  }
}

void reset_fifo(DirectFifo& fifo) {
  // Queued words become unreachable through the zero count and need no clearing. current and
  // bytes_left are kept, so a word already being played still gives its remaining bytes.
  fifo.write_index = 0;
  fifo.read_index = 0;
  fifo.count = 0;
}

bool handled_offset(uint32_t offset) {
  switch (offset) {
    case 0x60: case 0x62: case 0x63: case 0x64: case 0x65:
    case 0x68: case 0x69: case 0x6C: case 0x6D:
    case 0x70: case 0x72: case 0x73: case 0x74: case 0x75:
    case 0x78: case 0x79: case 0x7C: case 0x7D:
    case 0x80: case 0x81: case 0x84: case 0x88: case 0x89:
      return true;
    default:
      return offset >= 0x90 && offset <= 0x9F;
  }
}

}  // namespace

void apu_write8(GbaApu& apu, uint32_t offset, uint8_t v) {
  // Has to come before the switch: the stores below replace state that the samples still pending
  // must be mixed with.
  if (handled_offset(offset)) apu_catch_up(apu);
  switch (offset) {
    case 0x60:
      apu.ch1.sweep_shift = v & 7;
      apu.ch1.sweep_decrease = (v >> 3) & 1;
      apu.ch1.sweep_time = (v >> 4) & 7;
      return;
    case 0x62: case 0x63: case 0x64: case 0x65:
      write_square(apu.ch1, offset - 0x62, v);
      return;
    case 0x68: case 0x69:
      write_square(apu.ch2, offset - 0x68, v);
      return;
    case 0x6C: case 0x6D:
      // The second channel has no sweep register and its frequency pair sits apart, so 0x6C and
      // 0x6D are mapped to registers 2 and 3 of write_square.
      write_square(apu.ch2, offset - 0x6C + 2, v);
      return;
    case 0x70: case 0x72: case 0x73: case 0x74: case 0x75:
      write_wave(apu, offset, v);
      return;
    case 0x78: case 0x79: case 0x7C: case 0x7D:
      write_noise(apu.ch4, offset, v);
      return;
    case 0x80:
      apu.right_volume = v & 7;
      apu.left_volume = (v >> 4) & 7;
      return;
    case 0x81:
      for (int i = 0; i < 4; ++i) {
        // Writing 0x21 enables the first channel on the right (bit 0) and the second on the left
        // (bit 5).
        apu.psg_enable[2 * i] = (v >> (4 + i)) & 1;  // left
        apu.psg_enable[2 * i + 1] = (v >> i) & 1;    // right
      }
      return;
    case 0x82:
      apu.psg_ratio = v & 3;
      apu.fifo_a_full = (v >> 2) & 1;
      apu.fifo_b_full = (v >> 3) & 1;
      return;
    case 0x83:
      apu.fifo_a_right = v & 1;
      apu.fifo_a_left = (v >> 1) & 1;
      apu.fifo_a_timer = (v >> 2) & 1;
      // The reset bits act at once and are not stored, so writing the same value again resets
      // again.
      if (v & 0x08) reset_fifo(apu.fifo_a);
      apu.fifo_b_right = (v >> 4) & 1;
      apu.fifo_b_left = (v >> 5) & 1;
      apu.fifo_b_timer = (v >> 6) & 1;
      if (v & 0x80) reset_fifo(apu.fifo_b);
      return;
    case 0x84:
      apu.master_enable = (v >> 7) & 1;
      // Turning sound off ends the four PSG channels; turning it on later leaves them stopped
      // until each is restarted. Their other settings survive.
      if (!apu.master_enable) {
        apu.ch1.enabled = 0;
        apu.ch2.enabled = 0;
        apu.ch3.enabled = 0;
        apu.ch4.enabled = 0;
      }
      return;
    case 0x88:
      apu_write_soundbias(apu, uint16_t((apu.soundbias & 0xFF00) | v));
      return;
    case 0x89:
      apu_write_soundbias(apu, uint16_t((apu.soundbias & 0x00FF) | (v << 8)));
      return;
    default:
      break;
  }
  if (offset >= 0x90 && offset <= 0x9F) {
    // The guest writes the bank that is not playing.
    const uint32_t index = offset - 0x90;
    apu.wave_ram[apu.ch3.bank_select ? index : 16 + index] = v;
  }
}

void apu_write16(GbaApu& apu, uint32_t offset, uint16_t value) {
  // Low byte first: for a frequency register the low eight bits are in place before the high byte
  // can restart the channel.
  apu_write8(apu, offset, uint8_t(value));
  apu_write8(apu, offset + 1, uint8_t(value >> 8));
}

void apu_write32(GbaApu& apu, uint32_t offset, uint32_t value) {
  // A FIFO takes a whole word at a time, so these two offsets bypass the split into byte writes.
  if (offset == 0xA0) {
    apu_fifo_push(apu, 0, value);
    return;
  }
  if (offset == 0xA4) {
    apu_fifo_push(apu, 1, value);
    return;
  }
  for (uint32_t i = 0; i < 4; ++i) apu_write8(apu, offset + i, uint8_t(value >> (8 * i)));
}

void apu_write_soundbias(GbaApu& apu, uint16_t value) {
  apu.soundbias = value;
  // The top two bits select 512, 256, 128 or 64 cycles per sample. Both fields must change
  // together, because the save-state check rejects a pair that does not match.
  apu.cycles_per_sample = 512u >> (value >> 14);
}

}  // namespace gba
