// The cartridge's 4-pin general-purpose port in ROM space (data at 0xC4, direction at 0xC6,
// control at 0xC8) and the interface of the devices wired to it.
#pragma once

#include <cstdint>

namespace gba {

// A device on the port. Pins are numbered 0-3.
struct GpioDevice {
  virtual ~GpioDevice();
  virtual bool enabled() const = 0;
  // The 4-bit data value the game wrote (all four bits, driven by the game or not).
  virtual void write_pins(uint8_t pins) = 0;
  // 0 or 1 when the device drives the pin, -1 when it does not.
  virtual int read_pin(uint8_t pin) const = 0;
};

// Shared by the sensors: a device that is present or not, decided at configuration.
struct GpioSensorDevice : GpioDevice {
  ~GpioSensorDevice() override;
  bool enabled() const override;
  uint8_t enabled_flag = 0;
};
bool gpio_device_enabled(const GpioSensorDevice& device);

constexpr uint32_t kGpioData = 0xC4;
constexpr uint32_t kGpioDirection = 0xC6;
constexpr uint32_t kGpioControl = 0xC8;
constexpr int kGpioMaxDevices = 4;

struct GpioPort {
  uint8_t data_out = 0;   // last value written to the data register
  uint8_t data_in = 0;    // pin values supplied by the devices
  uint8_t direction = 0;  // 1 = the game drives that pin
  uint8_t readable = 0;   // control bit 0
  GpioDevice* devices[kGpioMaxDevices] = {};  // not owned, in attach order
  int32_t device_count = 0;
};

// Null, an already attached device and a fifth device are ignored.
void gpio_attach(GpioPort& port, GpioDevice* device);
bool gpio_any_enabled(const GpioPort& port);
// Offsets are inside the ROM window (address AND 0x1FFFFFF), one call per register byte.
void gpio_write(GpioPort& port, uint32_t offset, uint32_t value);
uint8_t gpio_read(const GpioPort& port, uint32_t offset);
void gpio_refresh_inputs(GpioPort& port);

}  // namespace gba
