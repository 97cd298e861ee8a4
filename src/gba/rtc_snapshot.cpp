// The clock's part of the bus payload, visited field by field in one function for writing,
// checking and reading. The saved instant, not the saved offset, is kept, so a loaded state
// continues from the moment it was saved.
#include "gba/rtc.h"

namespace gba {

namespace {

using velmora::SnapshotMode;
using velmora::SnapshotPass;
using velmora::snapshot_field;
using velmora::snapshot_field_as;
using velmora::snapshot_flag;
using velmora::snapshot_require;

}  // namespace

// The order and widths here are the stored format and must add up to kRtcSnapshotSize. The phase
// takes one byte, and the time is stored as one instant. fixed_epoch, epoch_seconds and trace are
// not stored, so a load keeps the current settings.
void rtc_snapshot_fields(SnapshotPass& p, GbaRtc& rtc) {
  snapshot_flag(p, rtc.enabled_flag);
  snapshot_flag(p, rtc.prev_sck);
  snapshot_flag(p, rtc.prev_cs);
  snapshot_flag(p, rtc.out_bit);
  snapshot_require(p, snapshot_field_as<uint8_t>(p, rtc.phase) <= 3, "transfer phase out of range");
  snapshot_field(p, rtc.command);
  snapshot_require(p, snapshot_field(p, rtc.bit_index) <= 7, "bit counter out of range");
  const uint64_t byte_index = snapshot_field(p, rtc.byte_index);
  const uint64_t length = snapshot_field(p, rtc.data_length);
  velmora::snapshot_block(p, rtc.data, sizeof rtc.data);
  snapshot_require(p, snapshot_field(p, rtc.reg) <= 7, "register number out of range");
  snapshot_flag(p, rtc.msb_command);
  snapshot_field(p, rtc.status);
  // Only a write pass asks the clock; in the other passes the 0 is replaced by the payload's
  // value.
  int64_t now = velmora::snapshot_writing(p) ? rtc_now_seconds(rtc) : 0;
  now = int64_t(snapshot_field_as<uint64_t>(p, now));
  snapshot_flag(p, rtc.started);
  snapshot_require(p, length == 0 || length == 1 || length == 3 || length == 7,
                   "data length out of range");
  // Together with the length check this keeps byte_index at 7 or below, within reach of the data
  // array's bounds tests.
  snapshot_require(p, byte_index <= length, "byte counter out of range");
  // The saved instant already contains the correction, so the offset must become 0 or it would
  // count twice. A running clock saved at 5000 shows 5010 ten seconds after loading, or stays at
  // 5000 with a fixed epoch.
  if (velmora::snapshot_storing(p)) {
    rtc.base_seconds = now;
    rtc.offset_seconds = 0;
    rtc.steady_start = steady_seconds();
  }
}

namespace {

// Returns false so that callers can report and leave in one statement.
bool fail(std::string* error, const std::string& what) {
  if (error) *error = "clock state rejected: " + what;
  return false;
}

// Runs on a separate target, so no live clock changes. It takes no size: the caller must ensure
// kRtcSnapshotSize readable bytes.
bool check_pass(const uint8_t* data, std::string* error) {
  SnapshotPass p = velmora::snapshot_read_pass(data, kRtcSnapshotSize, SnapshotMode::kCheck);
  rtc_snapshot_fields(p, velmora::snapshot_check_target<GbaRtc>());
  return velmora::snapshot_pass_ok(p) || fail(error, velmora::snapshot_fault(p, "wrong size"));
}

}  // namespace

void rtc_snapshot_write(const GbaRtc& rtc, velmora::SnapshotBytes& out) {
  SnapshotPass p = velmora::snapshot_write_pass(out);
  rtc_snapshot_fields(p, const_cast<GbaRtc&>(rtc));  // a write pass never stores
}

bool rtc_snapshot_check(const uint8_t* data, size_t size, std::string* error) {
  if (data == nullptr || size != kRtcSnapshotSize) return fail(error, "wrong size");
  return check_pass(data, error);
}

// Goes over the same bytes twice, because a read pass stores as it goes and a fault halfway would
// leave the clock half restored. Unlike rtc_snapshot_check it accepts more bytes than it needs,
// since other parts may follow.
bool rtc_snapshot_read(GbaRtc& rtc, velmora::SnapshotReader& r, std::string* error) {
  if (velmora::snapshot_remaining(r) < kRtcSnapshotSize) {
    r.ok = false;
    return fail(error, "payload too short");
  }
  if (!check_pass(r.cur, error)) {
    r.ok = false;
    return false;
  }
  SnapshotPass p = velmora::snapshot_read_pass(r.cur, kRtcSnapshotSize, SnapshotMode::kRead);
  rtc_snapshot_fields(p, rtc);
  // The reader moves on only after success; a rejected part leaves its position unchanged.
  r.cur += kRtcSnapshotSize;
  return true;
}

}  // namespace gba
