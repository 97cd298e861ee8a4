// The clock's part of the bus payload. The saved instant, not the saved offset, is kept, so
// a loaded state continues from the moment it was saved.
#include <cstring>

#include "gba/rtc.h"

namespace gba {

namespace {

struct RtcPart {
  uint8_t enabled, prev_sck, prev_cs, out_bit, phase, command, bit_index;
  uint64_t byte_index, data_length;
  uint8_t data[7];
  uint8_t reg, msb_command, status;
  int64_t now;
  uint8_t started;
};

uint64_t get_u64_le(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

RtcPart decode(const uint8_t* p) {
  RtcPart s{};
  s.enabled = p[0] ? 1 : 0;
  s.prev_sck = p[1] ? 1 : 0;
  s.prev_cs = p[2] ? 1 : 0;
  s.out_bit = p[3] ? 1 : 0;
  s.phase = p[4];
  s.command = p[5];
  s.bit_index = p[6];
  s.byte_index = get_u64_le(p + 7);
  s.data_length = get_u64_le(p + 15);
  std::memcpy(s.data, p + 23, 7);
  s.reg = p[30];
  s.msb_command = p[31] ? 1 : 0;
  s.status = p[32];
  s.now = int64_t(get_u64_le(p + 33));
  s.started = p[41] ? 1 : 0;
  return s;
}

bool fail(std::string* error, const char* what) {
  if (error) *error = std::string("clock state rejected: ") + what;
  return false;
}

bool check(const RtcPart& s, std::string* error) {
  if (s.phase > 3) return fail(error, "transfer phase out of range");
  if (s.bit_index > 7) return fail(error, "bit counter out of range");
  if (s.reg > 7) return fail(error, "register number out of range");
  if (s.data_length != 0 && s.data_length != 1 && s.data_length != 3 && s.data_length != 7)
    return fail(error, "data length out of range");
  if (s.byte_index > s.data_length) return fail(error, "byte counter out of range");
  return true;
}

}  // namespace

void rtc_snapshot_write(const GbaRtc& rtc, velmora::SnapshotBytes& out) {
  using namespace velmora;
  snapshot_put_u8(out, rtc.enabled_flag);
  snapshot_put_u8(out, rtc.prev_sck);
  snapshot_put_u8(out, rtc.prev_cs);
  snapshot_put_u8(out, rtc.out_bit);
  snapshot_put_u8(out, uint8_t(rtc.phase));
  snapshot_put_u8(out, rtc.command);
  snapshot_put_u8(out, rtc.bit_index);
  snapshot_put_u64(out, rtc.byte_index);
  snapshot_put_u64(out, rtc.data_length);
  snapshot_put_bytes(out, rtc.data, sizeof rtc.data);
  snapshot_put_u8(out, rtc.reg);
  snapshot_put_u8(out, rtc.msb_command);
  snapshot_put_u8(out, rtc.status);
  snapshot_put_u64(out, uint64_t(rtc_now_seconds(rtc)));
  snapshot_put_u8(out, rtc.started);
}

bool rtc_snapshot_check(const uint8_t* data, size_t size, std::string* error) {
  if (data == nullptr || size != kRtcSnapshotSize) return fail(error, "wrong size");
  return check(decode(data), error);
}

bool rtc_snapshot_read(GbaRtc& rtc, velmora::SnapshotReader& r, std::string* error) {
  if (velmora::snapshot_remaining(r) < kRtcSnapshotSize) {
    r.ok = false;
    return fail(error, "payload too short");
  }
  const RtcPart s = decode(r.cur);
  if (!check(s, error)) {
    r.ok = false;
    return false;
  }
  r.cur += kRtcSnapshotSize;
  rtc.enabled_flag = s.enabled;
  rtc.prev_sck = s.prev_sck;
  rtc.prev_cs = s.prev_cs;
  rtc.out_bit = s.out_bit;
  rtc.phase = s.phase;
  rtc.command = s.command;
  rtc.bit_index = s.bit_index;
  rtc.byte_index = s.byte_index;
  rtc.data_length = s.data_length;
  std::memcpy(rtc.data, s.data, sizeof rtc.data);
  rtc.reg = s.reg;
  rtc.msb_command = s.msb_command;
  rtc.status = s.status;
  rtc.started = s.started;
  rtc.base_seconds = s.now;
  rtc.offset_seconds = 0;
  rtc.steady_start = steady_seconds();
  return true;
}

}  // namespace gba
