// Serial real-time clock on the cartridge port (pin 0 clock, pin 1 data, pin 2 select). It
// shows the host's local civil time plus the correction the game wrote, or a fixed instant
// given by VANTREL_RTC_EPOCH.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "common/snapshot.h"
#include "gba/gpio_port.h"

namespace gba {

constexpr size_t kRtcSnapshotSize = 42;

struct RtcDateTime {
  int32_t year = 1970;
  uint8_t month = 1;    // 1-12
  uint8_t day = 1;
  uint8_t weekday = 4;  // 0 = Sunday
  uint8_t hour = 0;     // 0-23
  uint8_t minute = 0;
  uint8_t second = 0;
};

struct GbaRtc : GpioDevice {
  GbaRtc();
  ~GbaRtc() override;

  uint8_t enabled_flag = 0;  // the image holds the clock library's identification text
  uint8_t prev_sck = 0;
  uint8_t prev_cs = 0;
  uint8_t out_bit = 0;
  uint32_t phase = 0;  // 0 idle, 1 command, 2 sending data, 3 receiving data
  uint8_t command = 0;
  uint8_t bit_index = 0;
  uint64_t byte_index = 0;
  uint64_t data_length = 0;  // 0, 1, 3 or 7
  uint8_t data[7] = {};
  uint8_t reg = 0;
  uint8_t msb_command = 0;  // command came most significant bit first; data then goes LSB first
  uint8_t status = 0;       // bit 6: 24-hour mode
  int64_t offset_seconds = 0;
  uint8_t started = 0;
  int64_t base_seconds = 0;
  int64_t steady_start = 0;
  uint8_t fixed_epoch = 0;
  int64_t epoch_seconds = 0;
  uint8_t trace = 0;

  void configure(const uint8_t* image, size_t size);

  bool enabled() const override;
  void write_pins(uint8_t pins) override;
  int read_pin(uint8_t pin) const override;
};

// Time.
int64_t rtc_now_seconds(const GbaRtc& rtc);
void rtc_set_clock(GbaRtc& rtc, const RtcDateTime& when);
int64_t rtc_seconds_from_civil(const RtcDateTime& when);
RtcDateTime rtc_civil_from_seconds(int64_t seconds);
// Whole seconds of the host's monotonic clock.
int64_t steady_seconds();
// Replaces the monotonic clock (tests); an empty function restores the host's.
void rtc_set_steady_clock(std::function<int64_t()> source);

// Protocol steps (exposed for the port tests).
void rtc_decode_command(GbaRtc& rtc);
void rtc_apply_write(GbaRtc& rtc);
void rtc_fill_datetime(const GbaRtc& rtc, uint8_t out[7]);
uint8_t rtc_decode_hour(const GbaRtc& rtc, uint8_t byte);
uint8_t rtc_encode_hour(const GbaRtc& rtc, uint8_t hour);

// The clock's 42-byte part of the bus payload.
// Every field of the clock's part in payload order, for a pass in any direction.
void rtc_snapshot_fields(velmora::SnapshotPass& p, GbaRtc& rtc);
void rtc_snapshot_write(const GbaRtc& rtc, velmora::SnapshotBytes& out);
// Checks a stored part without touching any clock: exact size and field ranges.
bool rtc_snapshot_check(const uint8_t* data, size_t size, std::string* error);
// Validates, then restores and rebases the clock on the saved instant. A bad or short part
// returns false with a reason, clears the reader's ok flag and changes nothing.
bool rtc_snapshot_read(GbaRtc& rtc, velmora::SnapshotReader& r, std::string* error = nullptr);

}  // namespace gba
