/*
 * Connects the guest's port registers to the attached devices. A data write is passed to every
 * enabled device and the pin levels are then sampled again into data_in; a direction write only
 * resamples. Data reads combine data_in with the last written value, pin by pin, and all reads
 * return 0 until the control bit allows them.
 */
#include "gba/gpio_port.h"

namespace gba {

GpioDevice::~GpioDevice() = default;
GpioSensorDevice::~GpioSensorDevice() = default;

bool gpio_device_enabled(const GpioSensorDevice& device) { return device.enabled_flag != 0; }
bool GpioSensorDevice::enabled() const { return gpio_device_enabled(*this); }

void gpio_attach(GpioPort& port, GpioDevice* device) {
  if (device == nullptr || port.device_count < 0 || port.device_count >= kGpioMaxDevices) return;
  for (int32_t i = 0; i < port.device_count; ++i)
    if (port.devices[i] == device) return;
  port.devices[port.device_count++] = device;
}

// Bounds device_count so that the loops stay inside the array.
static int32_t attached_count(const GpioPort& port) {
  if (port.device_count < 0) return 0;
  return port.device_count > kGpioMaxDevices ? kGpioMaxDevices : port.device_count;
}

bool gpio_any_enabled(const GpioPort& port) {
  const int32_t n = attached_count(port);
  for (int32_t i = 0; i < n; ++i)
    if (port.devices[i] != nullptr && port.devices[i]->enabled()) return true;
  return false;
}

void gpio_refresh_inputs(GpioPort& port) {
  const int32_t n = attached_count(port);
  uint8_t in = 0;
  for (uint8_t pin = 0; pin < 4; ++pin) {
    if (port.direction & (1u << pin)) continue;  // the game drives it
    for (int32_t i = 0; i < n; ++i) {
      GpioDevice* device = port.devices[i];
      if (device == nullptr || !device->enabled()) continue;
      const int level = device->read_pin(pin);
      // The first attached device that drives the pin wins; a pin that nobody drives reads 0.
      if (level < 0) continue;
      in |= uint8_t((level & 1) << pin);
      break;
    }
  }
  port.data_in = in;
}

void gpio_write(GpioPort& port, uint32_t offset, uint32_t value) {
  switch (offset) {
    case kGpioData: {
      port.data_out = uint8_t(value & 0xF);
      const int32_t n = attached_count(port);
      for (int32_t i = 0; i < n; ++i) {
        GpioDevice* device = port.devices[i];
        if (device != nullptr && device->enabled()) device->write_pins(port.data_out);
      }
      // Sampled after the devices have seen the write, since it may change what they drive.
      gpio_refresh_inputs(port);
      break;
    }
    case kGpioDirection:
      port.direction = uint8_t(value & 0xF);
      gpio_refresh_inputs(port);
      break;
    case kGpioControl:
      port.readable = uint8_t(value & 1);
      break;
    default:
      break;
  }
}

uint8_t gpio_read(const GpioPort& port, uint32_t offset) {
  if (!port.readable) return 0;
  switch (offset) {
    case kGpioData:
      // Example: data_out 0xB, direction 0x3 and data_in 0x4 give 0x3 | 0x4 = 0x7.
      return uint8_t(((port.data_out & port.direction) | (port.data_in & ~port.direction)) & 0xF);
    case kGpioDirection:
      return port.direction;
    case kGpioControl:
      // Constant, because reads get here only while control bit 0 is set.
      return 1;
    default:
      return 0;
  }
}

}  // namespace gba
