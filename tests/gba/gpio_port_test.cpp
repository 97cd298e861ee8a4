// Cartridge GPIO port: attach rules, direction and readability, and which device drives a
// pin when several answer.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gba/gpio_port.h"

namespace gba {
namespace {

// A device that records what it receives and drives the pins it is told to.
struct FakeDevice : GpioDevice {
  bool on = true;
  int levels[4] = {-1, -1, -1, -1};
  std::vector<uint8_t> writes;
  bool enabled() const override { return on; }
  void write_pins(uint8_t pins) override { writes.push_back(pins); }
  int read_pin(uint8_t pin) const override { return pin < 4 ? levels[pin] : -1; }
};

TEST(GpioPort, AttachIgnoresNullDuplicatesAndAFifthDevice) {
  GpioPort port;
  FakeDevice a, b, c, d, e;
  gpio_attach(port, nullptr);
  gpio_attach(port, &a);
  gpio_attach(port, &a);
  EXPECT_EQ(port.device_count, 1);
  gpio_attach(port, &b);
  gpio_attach(port, &c);
  gpio_attach(port, &d);
  gpio_attach(port, &e);
  EXPECT_EQ(port.device_count, 4);
  EXPECT_EQ(port.devices[3], &d);
}

TEST(GpioPort, AnyEnabledFollowsTheDevices) {
  GpioPort port;
  FakeDevice a, b;
  a.on = b.on = false;
  EXPECT_FALSE(gpio_any_enabled(port));
  gpio_attach(port, &a);
  gpio_attach(port, &b);
  EXPECT_FALSE(gpio_any_enabled(port));
  b.on = true;
  EXPECT_TRUE(gpio_any_enabled(port));
}

TEST(GpioPort, ReadsNeedTheControlBit) {
  GpioPort port;
  FakeDevice dev;
  dev.levels[0] = 1;
  gpio_attach(port, &dev);
  gpio_write(port, kGpioDirection, 0x2);
  gpio_write(port, kGpioData, 0x2);
  for (uint32_t off : {kGpioData, kGpioDirection, kGpioControl}) EXPECT_EQ(gpio_read(port, off), 0);
  gpio_write(port, kGpioControl, 0xFF);  // only bit 0 is kept
  EXPECT_EQ(port.readable, 1);
  EXPECT_EQ(gpio_read(port, kGpioData), 0x3);
  EXPECT_EQ(gpio_read(port, kGpioDirection), 0x2);
  EXPECT_EQ(gpio_read(port, kGpioControl), 1);
  EXPECT_EQ(gpio_read(port, 0xC5), 0);
  EXPECT_EQ(gpio_read(port, 0xCA), 0);
  gpio_write(port, kGpioControl, 0);
  EXPECT_EQ(gpio_read(port, kGpioData), 0);
}

TEST(GpioPort, PinsTheGameDrivesShowItsOwnBits) {
  GpioPort port;
  FakeDevice dev;
  dev.levels[1] = 0;  // the device pulls pin 1 low
  dev.levels[2] = 1;
  gpio_attach(port, &dev);
  gpio_write(port, kGpioControl, 1);
  gpio_write(port, kGpioDirection, 0b0010);
  gpio_write(port, kGpioData, 0b1010);
  // Pin 1: the game's bit; pin 2: the device; pin 3: an input nobody drives.
  EXPECT_EQ(gpio_read(port, kGpioData), 0b0110);
  EXPECT_EQ(port.data_in, 0b0100);
  // Devices receive all four bits, also those of pins the game does not drive.
  ASSERT_EQ(dev.writes.size(), 1u);
  EXPECT_EQ(dev.writes[0], 0b1010);
  gpio_write(port, kGpioData, 0xFF);
  EXPECT_EQ(dev.writes.back(), 0xF);
}

TEST(GpioPort, InputsChangeOnlyOnDataOrDirectionWrites) {
  GpioPort port;
  FakeDevice dev;
  gpio_attach(port, &dev);
  gpio_write(port, kGpioControl, 1);
  dev.levels[3] = 1;
  EXPECT_EQ(gpio_read(port, kGpioData), 0);  // not sampled yet
  gpio_write(port, kGpioDirection, 0);
  EXPECT_EQ(gpio_read(port, kGpioData), 0x8);
  dev.levels[3] = 0;
  EXPECT_EQ(gpio_read(port, kGpioData), 0x8);
  gpio_write(port, kGpioData, 0);
  EXPECT_EQ(gpio_read(port, kGpioData), 0);
}

TEST(GpioPort, FirstEnabledDeviceInAttachOrderWins) {
  GpioPort port;
  FakeDevice first, second, third;
  first.levels[1] = 1;
  second.levels[1] = 0;
  second.levels[2] = 1;
  third.levels[2] = 0;
  third.levels[3] = 1;
  gpio_attach(port, &first);
  gpio_attach(port, &second);
  gpio_attach(port, &third);
  gpio_write(port, kGpioControl, 1);
  gpio_write(port, kGpioData, 0);
  EXPECT_EQ(gpio_read(port, kGpioData), 0b1110);

  // A disabled device neither receives writes nor drives pins.
  first.on = false;
  const size_t before = first.writes.size();
  gpio_write(port, kGpioData, 0);
  EXPECT_EQ(first.writes.size(), before);
  EXPECT_EQ(gpio_read(port, kGpioData), 0b1100);
}

TEST(GpioPort, OtherOffsetsAreIgnored) {
  GpioPort port;
  FakeDevice dev;
  gpio_attach(port, &dev);
  gpio_write(port, 0xC5, 0xF);
  gpio_write(port, 0xC7, 0xF);
  gpio_write(port, 0xC9, 1);
  EXPECT_TRUE(dev.writes.empty());
  EXPECT_EQ(port.direction, 0);
  EXPECT_EQ(port.readable, 0);
}

}  // namespace
}  // namespace gba
