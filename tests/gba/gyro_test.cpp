// Rotation sensor on the GPIO port: sample latch and the 16-bit shift sequence.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "gba/gpio_port.h"
#include "gba/gyro.h"
#include "support/scoped_env.h"

namespace gba {
namespace {

// Reads the rotation sensor's samples one bit at a time and checks the values. The image built
// here is blank except for the four-character code at 0xAC, from which configure decides whether
// the sensor is enabled. After that, raising pin 0 latches a sample and each pulse on pin 1 brings
// its next bit to pin 2, highest first. A sample is the rotation plus 1792, so a sensor at rest
// gives 0x0700.
std::vector<uint8_t> image_with_code(const char* code) {
  std::vector<uint8_t> image(0x200, 0);
  std::memcpy(image.data() + 0xAC, code, 4);
  return image;
}

class Gyro : public ::testing::Test {
 protected:
  test_support::ScopedUnset clean_{"VELMORA_GYRO_TEST"};
  void configure(const char* code = "RZWE") {
    const auto image = image_with_code(code);
    gyro.configure(image.data(), image.size());
  }
  // Latch a sample and read all 16 bits the way a game does.
  uint32_t read_sample() {
    gyro.write_pins(0b0001);
    // The latch already puts bit 15 on pin 2, so 15 clock pulses are enough for the rest.
    uint32_t value = uint32_t(gyro.read_pin(2));
    for (int i = 0; i < 15; ++i) {
      gyro.write_pins(0b0010);
      gyro.write_pins(0b0000);
      value = value << 1 | uint32_t(gyro.read_pin(2));
    }
    return value;
  }
  GbaGyro gyro;
};

TEST_F(Gyro, EnabledOnlyForTheSensorCartridges) {
  for (const char* code : {"RZWE", "RZWJ", "RZWP"}) {
    configure(code);
    EXPECT_TRUE(gyro.enabled()) << code;
  }
  test_support::ScopedEnv sweep("VELMORA_GYRO_TEST", "sweep");
  configure("KW7E");
  EXPECT_FALSE(gyro.enabled());
  EXPECT_FALSE(gyro.sweep);
  // The code ends at 0xAC + 4 = 176 bytes, so a length of 175 cuts off its last character.
  const auto image = image_with_code("RZWE");
  gyro.configure(image.data(), 175);  // too short to hold a header
  EXPECT_FALSE(gyro.enabled());
  gyro.configure(nullptr, 0);
  EXPECT_FALSE(gyro.enabled());
}

TEST_F(Gyro, ShiftsTheCentreSampleThroughThePort) {
  configure();
  GpioPort port;
  gpio_attach(port, &gyro);
  gpio_write(port, kGpioControl, 1);
  // Pins 0 and 1 are driven by the game. Pin 2 must stay an input, or the port would return the
  // game's own bit instead of the sensor's.
  gpio_write(port, kGpioDirection, 0b0011);
  EXPECT_EQ(gyro.read_pin(2), -1);  // silent before the first latch
  gpio_write(port, kGpioData, 0b0001);
  uint32_t seen = (gpio_read(port, kGpioData) >> 2) & 1;
  for (int i = 0; i < 15; ++i) {
    gpio_write(port, kGpioData, 0b0010);
    gpio_write(port, kGpioData, 0b0000);
    seen = seen << 1 | ((gpio_read(port, kGpioData) >> 2) & 1);
  }
  EXPECT_EQ(seen, 0x0700u);
  EXPECT_EQ(gyro.read_pin(0), -1);
  EXPECT_EQ(gyro.read_pin(1), -1);
}

TEST_F(Gyro, RotationIsClampedAndOffsetToTwelveBits) {
  configure();
  gyro.set_rotation(5000);
  // The limits are the ends of the 12-bit range after the offset: 2303 + 1792 = 4095 and -1792 +
  // 1792 = 0.
  EXPECT_EQ(gyro.rotation, 2303);
  EXPECT_EQ(read_sample(), 4095u);
  gyro.set_rotation(-5000);
  EXPECT_EQ(gyro.rotation, -1792);
  EXPECT_EQ(read_sample(), 0u);
  gyro.set_rotation(100);
  EXPECT_EQ(read_sample(), 1892u);
  // Only a falling clock edge shifts: a high clock held across writes does not.
  gyro.write_pins(0b0001);
  gyro.write_pins(0b0010);
  gyro.write_pins(0b0010);
  // The sample has moved up by exactly one place, so the second write with the clock high added no
  // shift.
  EXPECT_EQ(gyro.shift, uint16_t(1892 << 1));
}

TEST_F(Gyro, TestSettingFromTheEnvironment) {
  struct Case {
    const char* text;
    int32_t rotation;
  };
  // Hexadecimal and signed decimal are both accepted, large values are clamped as in set_rotation,
  // and text that is not a number leaves the rotation at 0.
  for (const Case c : {Case{"0x100", 256}, Case{"-40", -40}, Case{"9999", 2303}, Case{"", 0},
                       Case{"tilt", 0}}) {
    test_support::ScopedEnv test("VELMORA_GYRO_TEST", c.text);
    configure();
    EXPECT_EQ(gyro.rotation, c.rotation) << c.text;
    EXPECT_FALSE(gyro.sweep);
  }
}

TEST_F(Gyro, SweepIsATriangleOver240Latches) {
  test_support::ScopedEnv sweep("VELMORA_GYRO_TEST", "sweep");
  configure();
  ASSERT_TRUE(gyro.sweep);
  std::vector<uint32_t> samples;
  // Two whole periods, so that the last loop can compare the second with the first.
  for (int i = 0; i < 480; ++i) samples.push_back(read_sample());
  EXPECT_EQ(samples[0], 512u);
  // The rise from 512 to 3072 takes 119 steps, rounded down: 2560 * 1 / 119 = 21 gives 533, and
  // 2560 * 2 / 119 = 43 gives 555. The peak and the low point each last two latches.
  EXPECT_EQ(samples[1], 533u);
  EXPECT_EQ(samples[2], 555u);
  EXPECT_EQ(samples[119], 3072u);  // the 120th latch
  EXPECT_EQ(samples[120], 3072u);
  EXPECT_EQ(samples[121], 3050u);
  EXPECT_EQ(samples[239], 512u);
  for (int i = 0; i < 240; ++i) ASSERT_EQ(samples[i], samples[i + 240]) << i;
}

}  // namespace
}  // namespace gba
