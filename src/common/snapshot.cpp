#include "common/snapshot.h"

#include <cstring>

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
  if (r.cur >= r.end) {
    r.ok = false;
    return 0;
  }
  return *r.cur++;
}

uint16_t snapshot_get_u16(SnapshotReader& r) {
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
  if (snapshot_remaining(r) < n) {
    if (n) std::memset(dst, 0, n);
    r.ok = false;
    return;
  }
  if (n) std::memcpy(dst, r.cur, n);
  r.cur += n;
}

}  // namespace velmora
