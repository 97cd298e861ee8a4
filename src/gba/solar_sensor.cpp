/*
 * Emulates the light sensor as a counter that the game clocks through pin writes until it reaches
 * a threshold; brighter light means fewer clocks.
 */
#include "gba/solar_sensor.h"

#include <cstdio>

#include "common/env.h"

namespace gba {

void GbaSolarSensor::configure(bool has_sensor) {
  enabled_flag = (has_sensor && !common::env_is_set("VANTREL_SOLAR_OFF")) ? 1 : 0;
  counter = 0;
  threshold = 255;
  armed = selected = fixed = fixed_level = 0;
  if (const auto level = common::env_u64_base0("VANTREL_SOLAR_FIXED"); level && *level <= 255) {
    fixed = 1;
    fixed_level = uint8_t(*level);
  }
  if (enabled_flag) {
    std::printf("solar_sensor=ENABLED%s\n", fixed ? " (VANTREL_SOLAR_FIXED pinned)" : "");
    std::fflush(stdout);
  }
}

void GbaSolarSensor::write_pins(uint8_t pins) {
  selected = (pins & 4) == 0;
  if (!selected) return;
  // Reset also arms, so a write with pins 0 and 1 both high counts at once. A level of 200 gives a
  // threshold of 55.
  if (pins & 2) {
    armed = 1;
    counter = 0;
    if (fixed)
      threshold = uint8_t(255 - fixed_level);
    else if (level_provider)
      threshold = uint8_t(255 - level_provider(*this));
    else
      threshold = 255;
  }
  if ((pins & 1) && armed) counter = uint16_t((counter + 1) & 0xFFF);
  // Pin 0 must go low before another count, so holding it high counts once.
  armed = (pins & 1) == 0;
}

int GbaSolarSensor::read_pin(uint8_t pin) const {
  if (pin == 3 && selected) return counter >= threshold ? 1 : 0;
  return -1;
}

}  // namespace gba
