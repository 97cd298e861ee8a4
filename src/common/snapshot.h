// Byte helpers shared by every save-state payload: values appended little-endian to a byte
// vector, and a bounded reader that never reads outside its payload. A read past the end
// yields zeros and clears `ok` instead of failing; the caller decides what that means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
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

// ---- One pass over a component's fields ----
// Each component has one function that visits its fields in payload order, and writing,
// checking and reading all run through it, so a field can never be written and not read, or
// read in another order. A field call hands back the value it wrote or read, so the visit
// function states each range rule once, beside the field.
//   kWrite: the value is appended to `out`; the component is not changed.
//   kCheck: the value is read and judged, never stored: the component is not changed.
//   kRead:  the value is read and stored. Run only over a payload a check pass accepted.
// Values the component keeps in another form (an atomic, a derived field) go through a local
// that the visit function loads before the call and stores after it when `snapshot_storing`;
// in a check pass only the value the call hands back holds what was read.
enum class SnapshotMode : uint8_t { kWrite, kCheck, kRead };

struct SnapshotPass {
  SnapshotMode mode = SnapshotMode::kWrite;
  SnapshotBytes* out = nullptr;  // kWrite
  SnapshotReader in;             // kCheck and kRead
  std::string problem;           // the first rule a read value broke
};

inline SnapshotPass snapshot_write_pass(SnapshotBytes& out) {
  SnapshotPass p;
  p.mode = SnapshotMode::kWrite;
  p.out = &out;
  return p;
}
inline SnapshotPass snapshot_read_pass(const uint8_t* data, size_t size, SnapshotMode mode) {
  SnapshotPass p;
  p.mode = mode;
  p.in = snapshot_reader(data, size);
  return p;
}

inline bool snapshot_writing(const SnapshotPass& p) { return p.mode == SnapshotMode::kWrite; }
inline bool snapshot_storing(const SnapshotPass& p) { return p.mode == SnapshotMode::kRead; }
// The payload ended before a field: every value read after that is zero.
inline bool snapshot_truncated(const SnapshotPass& p) { return !snapshot_writing(p) && !p.in.ok; }
// Nothing went wrong so far: no rule broken and no field past the end.
inline bool snapshot_pass_ok(const SnapshotPass& p) {
  return p.problem.empty() && !snapshot_truncated(p);
}

// Notes the first broken rule. Rules are judged only on values read, and not once the
// payload ran short (a zero read past the end is truncation, reported as such).
inline bool snapshot_require(SnapshotPass& p, bool holds, const char* why) {
  if (!holds && !snapshot_writing(p) && p.in.ok && p.problem.empty()) p.problem = why;
  return holds;
}
inline bool snapshot_require(SnapshotPass& p, bool holds, const std::string& why) {
  return snapshot_require(p, holds, why.c_str());
}

// An unsigned integer field of `Wire` bytes (1, 2, 4 or 8) whatever the width of `field`:
// written truncated to the wire, read back converted to the field's type.
template <class Wire, class T>
T snapshot_field_as(SnapshotPass& p, T& field) {
  static_assert(std::is_unsigned_v<Wire> && (std::is_integral_v<T> || std::is_enum_v<T>));
  if (snapshot_writing(p)) {
    const Wire v = Wire(field);
    for (size_t i = 0; i < sizeof(Wire); ++i) p.out->push_back(uint8_t(uint64_t(v) >> (8 * i)));
    return field;
  }
  uint64_t v = 0;
  for (size_t i = 0; i < sizeof(Wire); ++i) v |= uint64_t(snapshot_get_u8(p.in)) << (8 * i);
  const T value = T(Wire(v));
  if (snapshot_storing(p)) field = value;
  return value;
}

// An integer field stored at its own width.
template <class T>
T snapshot_field(SnapshotPass& p, T& field) {
  using Integer = typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>,
                                              std::type_identity<T>>::type;
  return snapshot_field_as<std::make_unsigned_t<Integer>>(p, field);
}

// Every element of an array of integers, each at its own width.
template <class T, size_t N>
void snapshot_fields(SnapshotPass& p, T (&fields)[N]) {
  for (T& f : fields) snapshot_field(p, f);
}

// A flag stored as one byte: any non-zero byte reads as 1.
template <class T>
T snapshot_flag(SnapshotPass& p, T& field) {
  uint8_t byte = field ? 1 : 0;
  const T value = T(snapshot_field(p, byte) ? 1 : 0);
  if (snapshot_storing(p)) field = value;
  return value;
}

// What a check pass visits: it is never stored into, so one default object serves every check.
template <class T>
T& snapshot_check_target() {
  static T* const shape = new T();
  return *shape;
}

// The first fault of a pass that read a payload: a broken rule, else "truncated".
inline std::string snapshot_fault(const SnapshotPass& p, const char* truncated) {
  return p.problem.empty() ? std::string(truncated) : p.problem;
}

// `n` zero bytes on write, skipped on read.
void snapshot_pad(SnapshotPass& p, size_t n);
// `n` raw bytes (memory images, pictures).
void snapshot_block(SnapshotPass& p, void* data, size_t n);
// A u32 length followed by that many bytes. A length over `limit`, or over what the payload
// still holds, breaks the rule `why` and reads nothing, so a corrupt count never allocates.
// Hands back the bytes written or read (empty after a fault).
std::span<const uint8_t> snapshot_byte_vector(SnapshotPass& p, std::vector<uint8_t>& v,
                                              uint64_t limit, const char* why);

}  // namespace velmora
