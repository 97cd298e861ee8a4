// Byte helpers shared by every save-state payload: values appended little-endian to a byte
// vector, and a bounded reader that never reads outside its payload. A read past the end
// yields zeros and clears `ok` instead of failing; the caller decides what that means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

using SnapshotBytes = std::vector<uint8_t>;

struct SnapshotReader {
  const uint8_t* cur = nullptr;
  const uint8_t* end = nullptr;
  bool ok = true;
};

inline SnapshotReader snapshot_reader(const uint8_t* data, size_t size) {
  return SnapshotReader{data, data + size, true};
}
inline SnapshotReader snapshot_reader(const SnapshotBytes& bytes) {
  return snapshot_reader(bytes.data(), bytes.size());
}
inline size_t snapshot_remaining(const SnapshotReader& r) { return size_t(r.end - r.cur); }

void snapshot_put_u8(SnapshotBytes& out, uint8_t v);
void snapshot_put_u16(SnapshotBytes& out, uint16_t v);
void snapshot_put_u32(SnapshotBytes& out, uint32_t v);
void snapshot_put_u64(SnapshotBytes& out, uint64_t v);
void snapshot_put_bytes(SnapshotBytes& out, const void* data, size_t n);

uint8_t snapshot_get_u8(SnapshotReader& r);
uint16_t snapshot_get_u16(SnapshotReader& r);
uint32_t snapshot_get_u32(SnapshotReader& r);
uint64_t snapshot_get_u64(SnapshotReader& r);
// Copies n bytes when n remain; otherwise zero-fills all n, clears ok and consumes nothing.
void snapshot_get_bytes(SnapshotReader& r, void* dst, size_t n);

}  // namespace velmora
