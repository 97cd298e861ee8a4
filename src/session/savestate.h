// The save-state container "GBAS": a header and tagged sections, one per console component,
// plus the CPU and session counters. A load checks the framing and every section's payload
// before it changes anything, so a short or corrupt state leaves the running game as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/snapshot.h"

namespace gba {
class GbaBus;
struct GbaPpu;
}  // namespace gba

namespace velmora {

struct ModStateRegistry;

inline constexpr uint32_t kSnapshotVersion = 2;
// Upper bound of a state file we are willing to read: far above any real state (a few MB),
// far below what would hurt the machine.
inline constexpr uint64_t kSnapshotFileMax = 64ull << 20;

struct SnapshotContext {
  gba::GbaBus* bus = nullptr;
  gba::GbaPpu* ppu = nullptr;
  const char* rom_sha1_hex = nullptr;
  uint64_t* steps = nullptr;
  uint64_t* cycles = nullptr;
  uint64_t* last_seen_frame = nullptr;
  ModStateRegistry* mod_registry = nullptr;
};

struct SnapshotSection {
  uint32_t tag;
  size_t offset;
  size_t length;
};

void snapshot_copy_sha1_field(uint8_t dst[40], const char* text);

bool snapshot_serialize(SnapshotBytes* out, const SnapshotContext& ctx, std::string* error);
bool snapshot_restore(const uint8_t* bytes, size_t length, const SnapshotContext& ctx,
                      std::string* error);
bool snapshot_save_file(const std::string& path, const SnapshotContext& ctx, std::string* error);
bool snapshot_load_file(const std::string& path, const SnapshotContext& ctx, std::string* error);

void snapshot_write_cpu(SnapshotBytes& container, uint32_t tag);
void snapshot_write_meta(SnapshotBytes& container, uint32_t tag, const SnapshotContext& ctx);
void snapshot_read_cpu(SnapshotReader& r);
SnapshotReader snapshot_find_section(const std::vector<SnapshotSection>& catalogue,
                                     const uint8_t* base, uint32_t tag);

constexpr uint32_t snapshot_tag(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
         uint32_t(uint8_t(t[3])) << 24;
}

}  // namespace velmora
