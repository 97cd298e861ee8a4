// Rotation sensor on the cartridge port: each latch (pin 0 high) takes a 12-bit sample and
// every falling edge of pin 1 shifts the next bit out on pin 2, most significant first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gba/gpio_port.h"

namespace gba {

constexpr int32_t kGyroRotationMin = -1792;
constexpr int32_t kGyroRotationMax = 2303;

struct GbaGyro : GpioSensorDevice {
  // enabled_flag (inherited) comes first.
  uint8_t prev_clock = 0;
  uint8_t driving = 0;  // drives pin 2 from the first latch on
  uint8_t out_bit = 0;
  uint8_t sweep = 0;
  int32_t rotation = 0;
  uint16_t shift = 0;
  uint32_t sweep_step = 0;

  // Enabled for the cartridges that carry the sensor; resets the sensor either way.
  void configure(const uint8_t* image, size_t size);
  // Host rotation reading, clamped to kGyroRotationMin..kGyroRotationMax.
  void set_rotation(int32_t value);

  void write_pins(uint8_t pins) override;
  int read_pin(uint8_t pin) const override;
};

}  // namespace gba
