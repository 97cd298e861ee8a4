/*
 * Appends integers low byte first to a byte vector and reads them back through a bounded cursor,
 * with pass helpers for padding, raw blocks and counted bytes built on top. Wider integers are
 * composed from the one-byte calls, so their end check sits in snapshot_get_u8. The code here
 * clears the reader's ok flag but never sets it again, so a caller can run a series of reads and
 * test it once afterwards.
 */
#include "common/snapshot.h"

#include <cstring>

#include "common/invariant.h"

namespace velmora {

void snapshot_put_u8(SnapshotBytes& out, uint8_t v) { out.push_back(v); }

void snapshot_put_u16(SnapshotBytes& out, uint16_t v) {
  snapshot_put_u8(out, uint8_t(v));
  snapshot_put_u8(out, uint8_t(v >> 8));
}

void snapshot_put_u32(SnapshotBytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) snapshot_put_u8(out, uint8_t(v >> (8 * i)));
}

void snapshot_put_u64(SnapshotBytes& out, uint64_t v) {
  snapshot_put_u32(out, uint32_t(v));
  snapshot_put_u32(out, uint32_t(v >> 32));
}

void snapshot_put_bytes(SnapshotBytes& out, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + n);
}

uint8_t snapshot_get_u8(SnapshotReader& r) {
  VELMORA_INVARIANT(r.cur <= r.end);  // a reader never steps past its section
  if (r.cur >= r.end) {
    r.ok = false;
    return 0;
  }
  return *r.cur++;
}

uint16_t snapshot_get_u16(SnapshotReader& r) {
  // Read in its own statement because the operands of | have no fixed evaluation order; bytes 34
  // 12 give 0x1234.
  const uint16_t lo = snapshot_get_u8(r);
  return uint16_t(lo | (snapshot_get_u8(r) << 8));
}

uint32_t snapshot_get_u32(SnapshotReader& r) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(snapshot_get_u8(r)) << (8 * i);
  return v;
}

uint64_t snapshot_get_u64(SnapshotReader& r) {
  const uint64_t lo = snapshot_get_u32(r);
  return lo | (uint64_t(snapshot_get_u32(r)) << 32);
}

void snapshot_get_bytes(SnapshotReader& r, void* dst, size_t n) {
  VELMORA_INVARIANT(r.cur <= r.end);
  if (snapshot_remaining(r) < n) {
    if (n) std::memset(dst, 0, n);
    r.ok = false;
    return;
  }
  // An empty payload may have a null cursor, and memcpy must not get a null pointer even for zero
  // bytes.
  if (n) std::memcpy(dst, r.cur, n);
  r.cur += n;
}

void snapshot_pad(SnapshotPass& p, size_t n) {
  if (snapshot_writing(p)) {
    p.out->insert(p.out->end(), n, 0);
    return;
  }
  for (size_t i = 0; i < n; ++i) snapshot_get_u8(p.in);
}

void snapshot_block(SnapshotPass& p, void* data, size_t n) {
  if (snapshot_writing(p)) {
    snapshot_put_bytes(*p.out, data, n);
    return;
  }
  if (snapshot_storing(p)) {
    snapshot_get_bytes(p.in, data, n);
  } else if (snapshot_remaining(p.in) < n) {
    p.in.ok = false;
  } else {
    // A check pass leaves data alone but still moves on, so later fields are read from the right
    // place.
    p.in.cur += n;
  }
}

std::span<const uint8_t> snapshot_byte_vector(SnapshotPass& p, std::vector<uint8_t>& v,
                                              uint64_t limit, const char* why) {
  uint32_t length = uint32_t(v.size());
  // In a check pass length keeps v's old size, so the code below must use n.
  const uint32_t n = snapshot_field(p, length);
  if (snapshot_writing(p)) {
    snapshot_put_bytes(*p.out, v.data(), v.size());
    return {v.data(), v.size()};
  }
  // A length that was cut short is truncation, so it leaves before the rule can be judged on it.
  if (!p.in.ok) return {};
  if (!snapshot_require(p, n <= limit && n <= snapshot_remaining(p.in), why)) {
    p.in.cur = p.in.end;  // nothing after a broken length can be read in step
    return {};
  }
  const std::span<const uint8_t> bytes(p.in.cur, n);
  if (snapshot_storing(p)) v.assign(bytes.begin(), bytes.end());
  p.in.cur += n;
  return bytes;
}

}  // namespace velmora
