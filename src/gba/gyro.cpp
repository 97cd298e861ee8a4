/*
 * Simulates a rotation sensor that the guest reads bit by bit through the port. configure enables
 * it by the image's game code and resets it; write_pins latches a sample or shifts a bit out, and
 * read_pin reports that bit on pin 2. The sample comes from the rotation value or, in sweep mode,
 * from a generated triangle wave.
 */
#include "gba/gyro.h"

#include <cstring>
#include <string>

#include "common/env.h"

namespace gba {

namespace {

int32_t clamp_rotation(int64_t value) {
  if (value < kGyroRotationMin) return kGyroRotationMin;
  if (value > kGyroRotationMax) return kGyroRotationMax;
  return int32_t(value);
}

// Signed integer with C base-0 rules (decimal, 0x hex, leading-0 octal); whole text.
bool parse_signed_base0(const std::string& text, int64_t* out) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  const auto magnitude = common::parse_u64_base0(text.substr(i));
  // The bound keeps the conversion and the negation below within int64_t.
  if (!magnitude || *magnitude > uint64_t(INT64_MAX)) return false;
  *out = negative ? -int64_t(*magnitude) : int64_t(*magnitude);
  return true;
}

bool is_sensor_cartridge(const uint8_t* image, size_t size) {
  // 176 is 0xAC + 4, the end of the game code compared below.
  if (image == nullptr || size < 176) return false;
  static const char* const kCodes[] = {"RZWE", "RZWJ", "RZWP"};
  for (const char* code : kCodes)
    if (std::memcmp(image + 0xAC, code, 4) == 0) return true;
  return false;
}

}  // namespace

void GbaGyro::configure(const uint8_t* image, size_t size) {
  enabled_flag = is_sensor_cartridge(image, size) ? 1 : 0;
  prev_clock = driving = out_bit = sweep = 0;
  rotation = 0;
  shift = 0;
  sweep_step = 0;
  if (!enabled_flag) return;
  const auto test = common::env_get("VELMORA_GYRO_TEST");
  if (!test || test->empty()) return;
  if (*test == "sweep") {
    sweep = 1;
    return;
  }
  int64_t value = 0;
  if (parse_signed_base0(*test, &value)) rotation = clamp_rotation(value);
}

void GbaGyro::set_rotation(int32_t value) { rotation = clamp_rotation(value); }

void GbaGyro::write_pins(uint8_t pins) {
  const bool clock = (pins & 2) != 0;
  const bool falling = !clock && prev_clock;
  bool shift_out = false;
  if (pins & 1) {
    uint32_t sample;
    if (sweep) {
      // Triangle over 240 latches: s 0-119 climbs from 512 to 3072, then 120-239 mirrors it back
      // down.
      const uint32_t s = sweep_step % 240;
      const uint32_t t = s < 120 ? s : 239 - s;
      sample = 512 + t * 2560 / 119;
      ++sweep_step;
    } else {
      // Maps -1792..2303 onto 0..4095, so a rotation of 0 gives 1792.
      sample = uint32_t(clamp_rotation(rotation) + 1792);
    }
    shift = uint16_t(sample & 0xFFF);
    shift_out = true;
  } else if (falling) {
    shift_out = true;
  }
  // The 12-bit sample sits below bit 15, so the latch and the next three falling edges give zeros;
  // the fourth gives sample bit 11.
  if (shift_out) {
    driving = 1;
    out_bit = uint8_t((shift >> 15) & 1);
    shift = uint16_t(shift << 1);
  }
  prev_clock = clock ? 1 : 0;
}

int GbaGyro::read_pin(uint8_t pin) const {
  if (pin == 2 && driving) return out_bit;
  return -1;
}

}  // namespace gba
