// Light sensor on the cartridge port: a 12-bit counter clocked by pin 0 that raises pin 3
// once it reaches a threshold set from the light level at reset (pin 1).
#pragma once

#include <cstdint>
#include <functional>

#include "gba/gpio_port.h"

namespace gba {

struct GbaSolarSensor;
// Current light level 0-255 (brighter is higher); supplied by the session.
using SolarLevelProvider = std::function<uint8_t(GbaSolarSensor&)>;

struct GbaSolarSensor : GpioSensorDevice {
  // enabled_flag (inherited) comes first.
  SolarLevelProvider level_provider;
  uint16_t counter = 0;
  uint8_t threshold = 255;
  uint8_t armed = 0;
  uint8_t selected = 0;
  uint8_t fixed = 0;
  uint8_t fixed_level = 0;

  void configure(bool has_sensor);

  void write_pins(uint8_t pins) override;
  int read_pin(uint8_t pin) const override;
};

}  // namespace gba
