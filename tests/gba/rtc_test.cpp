// Real-time clock on the GPIO port: serial commands in both bit orders, BCD date and time,
// clock writes, calendar conversion and the clock's save-state part.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gba/gpio_port.h"
#include "gba/rtc.h"
#include "platform/local_time.h"
#include "support/scoped_env.h"

namespace gba {
namespace {

// Drives a clock chip bit by bit through the GPIO port and checks what it returns, stores and
// saves. The fixture clears the environment settings and substitutes a steady clock that tests
// advance by hand, so elapsed time is exact. A typical test builds a clock from an image holding
// the identification text, joins it to a port with RtcLink, exchanges command and data bytes, then
// compares the bytes or the clock's instant with a civil date. A fixed epoch must be set in the
// environment before the clock is constructed, because the constructor reads it.
constexpr uint8_t kReadDateTime = 0x65, kWriteDateTime = 0x64, kWriteStatus = 0x62,
                  kReadStatus = 0x63, kWriteTime = 0x66, kReset = 0x60;

// The eight characters are copied without a terminating zero and are followed by filler, so the
// search has to match them by length.
std::vector<uint8_t> cartridge_with_clock() {
  std::vector<uint8_t> image(0x1000, 0xEE);
  std::memcpy(image.data() + 0x777, "SIIRTC_V", 8);  // any offset, not aligned
  return image;
}

// Talks to the clock through the port the way a game does: pin 0 clock, 1 data, 2 select.
struct RtcLink {
  GpioPort port;
  // The port is given a pointer to the clock, so the clock must outlive the link.
  explicit RtcLink(GbaRtc& rtc) {
    gpio_attach(port, &rtc);
    // On the console, control bit 0 makes the port registers readable. receive_bit depends on
    // that.
    gpio_write(port, kGpioControl, 1);
    gpio_write(port, kGpioDirection, 0b0111);
  }
  void data(uint8_t pins) { gpio_write(port, kGpioData, pins); }
  // Restores pin 1 to an output, since a preceding read leaves it as an input. Select then rises
  // while the clock is already high, so starting a transfer does not itself produce a clock edge.
  void begin() {
    gpio_write(port, kGpioDirection, 0b0111);
    data(0b001);  // clock high, select low
    data(0b101);  // select rises
  }
  void end() { data(0b001); }
  // The data pin is set while the clock is low and held as the clock rises. The shift binds
  // tighter than the OR, so bit 1 gives pins 0b110 and then 0b111. The bit must be 0 or 1, as a
  // larger value would spill into the select pin.
  void send_bit(int bit) {
    data(uint8_t(0b100 | bit << 1));
    data(uint8_t(0b101 | bit << 1));
  }
  // For 0x65 the order is 0,1,1,0,0,1,0,1 with the most significant bit first and 1,0,1,0,0,1,1,0
  // the other way round.
  void send_byte(uint8_t v, bool msb_first) {
    for (int i = 0; i < 8; ++i) send_bit((v >> (msb_first ? 7 - i : i)) & 1);
  }
  // Pulses the clock and samples pin 1 after the rising edge. Callers first set the direction to
  // 0b0101 so that the clock chip, not the console, drives that pin.
  int receive_bit() {
    data(0b100);
    data(0b101);
    return (gpio_read(port, kGpioData) >> 1) & 1;
  }
  // Bit i of the stream lands at position i, or at 7 - i when the most significant bit comes
  // first. The stream 0,0,0,0,1,1,1,0 read with the least significant bit first sets bits 4 to 6
  // and gives 0x70.
  uint8_t receive_byte(bool msb_first) {
    uint8_t v = 0;
    for (int i = 0; i < 8; ++i) v = uint8_t(v | receive_bit() << (msb_first ? 7 - i : i));
    return v;
  }
  // Game order: command most significant bit first, data least significant bit first.
  std::vector<uint8_t> read(uint8_t command, size_t n) {
    begin();
    send_byte(command, true);
    // The data pin turns into an input only after the whole command is out. Clock and select stay
    // outputs.
    gpio_write(port, kGpioDirection, 0b0101);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < n; ++i) out.push_back(receive_byte(false));
    end();
    return out;
  }
  // The direction never changes here because the console drives the data pin throughout. An empty
  // list sends the command alone, which is how the reset is issued.
  void write(uint8_t command, const std::vector<uint8_t>& bytes) {
    begin();
    send_byte(command, true);
    for (uint8_t b : bytes) send_byte(b, false);
    end();
  }
};

class Rtc : public ::testing::Test {
 protected:
  // Keeps settings from the surrounding shell out of the tests. A test that needs one sets it
  // again in its own body.
  test_support::ScopedUnset clean_{"VANTREL_RTC_EPOCH", "VANTREL_RTC_OFF", "VANTREL_TRACE_RTC"};
  void SetUp() override { rtc_set_steady_clock([this] { return steady; }); }
  // The installed function captures this fixture, so it must be removed before the fixture is
  // destroyed.
  void TearDown() override { rtc_set_steady_clock(nullptr); }
  // The image is destroyed on return, so the clock has to work afterwards without it.
  std::unique_ptr<GbaRtc> make_clock() {
    auto rtc = std::make_unique<GbaRtc>();
    const auto image = cartridge_with_clock();
    rtc->configure(image.data(), image.size());
    return rtc;
  }
  // Leaves the weekday at its default, so expected instants rest on the date and time fields
  // alone.
  static int64_t civil(int32_t y, uint8_t mo, uint8_t d, uint8_t h, uint8_t mi, uint8_t s) {
    RtcDateTime t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    return rtc_seconds_from_civil(t);
  }
  // Counted in seconds. Adding 3661 moves a running clock on by one hour, one minute and one
  // second.
  int64_t steady = 1000;
};

TEST_F(Rtc, EnabledOnlyWithTheIdentificationText) {
  auto rtc = std::make_unique<GbaRtc>();
  std::vector<uint8_t> plain(0x1000, 0);
  rtc->configure(plain.data(), plain.size());
  EXPECT_FALSE(rtc->enabled());
  rtc->configure(nullptr, 0);
  EXPECT_FALSE(rtc->enabled());
  const auto image = cartridge_with_clock();
  // Seven bytes cannot hold the eight-character text, so the answer must be no even though the
  // buffer behind them is longer.
  rtc->configure(image.data(), 7);
  EXPECT_FALSE(rtc->enabled());
  rtc->configure(image.data(), image.size());
  EXPECT_TRUE(rtc->enabled());

  // The switch is consulted by configure, so a clock that is already enabled turns off at its next
  // configure call.
  test_support::ScopedEnv off("VANTREL_RTC_OFF", "");
  rtc->configure(image.data(), image.size());
  EXPECT_FALSE(rtc->enabled());
  RtcLink link(*rtc);
  // The output bit is forced to 1 so that a disabled clock still driving the pin would show up in
  // the read below.
  rtc->out_bit = 1;
  gpio_write(link.port, kGpioDirection, 0b0101);
  EXPECT_EQ(gpio_read(link.port, kGpioData) & 0b10, 0);  // nobody drives pin 1
}

TEST_F(Rtc, FixedEpochReadsTheSameInstantInBothBitOrders) {
  test_support::ScopedEnv epoch("VANTREL_RTC_EPOCH", "0");
  test_support::ScopedEnv trace("VANTREL_TRACE_RTC", "");
  auto rtc = make_clock();
  ASSERT_TRUE(rtc->fixed_epoch);
  RtcLink link(*rtc);
  // BCD year, month, day, weekday, hour, minute and second. The hour is 0x12 because the clock
  // starts in 12-hour mode, where midnight is written as 12 without the afternoon bit.
  const std::vector<uint8_t> midnight = {0x70, 0x01, 0x01, 4, 0x12, 0x00, 0x00};

  testing::internal::CaptureStderr();
  EXPECT_EQ(link.read(kReadDateTime, 7), midnight);
  // Bits 3 to 1 of the command select the register and bit 0 means read: 0x65 ends in 0101, which
  // gives register 2 and a read.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("rtc: cmd reg=2 read len=7 msb"),
            std::string::npos);

  steady += 60;  // a minute later: a fixed epoch stands still
  // Least significant bit first: arrives as 0xA6, and the data then travel MSB first.
  testing::internal::CaptureStderr();
  // The transfer is spelled out because RtcLink::read is fixed to the other bit order.
  link.begin();
  link.send_byte(kReadDateTime, false);
  gpio_write(link.port, kGpioDirection, 0b0101);
  std::vector<uint8_t> got;
  for (int i = 0; i < 7; ++i) got.push_back(link.receive_byte(true));
  link.end();
  EXPECT_EQ(got, midnight);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("rtc: cmd reg=2 read len=7 lsb"),
            std::string::npos);
  EXPECT_FALSE(rtc->msb_command);
}

TEST_F(Rtc, HourEncodingFollowsTheStatusMode) {
  test_support::ScopedEnv epoch("VANTREL_RTC_EPOCH", "86398");  // 1970-01-01 23:59:58
  auto rtc = make_clock();
  RtcLink link(*rtc);
  // Element 4 is the hour: 23 becomes 11 in the afternoon, so 0x80 | 0x11 = 0x91.
  EXPECT_EQ(link.read(kReadDateTime, 7)[4], 0x91);
  link.write(kWriteStatus, {0x40});
  EXPECT_EQ(link.read(kReadStatus, 1), std::vector<uint8_t>{0x40});
  EXPECT_EQ(link.read(0x67, 3), (std::vector<uint8_t>{0x23, 0x59, 0x58}));  // time register

  struct Case {
    uint8_t hour, twelve;
  };
  // Hours from 12 onward carry bit 7, and both 0 and 12 are written as twelve. Hour 13 is
  // therefore 0x80 | 0x01 = 0x81.
  for (const Case c : {Case{0, 0x12}, Case{12, 0x92}, Case{13, 0x81}, Case{11, 0x11}}) {
    rtc->status = 0;
    EXPECT_EQ(rtc_encode_hour(*rtc, c.hour), c.twelve) << int(c.hour);
    EXPECT_EQ(rtc_decode_hour(*rtc, c.twelve), c.hour) << int(c.hour);
    rtc->status = 0x40;
    EXPECT_EQ(rtc_decode_hour(*rtc, rtc_encode_hour(*rtc, c.hour)), c.hour);
  }
  rtc->status = 0x40;
  EXPECT_EQ(rtc_decode_hour(*rtc, 0x39), 23);  // capped in 24-hour mode
}

TEST_F(Rtc, GameSetsTheClockThenItAdvancesAndResetReturnsToHostTime) {
  // Sampled before the clock is built, so the final comparison has to allow a few seconds of real
  // time.
  const platform::LocalTime host = platform::local_time_now();
  auto rtc = make_clock();
  ASSERT_TRUE(rtc->started);
  RtcLink link(*rtc);
  // The mode must be set before the date: in 12-hour mode the hour byte 0x12 below would mean
  // midnight, not noon.
  link.write(kWriteStatus, {0x40});
  // The weekday sent is 6, yet the later read returns 4. The clock derives it from the date and
  // does not keep the written value.
  link.write(kWriteDateTime, {0x24, 0x02, 0x29, 0x06, 0x12, 0x00, 0x00});
  EXPECT_EQ(rtc_now_seconds(*rtc), civil(2024, 2, 29, 12, 0, 0));

  steady += 3661;
  EXPECT_EQ(link.read(kReadDateTime, 7),
            (std::vector<uint8_t>{0x24, 0x02, 0x29, 4, 0x13, 0x01, 0x01}));

  // Time register: keeps today's date.
  link.write(kWriteTime, {0x08, 0x30, 0x15});
  EXPECT_EQ(rtc_now_seconds(*rtc), civil(2024, 2, 29, 8, 30, 15));

  link.write(kReset, {});
  EXPECT_EQ(rtc->status, 0);
  EXPECT_EQ(rtc->offset_seconds, 0);
  const int64_t host_seconds = civil(host.year, uint8_t(host.month), uint8_t(host.day),
                                     uint8_t(host.hour), uint8_t(host.minute), uint8_t(host.second));
  // Reset drops the offset but not the elapsed steady time, so the 3661 seconds added above are
  // taken off before comparing with the host.
  EXPECT_NEAR(double(rtc_now_seconds(*rtc) - 3661), double(host_seconds), 5.0);
}

TEST_F(Rtc, OutOfRangeFieldsAreClamped) {
  test_support::ScopedEnv epoch("VANTREL_RTC_EPOCH", "0");
  auto rtc = make_clock();
  RtcLink link(*rtc);
  link.write(kWriteStatus, {0x40});
  // Month 0 and day 0 rise to 1, while minute 75 and second 99 fall to 59. The new time holds even
  // with a fixed epoch.
  link.write(kWriteDateTime, {0x24, 0x00, 0x00, 0x00, 0x10, 0x75, 0x99});
  EXPECT_EQ(rtc_now_seconds(*rtc), civil(2024, 1, 1, 10, 59, 59));
  link.write(kWriteDateTime, {0x99, 0x13, 0x32, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(rtc_now_seconds(*rtc), civil(2099, 12, 31, 0, 0, 0));
  // 12-hour mode: bit 7 marks the afternoon.
  link.write(kWriteStatus, {0x00});
  link.write(kWriteTime, {0x81, 0x05, 0x00});
  EXPECT_EQ(rtc_now_seconds(*rtc), civil(2099, 12, 31, 13, 5, 0));
}

TEST_F(Rtc, DroppingSelectAbandonsACommand) {
  test_support::ScopedEnv epoch("VANTREL_RTC_EPOCH", "0");
  auto rtc = make_clock();
  RtcLink link(*rtc);
  link.begin();
  // Half a command. If these four bits survived the drop of select, the next command would be
  // misaligned.
  for (int i = 0; i < 4; ++i) link.send_bit(1);
  link.end();
  EXPECT_EQ(rtc->phase, 0u);
  EXPECT_EQ(link.read(kReadDateTime, 7)[0], 0x70);
  // Clock edges past the last data byte change nothing.
  link.begin();
  link.send_byte(kReadStatus, true);
  gpio_write(link.port, kGpioDirection, 0b0101);
  link.receive_byte(false);
  const uint8_t held = rtc->out_bit;
  // The status register has one data byte, already read, so these pulses must neither advance the
  // byte counter nor alter the output bit.
  for (int i = 0; i < 20; ++i) link.receive_bit();
  EXPECT_EQ(rtc->byte_index, 1u);
  EXPECT_EQ(rtc->out_bit, held);
  link.end();
  // Without select nothing is received at all.
  link.data(0b000);
  link.data(0b001);
  EXPECT_EQ(rtc->phase, 0u);
}

TEST_F(Rtc, CalendarConversion) {
  struct Case {
    int64_t seconds;
    int32_t year;
    uint8_t month, day, weekday, hour, minute, second;
  };
  // Weekdays count from Sunday as 0. The instant -1 needs division that rounds down, giving
  // 23:59:59 of the day before. The rows for 1900 and 2100 fall in century years without a leap
  // day, while 2000 has one.
  const Case cases[] = {
      {0, 1970, 1, 1, 4, 0, 0, 0},
      {-1, 1969, 12, 31, 3, 23, 59, 59},
      {951782400, 2000, 2, 29, 2, 0, 0, 0},
      {1709208000, 2024, 2, 29, 4, 12, 0, 0},
      {-2203891200, 1900, 3, 1, 4, 0, 0, 0},
      {4133980799, 2100, 12, 31, 5, 23, 59, 59},
      {-62135596800, 1, 1, 1, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const RtcDateTime t = rtc_civil_from_seconds(c.seconds);
    EXPECT_EQ(t.year, c.year) << c.seconds;
    EXPECT_EQ(t.month, c.month) << c.seconds;
    EXPECT_EQ(t.day, c.day) << c.seconds;
    EXPECT_EQ(t.weekday, c.weekday) << c.seconds;
    EXPECT_EQ(t.hour, c.hour) << c.seconds;
    EXPECT_EQ(t.minute, c.minute) << c.seconds;
    EXPECT_EQ(t.second, c.second) << c.seconds;
    EXPECT_EQ(rtc_seconds_from_civil(t), c.seconds);
  }
  // Days are not validated: 31 April is 1 May.
  EXPECT_EQ(civil(2023, 4, 31, 0, 0, 0), civil(2023, 5, 1, 0, 0, 0));
}

TEST_F(Rtc, EpochSetting) {
  struct Case {
    const char* text;
    bool fixed;
    int64_t seconds;
  };
  // A leading number is enough, so "-86400xyz" gives -86400. Text without a number, or a number
  // too large for 64 bits, leaves the epoch unset and its seconds at 0.
  for (const Case c : {Case{"1709208000", true, 1709208000}, Case{"-86400xyz", true, -86400},
                       Case{"", false, 0}, Case{"soon", false, 0},
                       Case{"99999999999999999999999", false, 0}}) {
    test_support::ScopedEnv epoch("VANTREL_RTC_EPOCH", c.text);
    GbaRtc rtc;
    EXPECT_EQ(bool(rtc.fixed_epoch), c.fixed) << c.text;
    EXPECT_EQ(rtc.epoch_seconds, c.seconds) << c.text;
  }
}

TEST_F(Rtc, StateContinuesFromTheSavedInstant) {
  auto rtc = make_clock();
  RtcLink link(*rtc);
  link.write(kWriteStatus, {0x40});
  link.write(kWriteDateTime, {0x24, 0x02, 0x29, 0x04, 0x12, 0x00, 0x00});
  velmora::SnapshotBytes saved;
  rtc_snapshot_write(*rtc, saved);
  ASSERT_EQ(saved.size(), kRtcSnapshotSize);
  EXPECT_TRUE(rtc_snapshot_check(saved.data(), saved.size(), nullptr));

  // The hour between saving and loading must not count: the loaded clock resumes at 12:00:00 and
  // only the ten seconds added later show.
  steady += 3600;  // loaded an hour later
  auto loaded = std::make_unique<GbaRtc>();
  auto r = velmora::snapshot_reader(saved);
  std::string error;
  ASSERT_TRUE(rtc_snapshot_read(*loaded, r, &error)) << error;
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(rtc_now_seconds(*loaded), civil(2024, 2, 29, 12, 0, 0));
  steady += 10;
  EXPECT_EQ(rtc_now_seconds(*loaded), civil(2024, 2, 29, 12, 0, 10));
  // configure was never called on this clock, so the enabled flag must have come from the saved
  // state.
  EXPECT_TRUE(loaded->enabled());
  EXPECT_EQ(loaded->status, 0x40);
}

TEST_F(Rtc, StateSavedMidTransferFinishesTheTransfer) {
  test_support::ScopedEnv epoch("VANTREL_RTC_EPOCH", "1709208000");
  auto rtc = make_clock();
  RtcLink link(*rtc);
  link.begin();
  link.send_byte(kReadDateTime, true);
  gpio_write(link.port, kGpioDirection, 0b0101);
  const uint8_t year = link.receive_byte(false);
  // Two of the month's eight bits are read before saving. For 0x02 they are 0 and 1, and the
  // loaded clock supplies the remaining six.
  uint8_t month = uint8_t(link.receive_bit());
  month = uint8_t(month | link.receive_bit() << 1);
  velmora::SnapshotBytes saved;
  rtc_snapshot_write(*rtc, saved);

  auto loaded = std::make_unique<GbaRtc>();
  auto r = velmora::snapshot_reader(saved);
  ASSERT_TRUE(rtc_snapshot_read(*loaded, r));
  // begin() is not called on the new link, because it drops select and would abandon the restored
  // transfer.
  RtcLink resumed(*loaded);
  gpio_write(resumed.port, kGpioDirection, 0b0101);
  for (int i = 2; i < 8; ++i) month = uint8_t(month | resumed.receive_bit() << i);
  EXPECT_EQ(year, 0x24);
  EXPECT_EQ(month, 0x02);
  EXPECT_EQ(resumed.receive_byte(false), 0x29);
}

TEST_F(Rtc, BadStateIsRefusedWithoutChange) {
  test_support::ScopedEnv epoch("VANTREL_RTC_EPOCH", "0");
  auto source = make_clock();
  velmora::SnapshotBytes good;
  rtc_snapshot_write(*source, good);
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  };
  const Case cases[] = {
      {"phase", 4, 4},         {"bit counter", 6, 8},       {"byte counter", 7, 8},
      {"data length", 15, 5},  {"register number", 30, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    velmora::SnapshotBytes bad = good;
    if (c.at == 7) bad[15] = 7;  // a legal length with a byte counter beyond it
    bad[c.at] = c.value;
    std::string error;
    EXPECT_FALSE(rtc_snapshot_check(bad.data(), bad.size(), &error));
    EXPECT_NE(error.find(c.what), std::string::npos) << error;

    auto target = make_clock();
    // Makes the target differ from the source, so a partly applied state would show when the two
    // snapshots are compared.
    target->status = 0x40;
    velmora::SnapshotBytes before;
    rtc_snapshot_write(*target, before);
    auto r = velmora::snapshot_reader(bad);
    EXPECT_FALSE(rtc_snapshot_read(*target, r, &error));
    EXPECT_FALSE(r.ok);
    velmora::SnapshotBytes after;
    rtc_snapshot_write(*target, after);
    EXPECT_EQ(after, before);
  }
  velmora::SnapshotBytes shorter(good.begin(), good.end() - 1);
  std::string error;
  EXPECT_FALSE(rtc_snapshot_check(shorter.data(), shorter.size(), &error));
  auto target = make_clock();
  auto r = velmora::snapshot_reader(shorter);
  EXPECT_FALSE(rtc_snapshot_read(*target, r, &error));
  // A wrong size is detected before reading starts, so the reader still has every byte.
  EXPECT_EQ(velmora::snapshot_remaining(r), shorter.size());  // nothing consumed
}

}  // namespace
}  // namespace gba
