/*
 * Maps guest addresses to the console's own memory arrays and reads or writes there directly. Each
 * access first checks its whole range against a region; reads that miss give 0 and copies that
 * miss return false. Reads may also reach EWRAM, while the block load and store are limited to
 * IWRAM and VRAM.
 */
#include "diagnostics/widescreen_guest_memory.h"

#include <cstring>

#include "gba/bus.h"
#include "gba/code_watch.h"

namespace velmora {

namespace {

struct Region {
  uint32_t base;
  uint32_t size;
};
constexpr Region kEwram{0x02000000u, gba::kEwramSize};
constexpr Region kIwram{0x03000000u, gba::kIwramSize};
constexpr Region kVram{0x06000000u, gba::kVramSize};

// The first test keeps the subtraction from wrapping, and the 64-bit sum keeps a huge length from
// doing so. In IWRAM, 2 bytes at 0x03007FFE end exactly at the limit and pass; 4 bytes there fail.
bool inside(const Region& r, uint32_t address, uint64_t length) {
  return address >= r.base && uint64_t(address - r.base) + length <= r.size;
}

// The console array holding [address, address + length), or null.
const uint8_t* find(const gba::GbaBus& bus, uint32_t address, uint64_t length, bool with_ewram) {
  if (with_ewram && inside(kEwram, address, length)) return bus.ewram + (address - kEwram.base);
  if (inside(kIwram, address, length)) return bus.iwram + (address - kIwram.base);
  if (inside(kVram, address, length)) return bus.vram + (address - kVram.base);
  return nullptr;
}

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

}  // namespace

uint16_t ws_guest_read16(const gba::GbaBus& bus, uint32_t address) {
  const uint8_t* p = find(bus, address, 2, true);
  return p ? le16(p) : 0;
}

uint32_t ws_guest_read32(const gba::GbaBus& bus, uint32_t address) {
  // The halves are looked up separately, so a word across the end of a region keeps its low half:
  // at 0x0203FFFE the upper half reads as 0.
  return uint32_t(ws_guest_read16(bus, address)) | uint32_t(ws_guest_read16(bus, address + 2)) << 16;
}

bool ws_iwram_holds(uint32_t address, uint32_t length) { return inside(kIwram, address, length); }

uint16_t ws_iwram_read16(const gba::GbaBus& bus, uint32_t address) {
  return ws_iwram_holds(address, 2) ? le16(bus.iwram + (address - kIwram.base)) : 0;
}

uint32_t ws_iwram_read32(const gba::GbaBus& bus, uint32_t address) {
  // Unlike ws_guest_read32, this gives 0 for the whole word when part of it lies outside.
  if (!ws_iwram_holds(address, 4)) return 0;
  const uint8_t* p = bus.iwram + (address - kIwram.base);
  return uint32_t(le16(p)) | uint32_t(le16(p + 2)) << 16;
}

bool ws_guest_load(const gba::GbaBus& bus, uint32_t address, uint8_t* out, size_t length) {
  const uint8_t* p = find(bus, address, length, false);
  if (!p) return false;
  std::memcpy(out, p, length);
  return true;
}

bool ws_guest_store(gba::GbaBus& bus, uint32_t address, const uint8_t* bytes, size_t length) {
  // The cast only undoes the const that find adds; the bus passed in here is itself mutable.
  uint8_t* p = const_cast<uint8_t*>(find(bus, address, length, false));
  if (!p) return false;
  // The only writes of the sidecar that bypass the bus: the interpreter's decoded blocks on
  // these pages must be dropped.
  std::memcpy(p, bytes, length);
  gba::code_watch_note_write(address, uint32_t(length));
  return true;
}

}  // namespace velmora
