// The special cartridge states an in-place ROM read has to leave to the bus's full read: mapper
// pages, a readable GPIO port with a device, EEPROM in the top window and ROM read hooks. Each
// is set up in turn on a bus that holds a plain image, `check` runs, and the state is undone.
#pragma once

#include <cstdint>

#include "gba/bus.h"

namespace bridge_test {

// A device that drives pin 1 high.
struct PinDevice : gba::GpioDevice {
  bool enabled() const override { return true; }
  void write_pins(uint8_t) override {}
  int read_pin(uint8_t pin) const override { return pin == 1 ? 1 : -1; }
};

inline int replace_with_marker(uint32_t, uint32_t, uint32_t* out) {
  *out = 0xC0DEF00Du;
  return 1;
}

template <class Check>
void for_each_cartridge_case(gba::GbaBus& bus, Check check) {
  // Mapper pages move the first 8 KiB of the window elsewhere in the image.
  bus.mapper.enabled = 1;
  for (uint32_t i = 0; i < gba::kMapperPages; ++i) bus.mapper.pages[i] = (i * 3 + 1) * gba::kMapperPageSize;
  check("mapper pages");
  bus.mapper.enabled = 0;

  // A readable GPIO port with an enabled device answers in its window.
  PinDevice device;
  gba::gpio_attach(bus.gpio, &device);
  bus.gpio.readable = 1;
  bus.gpio.direction = 0x5;
  bus.gpio.data_out = 0xF;
  check("GPIO device");
  bus.gpio.device_count = 0;

  bus.save_chips.eeprom_present = 1;
  check("EEPROM");
  bus.save_chips.eeprom_present = 0;

  gba::g_rom_read16_hook = replace_with_marker;
  gba::g_rom_read32_hook = replace_with_marker;
  check("ROM read hooks");
  gba::g_rom_read16_hook = nullptr;
  gba::g_rom_read32_hook = nullptr;
}

}  // namespace bridge_test
