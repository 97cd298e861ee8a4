#include "gba/rom_mapper.h"

#include <algorithm>

#include "gba/code_watch.h"

namespace gba {

namespace {

constexpr uint64_t kWindowSize = 0x2000000;  // 32 MiB

void set_error(std::string* error, const char* text) {
  if (error) *error = text;
}

bool mapper_apply(RomMapper& m) {
  if ((m.window & ~0x1E00u) != 0) return false;
  if (m.length == 0 || (m.length & ~0x1E00u) != 0) return false;
  if (uint64_t(m.window) + m.length > kMapperAperture) return false;
  const uint32_t first = m.window / kMapperPageSize;
  for (uint32_t i = 0; i < m.length / kMapperPageSize; ++i) {
    m.pages[(first + i) & (kMapperPages - 1)] = m.source + kMapperPageSize * i;
  }
  code_watch_rom_pages_changed();  // code decoded from the aperture is stale now
  const uint64_t end = uint64_t(m.source) + m.length;
  m.high_water = uint32_t(std::min<uint64_t>(std::max<uint64_t>(m.high_water, end), 0xFFFFFFFFu));
  return true;
}

void write_register(RomMapper& m, uint32_t reg, uint32_t value) {
  switch (reg) {
    case 0x00:
      m.command = value;
      if ((value == 1 || value == 17) && mapper_apply(m)) ++m.apply_count;
      break;
    case 0x04:
      m.source = value & 0x3FFFFFF;
      break;
    case 0x08:
      m.window = value & 0x7FFFFF;
      break;
    case 0x0C:
      if (value != 0) m.length = value * kMapperPageSize;
      break;
    default:
      break;
  }
}

// The stored value a 16-bit write merges into: the low half is replaced.
uint32_t register_value(const RomMapper& m, uint32_t reg) {
  switch (reg) {
    case 0x00: return m.command;
    case 0x04: return m.source;
    case 0x08: return m.window;
    case 0x0C: return m.length;
    default: return 0;
  }
}

}  // namespace

void mapper_clear(RomMapper& m) { m = RomMapper{}; }

void mapper_configure(RomMapper& m, const uint8_t* image, uint64_t size) {
  m.rom_size = size;
  m.enabled = image != nullptr && size > kWindowSize && image[0xAC] == 'M';
  mapper_reset(m);
}

void mapper_reset(RomMapper& m) {
  std::fill(std::begin(m.pages), std::end(m.pages), 0u);
  code_watch_rom_pages_changed();
  m.command = 0;
  m.source = 0;
  m.window = 0;
  m.length = 4096;
  m.apply_count = 0;
  m.high_water = 0;
  if (!m.enabled) return;
  // Start-up mapping: the lower 4 KiB shows the image start, the upper 4 KiB offsets
  // 0x200-0x11FF.
  for (uint32_t i = 0; i < 8; ++i) m.pages[i] = kMapperPageSize * i;
  m.high_water = 4096;
  m.source = 512;
  m.window = 4096;
  m.length = 4096;
  mapper_apply(m);
}

bool mapper_is_register(uint32_t address) { return (address & 0x1FFFF00) == 0x800100; }

void mapper_write16(RomMapper& m, uint32_t address, uint16_t value) {
  if (!m.enabled || !mapper_is_register(address)) return;
  const uint32_t reg = address & 0x3C;
  // The merge keeps the high half of the stored field (the byte count for the length).
  const uint32_t stored = register_value(m, reg);
  write_register(m, reg, (stored & 0xFFFF0000u) | value);
}

void mapper_write32(RomMapper& m, uint32_t address, uint32_t value) {
  if (!m.enabled || !mapper_is_register(address)) return;
  write_register(m, address & 0x3C, value);
}

// The mapper's part of the bus payload. The saved image size only selects: the mapper stays
// on after a load only for the image it was saved with.
void mapper_snapshot_fields(velmora::SnapshotPass& p, RomMapper& m) {
  using velmora::snapshot_field;
  using velmora::snapshot_require;
  constexpr const char* kRegister = "mapper state: register out of range";
  uint8_t enabled = m.enabled ? 1 : 0;
  enabled = snapshot_field(p, enabled);
  snapshot_require(p, enabled <= 1, "mapper state: enabled flag out of range");
  uint64_t saved_size = m.rom_size;
  saved_size = snapshot_field(p, saved_size);
  snapshot_field(p, m.command);  // any value is stored
  snapshot_require(p, snapshot_field(p, m.source) <= 0x3FFFFFF, kRegister);
  snapshot_require(p, snapshot_field(p, m.window) <= 0x7FFFFF, kRegister);
  snapshot_require(p, snapshot_field(p, m.length) % kMapperPageSize == 0, kRegister);
  snapshot_field(p, m.apply_count);
  snapshot_field(p, m.high_water);
  velmora::snapshot_fields(p, m.pages);
  if (!velmora::snapshot_storing(p)) return;
  if (enabled != 0 && saved_size == m.rom_size && m.rom_size > kWindowSize) {
    m.enabled = 1;
  } else {
    // A state made with another image must not leave stray pages behind.
    m.enabled = 0;
    mapper_reset(m);
  }
}

void mapper_snapshot_write(const RomMapper& m, velmora::SnapshotBytes& out) {
  velmora::SnapshotPass p = velmora::snapshot_write_pass(out);
  mapper_snapshot_fields(p, const_cast<RomMapper&>(m));  // a write pass never stores
}

bool mapper_snapshot_check(const uint8_t* data, size_t size, std::string* error) {
  if (size != kMapperSnapshotSize || data == nullptr) {
    set_error(error, "mapper state has the wrong size");
    return false;
  }
  velmora::SnapshotPass p = velmora::snapshot_read_pass(data, size, velmora::SnapshotMode::kCheck);
  RomMapper shape;
  mapper_snapshot_fields(p, shape);
  if (velmora::snapshot_pass_ok(p)) return true;
  if (error) *error = velmora::snapshot_fault(p, "mapper state has the wrong size");
  return false;
}

void mapper_snapshot_read(RomMapper& m, velmora::SnapshotReader& r) {
  velmora::SnapshotPass p =
      velmora::snapshot_read_pass(r.cur, velmora::snapshot_remaining(r), velmora::SnapshotMode::kRead);
  mapper_snapshot_fields(p, m);
  r.cur = p.in.cur;
  r.ok = r.ok && p.in.ok;
}

}  // namespace gba
