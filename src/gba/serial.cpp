/*
 * Times serial transfers when no partner is attached: a start written to SIOCNT sets a countdown,
 * serial_advance spends it, and at zero the busy bit clears, the data reads all ones and an
 * interrupt may follow. An attached partner answers the event query and receives the advance
 * instead.
 */
#include "gba/serial.h"

#include <stdexcept>

#include "gba/io.h"

namespace gba {

bool serial_device_owns(const GbaIo& io, uint32_t offset) {
  if (io.serial_device == nullptr) return false;
  return (offset >= 0x120 && offset <= 0x12B) || offset == 0x134 || offset == 0x135;
}

void io_attach_serial(GbaIo& io, SerialDevice* device) {
  if (device == io.serial_device) return;
  if (device != nullptr && device->owner != nullptr) {
    throw std::logic_error("serial device already belongs to a GBA");
  }
  if (SerialDevice* old = io.serial_device) {
    // Both sides of the link are cleared before the callback, so the old partner sees itself as
    // detached.
    io.serial_device = nullptr;
    old->owner = nullptr;
    old->on_attach();
  }
  io.sio_active = 0;
  io.sio_countdown = 0;
  io.serial_device = device;
  if (device != nullptr) {
    device->owner = &io;
    device->on_attach();
  }
}

void serial_write_siocnt(GbaIo& io, uint16_t old_value, uint16_t value) {
  const bool starts = !(old_value & 0x80) && (value & 0x80) && (value & 0x01);
  if (!starts || io.sio_active) return;
  io.sio_active = 1;
  // Bits 12 and 1 pick the entry: both set gives index 3, 256 cycles.
  io.sio_countdown = kSerialTransferCycles[2 * ((value >> 12) & 1) + ((value >> 1) & 1)];
}

uint32_t serial_cycles_until_event(GbaIo& io) {
  if (io.serial_device) return io.serial_device->cycles_until_event();
  // At least 1, so an active transfer is never reported as zero cycles away.
  if (io.sio_active) return io.sio_countdown ? io.sio_countdown : 1;
  return 0xFFFFFFFFu;
}

void serial_advance(GbaIo& io, uint32_t cycles) {
  if (io.serial_device) {
    io.serial_device->advance(cycles, io);
    return;
  }
  if (!io.sio_active) return;
  if (cycles < io.sio_countdown) {
    io.sio_countdown -= cycles;
    return;
  }
  // No partner answered: the transfer ends with all ones received.
  io.sio_active = 0;
  io.sio_countdown = 0;
  const uint16_t siocnt = uint16_t(io_reg16(io, kIoSiocnt) & ~0x80u);
  io_set_reg16(io, kIoSiocnt, siocnt);
  for (uint32_t i = 0; i < 4; ++i) io.regs[0x120 + i] = 0xFF;
  if (siocnt & 0x4000) io_raise_irq(io, kIrqSerial);
}

}  // namespace gba
