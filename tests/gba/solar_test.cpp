// Light sensor on the GPIO port: pulse counter against the threshold set at reset.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "gba/gpio_port.h"
#include "gba/solar_sensor.h"
#include "support/scoped_env.h"

namespace gba {
namespace {

class Solar : public ::testing::Test {
 protected:
  // Declared ahead of the sensor, so it is constructed first and destroyed last. A value of either
  // variable in the caller's environment would otherwise change what configure(true) gives.
  test_support::ScopedUnset clean_{"VANTREL_SOLAR_OFF", "VANTREL_SOLAR_FIXED"};
  void reset() { sensor.write_pins(0b0010); }
  // The counter moves on the rise of pin 0; ending low lets the next call make a new edge.
  void pulse() {
    sensor.write_pins(0b0001);
    sensor.write_pins(0b0000);
  }
  GbaSolarSensor sensor;
};

TEST_F(Solar, Configuration) {
  EXPECT_EQ(sensor.threshold, 255);
  sensor.configure(false);
  EXPECT_FALSE(sensor.enabled());
  sensor.configure(true);
  EXPECT_TRUE(sensor.enabled());
  EXPECT_FALSE(sensor.fixed);
  test_support::ScopedEnv off("VANTREL_SOLAR_OFF", "");  // any value, even empty
  sensor.configure(true);
  EXPECT_FALSE(sensor.enabled());
}

TEST_F(Solar, PinnedLevelFromTheEnvironment) {
  struct Case {
    const char* text;
    bool fixed;
    uint8_t level;
  };
  // The same sensor is configured again for each text, so "300" straight after "0" also shows that
  // a rejected text clears an earlier pinned level.
  for (const Case c : {Case{"100", true, 100}, Case{"0xff", true, 255}, Case{"0", true, 0},
                       Case{"300", false, 0}, Case{"dim", false, 0}, Case{"-1", false, 0}}) {
    test_support::ScopedEnv fixed("VANTREL_SOLAR_FIXED", c.text);
    sensor.configure(true);
    EXPECT_EQ(bool(sensor.fixed), c.fixed) << c.text;
    EXPECT_EQ(sensor.fixed_level, c.level) << c.text;
  }
}

TEST_F(Solar, PinnedLevelReachesItsThresholdThroughThePort) {
  test_support::ScopedEnv fixed("VANTREL_SOLAR_FIXED", "100");
  sensor.configure(true);
  GpioPort port;
  gpio_attach(port, &sensor);
  gpio_write(port, kGpioControl, 1);
  // Pins 0 to 2 are driven by the port and pin 3 is an input, which is how the sensor's answer
  // gets into gpio_read.
  gpio_write(port, kGpioDirection, 0b0111);
  gpio_write(port, kGpioData, 0b0010);  // reset
  // The threshold is 255 minus the level: 255 - 100 = 155. Pin 3 goes high once the counter equals
  // it, so a brighter level needs fewer pulses.
  EXPECT_EQ(sensor.threshold, 155);
  for (int edge = 1; edge <= 200; ++edge) {
    gpio_write(port, kGpioData, 0b0001);
    gpio_write(port, kGpioData, 0b0000);
    const int expected = edge >= 155 ? 1 : 0;
    ASSERT_EQ(sensor.read_pin(3), expected) << edge;
    ASSERT_EQ((gpio_read(port, kGpioData) >> 3) & 1, expected) << edge;
  }
  // Deselected (pin 2 high): not driven, the port shows 0 and nothing counts.
  gpio_write(port, kGpioData, 0b0101);
  EXPECT_EQ(sensor.read_pin(3), -1);
  EXPECT_EQ(gpio_read(port, kGpioData) & 0x8, 0);
  // Pin 0 did rise in the last write, from 0b0000 to 0b0101, yet the count stays at 200.
  EXPECT_EQ(sensor.counter, 200);
}

TEST_F(Solar, ProviderSetsTheThresholdAndOnlyRisingEdgesCount) {
  sensor.configure(true);
  int calls = 0;
  sensor.level_provider = [&](GbaSolarSensor&) {
    ++calls;
    return uint8_t(250);
  };
  reset();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(sensor.threshold, 5);
  sensor.write_pins(0b0001);
  sensor.write_pins(0b0001);  // held high: one edge
  sensor.write_pins(0b0001);
  EXPECT_EQ(sensor.counter, 1);
  // Pin 0 has to fall first, or the next pulse would bring no edge. Then 1 + 4 edges reach the
  // threshold of 255 - 250 = 5.
  sensor.write_pins(0b0000);
  for (int i = 0; i < 4; ++i) pulse();
  EXPECT_EQ(sensor.counter, 5);
  EXPECT_EQ(sensor.read_pin(3), 1);

  sensor.level_provider = nullptr;
  reset();
  EXPECT_EQ(sensor.threshold, 255);  // dark without a provider
}

TEST_F(Solar, CounterWrapsAtTwelveBits) {
  sensor.configure(true);
  reset();
  sensor.write_pins(0b0000);
  // Set by hand to save 4095 pulses. One more edge gives 0, not 0x1000, and 0 is below the
  // threshold again, so pin 3 drops.
  sensor.counter = 0xFFF;
  pulse();
  EXPECT_EQ(sensor.counter, 0);
  EXPECT_EQ(sensor.read_pin(3), 0);
}

}  // namespace
}  // namespace gba
