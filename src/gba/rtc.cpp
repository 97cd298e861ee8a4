/*
 * Emulates a serial real-time clock that a game drives bit by bit through three pins. write_pins
 * collects a command on rising clock edges, rtc_decode_command picks the register and prepares the
 * reply, and then data bits go out through read_pin or come in until rtc_apply_write takes them.
 * The time shown is a base instant plus the monotonic seconds since the start plus the game's own
 * correction; with a fixed epoch the elapsed part is left out. configure looks for the clock
 * library's text in the image and sets that base once.
 */
#include "gba/rtc.h"

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/env.h"
#include "platform/local_time.h"

namespace gba {

namespace {

constexpr uint8_t kStatus24Hour = 0x40;
// Data bytes that follow a command, by register: 1 is the status, 2 the date and time, 3 the time
// alone. Registers with length 0 transfer nothing.
constexpr uint64_t kRegisterLength[8] = {0, 1, 7, 3, 0, 0, 0, 0};

std::function<int64_t()>& steady_source() {
  static std::function<int64_t()> source;
  return source;
}

// Clock arithmetic wraps instead of overflowing: a save state may carry any value.
int64_t add_wrapping(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
int64_t sub_wrapping(int64_t a, int64_t b) { return int64_t(uint64_t(a) - uint64_t(b)); }

// Local civil time is converted as if it were UTC, so the count already includes the host's zone
// and converts back to the same wall time.
int64_t host_local_seconds() {
  const platform::LocalTime t = platform::local_time_now();
  RtcDateTime when;
  when.year = t.year;
  when.month = uint8_t(t.month);
  when.day = uint8_t(t.day);
  when.weekday = uint8_t(t.weekday);
  when.hour = uint8_t(t.hour);
  when.minute = uint8_t(t.minute);
  when.second = uint8_t(t.second);
  return rtc_seconds_from_civil(when);
}

// The clock before the game's correction.
int64_t clock_without_offset(const GbaRtc& rtc) {
  // base_seconds rather than epoch_seconds, because loading a state moves the base to the saved
  // instant.
  if (rtc.started && rtc.fixed_epoch) return rtc.base_seconds;
  if (rtc.started) return add_wrapping(rtc.base_seconds, sub_wrapping(steady_seconds(), rtc.steady_start));
  return rtc.fixed_epoch ? rtc.epoch_seconds : host_local_seconds();
}

// Keeps the two low decimal digits: 59 becomes 0x59.
uint8_t to_bcd(uint32_t value) { return uint8_t(((value / 10) % 10) << 4 | (value % 10)); }
// Digits above 9 are not rejected, 0x1F gives 25, so callers limit the result where a range
// matters.
uint32_t from_bcd(uint8_t byte) { return (byte & 0xF) + 10u * (byte >> 4); }

uint8_t reverse_bits(uint8_t v) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = uint8_t(r | (((v >> i) & 1) << (7 - i)));
  return r;
}

// Bit position of the current data bit inside its byte.
uint8_t data_bit_position(const GbaRtc& rtc) {
  return rtc.msb_command ? rtc.bit_index : uint8_t(7 - rtc.bit_index);
}

// Searches at every byte offset, not just aligned ones.
bool contains_clock_id(const uint8_t* image, size_t size) {
  static constexpr std::string_view kId = "SIIRTC_V";
  const std::string_view text(reinterpret_cast<const char*>(image), size);
  return text.find(kId) != std::string_view::npos;
}

}  // namespace

int64_t steady_seconds() {
  if (const auto& source = steady_source()) return source();
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A started clock holds a steady_start taken from the previous source, so swapping sources while
// it runs makes the time jump by the difference between them.
void rtc_set_steady_clock(std::function<int64_t()> source) { steady_source() = std::move(source); }

int64_t rtc_seconds_from_civil(const RtcDateTime& when) {
  // Days from 1970-01-01 in the proleptic Gregorian calendar (March-based year).
  const int64_t m = when.month;
  // With years starting in March the leap day comes last, so January and February count towards
  // the year before.
  const int64_t y = int64_t(when.year) - (m <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t mp = (m + 9) % 12;
  // Days before the month, counted from March: 0, 31, 61 and so on. A day past the month's end
  // rolls over, so 31 February 2023 lands on 3 March.
  const int64_t doy = (153 * mp + 2) / 5 + int64_t(when.day) - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years or 146097 days; 719468 is the distance from 0000-03-01 to 1970-01-01,
  // which makes that date day 0.
  const int64_t days = era * 146097 + doe - 719468;
  return days * 86400 + int64_t(when.hour) * 3600 + int64_t(when.minute) * 60 + when.second;
}

RtcDateTime rtc_civil_from_seconds(int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t rem = seconds % 86400;
  // Division truncates towards zero, so times before 1970 need a floor: -1 becomes day -1 at
  // 23:59:59.
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  RtcDateTime out;
  out.hour = uint8_t(rem / 3600);
  out.minute = uint8_t(rem / 60 % 60);
  out.second = uint8_t(rem % 60);
  // Day 0 was a Thursday, weekday 4.
  const int64_t wd = (days + 4) % 7;
  out.weekday = uint8_t(wd < 0 ? wd + 7 : wd);
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The corrections take out leap days before dividing by 365; without them the last day of an
  // era, 146096, would give year 400 instead of 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  out.year = int32_t(yoe + era * 400 + (m <= 2 ? 1 : 0));
  out.month = uint8_t(m);
  out.day = uint8_t(d);
  return out;
}

GbaRtc::GbaRtc() {
  if (const auto epoch = common::env_get("VANTREL_RTC_EPOCH")) {
    const char* text = epoch->c_str();
    // strtoll leaves errno alone on success, so an old value would look like an overflow.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end != text && errno == 0) {
      fixed_epoch = 1;
      epoch_seconds = value;
    } else if (end != text) {
      std::fprintf(stderr, "rtc: VANTREL_RTC_EPOCH out of range, using host time: %s\n", text);
    }
  }
  trace = common::env_is_set("VANTREL_TRACE_RTC") ? 1 : 0;
}

GbaRtc::~GbaRtc() = default;

// The flag is cleared first, so each early return leaves the clock off.
void GbaRtc::configure(const uint8_t* image, size_t size) {
  enabled_flag = 0;
  if (common::env_is_set("VANTREL_RTC_OFF") || image == nullptr || size < 8) return;
  if (!contains_clock_id(image, size)) return;
  enabled_flag = 1;
  // A clock that already runs keeps its base and the game's correction when configured again.
  if (started) return;
  base_seconds = fixed_epoch ? epoch_seconds : host_local_seconds();
  steady_start = steady_seconds();
  status = uint8_t(status & ~0x80);
  offset_seconds = 0;
  started = 1;
}

bool GbaRtc::enabled() const { return enabled_flag != 0; }

int GbaRtc::read_pin(uint8_t pin) const { return pin == 1 ? int(out_bit & 1) : -1; }

// Select going high starts a new command, and the same call still tests for a clock edge. Select
// going low ends the transfer, so a partly received write is never applied.
void GbaRtc::write_pins(uint8_t pins) {
  const uint8_t sck = pins & 1, sio = (pins >> 1) & 1, cs = (pins >> 2) & 1;
  if (!prev_cs) {
    if (!cs) {
      prev_sck = sck;
      prev_cs = cs;
      return;
    }
    phase = 1;
    command = 0;
    bit_index = 0;
  } else if (!cs) {
    phase = 0;  // a transfer in progress is abandoned
    prev_sck = sck;
    prev_cs = cs;
    return;
  }
  if (sck && !prev_sck) {
    switch (phase) {
      case 1:
        // Bits are shifted in as if the highest came first; rtc_decode_command turns the byte
        // round if needed.
        command = uint8_t((command << 1) | sio);
        if (++bit_index >= 8) rtc_decode_command(*this);
        break;
      case 2:
        // Once all bytes are sent, further clocks leave out_bit at its last value.
        if (byte_index < data_length && byte_index < sizeof data) {
          out_bit = (data[byte_index] >> data_bit_position(*this)) & 1;
          if (++bit_index >= 8) {
            bit_index = 0;
            ++byte_index;
          }
        }
        break;
      case 3:
        if (byte_index < data_length && byte_index < sizeof data) {
          const uint8_t mask = uint8_t(1u << data_bit_position(*this));
          data[byte_index] = sio ? uint8_t(data[byte_index] | mask) : uint8_t(data[byte_index] & ~mask);
          if (++bit_index >= 8) {
            bit_index = 0;
            // Reached once per write: afterwards byte_index equals data_length and further bits
            // are ignored until the next command.
            if (++byte_index == data_length) rtc_apply_write(*this);
          }
        }
        break;
      default:
        break;
    }
  }
  prev_sck = sck;
  prev_cs = cs;
}

void rtc_decode_command(GbaRtc& rtc) {
  // A 6 in the high four bits marks a command sent highest bit first. Sent the other way, 0x63
  // arrives as 0xC6 and is reversed; both select register 1 for reading.
  if ((rtc.command >> 4) == 6) {
    rtc.msb_command = 1;
  } else {
    rtc.command = reverse_bits(rtc.command);
    rtc.msb_command = 0;
  }
  rtc.reg = (rtc.command >> 1) & 7;
  const bool read = (rtc.command & 1) != 0;
  rtc.byte_index = 0;
  rtc.bit_index = 0;
  std::memset(rtc.data, 0, sizeof rtc.data);
  rtc.data_length = kRegisterLength[rtc.reg];
  // Register 0 has no data bytes, so its reset must happen here, for reads and writes alike.
  if (rtc.reg == 0) {
    rtc.status = 0;
    rtc.offset_seconds = 0;
  }
  if (read) {
    if (rtc.reg == 1) {
      rtc.data[0] = rtc.status;
    } else if (rtc.reg == 2) {
      // The time is captured once per command, so the seconds cannot roll over between the bytes
      // of one reply.
      rtc_fill_datetime(rtc, rtc.data);
    } else if (rtc.reg == 3) {
      uint8_t full[7];
      rtc_fill_datetime(rtc, full);
      std::memcpy(rtc.data, full + 4, 3);
    }
    rtc.phase = 2;
  } else {
    rtc.phase = 3;
  }
  if (rtc.trace)
    std::fprintf(stderr, "rtc: cmd reg=%u %s len=%zu %s\n", unsigned(rtc.reg), read ? "read" : "write",
                 size_t(rtc.data_length), rtc.msb_command ? "msb" : "lsb");
}

// In 12-hour mode bit 7 marks the afternoon: hour 0 gives 0x12, 12 gives 0x92 and 13 gives 0x81.
uint8_t rtc_encode_hour(const GbaRtc& rtc, uint8_t hour) {
  if (rtc.status & kStatus24Hour) return to_bcd(hour);
  const uint8_t h12 = hour % 12 == 0 ? 12 : hour % 12;
  return uint8_t(to_bcd(h12) | (hour >= 12 ? 0x80 : 0));
}

uint8_t rtc_decode_hour(const GbaRtc& rtc, uint8_t byte) {
  // Masking the tens digit to two bits drops the afternoon flag, so 0x92 reads as 12, then 12 % 12
  // + 12 = 12.
  const uint32_t h = (byte & 0xF) + 10u * ((byte >> 4) & 3);
  if (rtc.status & kStatus24Hour) return uint8_t(h > 23 ? 23 : h);
  return uint8_t(h % 12 + ((byte & 0x80) ? 12 : 0));
}

void rtc_fill_datetime(const GbaRtc& rtc, uint8_t out[7]) {
  const RtcDateTime now = rtc_civil_from_seconds(rtc_now_seconds(rtc));
  // The second modulo keeps years before 0 positive: -1 gives 99.
  const int32_t yy = ((now.year % 100) + 100) % 100;
  out[0] = to_bcd(uint32_t(yy));
  out[1] = to_bcd(now.month);
  out[2] = to_bcd(now.day);
  out[3] = now.weekday;
  out[4] = rtc_encode_hour(rtc, now.hour);
  out[5] = to_bcd(now.minute);
  out[6] = to_bcd(now.second);
}

void rtc_apply_write(GbaRtc& rtc) {
  // Limits instead of rejecting: month 0x00 becomes 1 and 0x13 becomes 12.
  auto capped = [](uint8_t byte, uint32_t low, uint32_t high) {
    const uint32_t v = from_bcd(byte);
    return uint8_t(v < low ? low : (v > high ? high : v));
  };
  RtcDateTime when;
  switch (rtc.reg) {
    case 1:
      rtc.status = rtc.data[0];
      return;
    case 2:
      when.year = 2000 + int32_t(from_bcd(rtc.data[0]));
      when.month = capped(rtc.data[1], 1, 12);
      when.day = capped(rtc.data[2], 1, 31);
      // The hour is read in the mode status holds now, so a mode change must be written first. The
      // weekday in data[3] is ignored, since reads derive it from the date.
      when.hour = rtc_decode_hour(rtc, rtc.data[4]);
      when.minute = capped(rtc.data[5], 0, 59);
      when.second = capped(rtc.data[6], 0, 59);
      break;
    case 3: {
      // A time-only write keeps the date the clock currently shows, including the correction.
      const RtcDateTime today = rtc_civil_from_seconds(rtc_now_seconds(rtc));
      when.year = today.year;
      when.month = today.month;
      when.day = today.day;
      when.hour = rtc_decode_hour(rtc, rtc.data[0]);
      when.minute = capped(rtc.data[1], 0, 59);
      when.second = capped(rtc.data[2], 0, 59);
      break;
    }
    default:
      return;
  }
  rtc_set_clock(rtc, when);
}

int64_t rtc_now_seconds(const GbaRtc& rtc) {
  return add_wrapping(clock_without_offset(rtc), rtc.offset_seconds);
}

void rtc_set_clock(GbaRtc& rtc, const RtcDateTime& when) {
  // Only the correction changes, never the base: with the uncorrected clock at 1000, setting 4600
  // stores 3600.
  rtc.offset_seconds = sub_wrapping(rtc_seconds_from_civil(when), clock_without_offset(rtc));
  if (rtc.trace)
    std::fprintf(stderr, "rtc: clock set to %04d-%02u-%02u %02u:%02u:%02u (offset %lld s)\n",
                 int(when.year), unsigned(when.month), unsigned(when.day), unsigned(when.hour),
                 unsigned(when.minute), unsigned(when.second), (long long)rtc.offset_seconds);
}

}  // namespace gba
