// One section of a save state at a time: the first input byte chooses the section (CPU0,
// BUS0 with its clock and mapper parts, IO_0, PPU0, AUD0, SAV0, META, MODS), the rest is its
// payload, spliced into an otherwise valid state so that the section's own reader, not the
// container's framing, meets the fuzzed bytes.
#include <cstring>

#include "fuzz_state_console.h"

namespace {

constexpr const char kTags[][5] = {"CPU0", "BUS0", "IO_0", "PPU0", "AUD0", "SAV0", "META", "MODS"};

// The base state with the chosen section's payload replaced (added when absent), built in
// `out`, whose storage is kept from one input to the next (a fresh half-megabyte buffer per
// input cost more than the restore).
void splice(const velmora::SnapshotBytes& base, const char* tag, const uint8_t* payload, size_t size,
            velmora::SnapshotBytes& out) {
  constexpr size_t kHeader = 52;  // magic, version, ROM digest text, section count
  out.assign(base.begin(), base.begin() + kHeader);
  uint32_t count = 0;
  std::memcpy(&count, &base[48], 4);
  bool replaced = false;
  size_t pos = kHeader;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = 0;
    std::memcpy(&length, &base[pos + 4], 4);
    const bool chosen = std::memcmp(&base[pos], tag, 4) == 0;
    velmora::snapshot_put_bytes(out, &base[pos], 4);
    if (chosen) {
      velmora::snapshot_put_u32(out, uint32_t(size));
      velmora::snapshot_put_bytes(out, payload, size);
      replaced = true;
    } else {
      velmora::snapshot_put_bytes(out, &base[pos + 4], 4 + size_t(length));
    }
    pos += 8 + length;
  }
  if (!replaced) {
    velmora::snapshot_put_bytes(out, tag, 4);
    velmora::snapshot_put_u32(out, uint32_t(size));
    velmora::snapshot_put_bytes(out, payload, size);
    ++count;
    std::memcpy(&out[48], &count, 4);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::StateConsole console(true);
  if (size == 0) return 0;
  const char* tag = kTags[data[0] % (sizeof kTags / sizeof *kTags)];
  static velmora::SnapshotBytes state;
  splice(console.base, tag, data + 1, size - 1, state);
  console.restore(state.data(), state.size(), fuzz::checked_in_full(data, size));
  return 0;
}
