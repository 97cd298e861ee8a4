// Serial port: the internal-clock transfer with no partner, and link-device attachment.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "gba/io.h"
#include "gba/serial.h"

namespace gba {
namespace {

// Drives the serial port of a GbaIo block through its registers, first with no device and then
// with FakeLink attached. Without a device, a write to kIoSiocnt may start a transfer,
// serial_cycles_until_event tells how far off its end is, and serial_advance brings that end
// about. With one, the registers and the event time come from the device, and its owner field ties
// it to one block at a time.
TEST(IoSerial, InternalTransferWithNoPartnerReadsAllOnes) {
  auto io = std::make_unique<GbaIo>();
  EXPECT_EQ(serial_cycles_until_event(*io), 0xFFFFFFFFu);
  io_write16(*io, kIoSiocnt, 0x4083);  // start, internal clock, 2 MHz, interrupt
  EXPECT_EQ(serial_cycles_until_event(*io), 64u);
  serial_advance(*io, 63);
  EXPECT_EQ(serial_cycles_until_event(*io), 1u);
  EXPECT_NE(io_read16(*io, kIoSiocnt) & 0x80, 0);
  serial_advance(*io, 1);
  EXPECT_EQ(io_read16(*io, kIoSiocnt) & 0x80, 0);
  EXPECT_EQ(io_read16(*io, 0x120), 0xFFFF);
  EXPECT_EQ(io_read16(*io, 0x122), 0xFFFF);
  EXPECT_NE(io_read16(*io, kIoIf) & kIrqSerial, 0);
  EXPECT_EQ(serial_cycles_until_event(*io), 0xFFFFFFFFu);
}

TEST(IoSerial, TransferTimeByLengthAndClock) {
  struct Case {
    uint16_t siocnt;
    uint32_t cycles;
  };
  // Bit 12 picks 32 bits over 8 and bit 1 the fast clock, at 8 cycles a bit instead of 64. So
  // 0x0081 takes 8 x 64 = 512 cycles and 0x1083 takes 32 x 8 = 256.
  for (const Case& c : {Case{0x0081, 512}, Case{0x0083, 64}, Case{0x1081, 2048}, Case{0x1083, 256}}) {
    auto io = std::make_unique<GbaIo>();
    io_write16(*io, kIoSiocnt, c.siocnt);
    EXPECT_EQ(serial_cycles_until_event(*io), c.cycles) << std::hex << c.siocnt;
    serial_advance(*io, c.cycles);
    // Without the interrupt enable no request is raised.
    EXPECT_EQ(io_read16(*io, kIoIf) & kIrqSerial, 0);
  }
}

TEST(IoSerial, ExternalClockStartsNothing) {
  auto io = std::make_unique<GbaIo>();
  // Start and interrupt bits are set but bit 0, the internal clock, is clear, so no end can be
  // scheduled.
  io_write16(*io, kIoSiocnt, 0x4082);
  EXPECT_EQ(io->sio_active, 0);
  EXPECT_EQ(serial_cycles_until_event(*io), 0xFFFFFFFFu);
  serial_advance(*io, 10000);
  EXPECT_NE(io_read16(*io, kIoSiocnt) & 0x80, 0);  // start bit stays set
}

struct FakeLink : SerialDevice {
  std::vector<uint32_t> writes;
  int attach_calls = 0;
  uint16_t read16(uint32_t offset) override { return uint16_t(0xA500 | offset); }
  // Each call leaves two entries, offset and masked value packed together, then the mask, so one
  // write gives a size of 2.
  void write16(uint32_t offset, uint16_t value, uint16_t mask) override {
    writes.push_back(offset << 16 | (value & mask));
    writes.push_back(mask);
  }
  void advance(uint32_t, GbaIo&) override {}
  uint32_t cycles_until_event() override { return 77; }
  void on_attach() override { ++attach_calls; }
};

TEST(IoSerial, AttachedDeviceOwnsTheSerialRegisters) {
  auto io = std::make_unique<GbaIo>();
  FakeLink link;
  io_attach_serial(*io, &link);
  EXPECT_EQ(link.owner, io.get());
  EXPECT_EQ(link.attach_calls, 1);
  EXPECT_EQ(io_read16(*io, 0x128), 0xA528);
  EXPECT_EQ(io_read8(*io, 0x129), 0xA5);
  // A byte write to an odd address reaches the device as a halfword write at 0x12A, with the value
  // in the upper half and mask 0xFF00.
  io_write8(*io, 0x12B, 0x7F);
  ASSERT_EQ(link.writes.size(), 2u);
  EXPECT_EQ(link.writes[0], (0x12Au << 16) | 0x7F00);
  EXPECT_EQ(link.writes[1], 0xFF00u);
  EXPECT_EQ(io->regs[0x12B], 0);  // nothing stored
  EXPECT_EQ(serial_cycles_until_event(*io), 77u);
  io_attach_serial(*io, nullptr);
  EXPECT_EQ(link.owner, nullptr);
  // The hook runs on detaching too, which makes the second call.
  EXPECT_EQ(link.attach_calls, 2);
}

TEST(IoSerial, DeviceOwnedByAnotherBlockIsRefused) {
  auto first = std::make_unique<GbaIo>();
  auto second = std::make_unique<GbaIo>();
  FakeLink link;
  io_attach_serial(*first, &link);
  EXPECT_THROW(io_attach_serial(*second, &link), std::logic_error);
  EXPECT_EQ(link.owner, first.get());
  EXPECT_EQ(first->serial_device, &link);
  EXPECT_EQ(second->serial_device, nullptr);
  io_attach_serial(*first, &link);  // attaching again is harmless
  // Attaching to the block that already owns the device leaves the hook uncalled.
  EXPECT_EQ(link.attach_calls, 1);
  first.reset();  // the block detaches it on destruction
  EXPECT_EQ(link.owner, nullptr);
}

}  // namespace
}  // namespace gba
