// Serial port timing. With a link partner attached the serial registers are entirely the
// partner's; with none, an internal-clock transfer completes after a fixed time as if no
// partner answered (data reads all ones).
#pragma once

#include <cstdint>

namespace gba {

class GbaIo;

// A link-cable partner. No implementation ships here; the slot order is the contract.
class SerialDevice {
 public:
  virtual ~SerialDevice() = default;
  virtual uint16_t read16(uint32_t offset) = 0;
  // mask: which bytes of the halfword the guest wrote.
  virtual void write16(uint32_t offset, uint16_t value, uint16_t mask) = 0;
  virtual void advance(uint32_t cycles, GbaIo& io) = 0;
  virtual uint32_t cycles_until_event() = 0;
  // Called after attaching or detaching, with owner already updated.
  virtual void on_attach() = 0;

  GbaIo* owner = nullptr;
};

// Transfer time in cycles by 2 x (32-bit transfer) + (2 MHz clock).
constexpr uint32_t kSerialTransferCycles[4] = {512, 64, 2048, 256};

// Attaches, replaces or detaches (null) the link partner. Throws std::logic_error
// "serial device already belongs to a GBA" when the device is attached elsewhere.
void io_attach_serial(GbaIo& io, SerialDevice* device);

// True when a link partner owns this register offset (0x120-0x12B, 0x134-0x135).
bool serial_device_owns(const GbaIo& io, uint32_t offset);

// Called after a 16-bit SIOCNT write stored `value` (old: the value before).
void serial_write_siocnt(GbaIo& io, uint16_t old_value, uint16_t value);

uint32_t serial_cycles_until_event(GbaIo& io);
void serial_advance(GbaIo& io, uint32_t cycles);

}  // namespace gba
