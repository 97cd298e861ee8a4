/*
 * Routes guest memory accesses to the memory, chip or register block that answers them. An address
 * is first turned into a region by its top byte, then one width-templated read or write handles
 * that region's mirroring, bus width and side effects; the public 8, 16 and 32-bit calls are thin
 * wrappers. Reads that nothing answers fall back to the open-bus value, which is worked out from
 * the last program counter or a word left by a DMA transfer. Stores pass an optional observer
 * first, then tell the code watch and the video write counters what may have changed. The end of
 * the code saves and restores this state as the BUS0 payload.
 */
#include "gba/bus.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/env.h"
#include "gba/code_watch.h"
#include "gba/ppu.h"
#include "gba/runtime_link.h"

namespace gba {

static_assert(std::endian::native == std::endian::little,
              "guest memory is copied as host integers");

// Shared by every bus in the process and null when unused. read_rom calls them after it has found
// real ROM data; returning true replaces the value the guest sees. Byte reads are not offered to a
// hook.
RomReadHook g_rom_read16_hook = nullptr;
RomReadHook g_rom_read32_hook = nullptr;

namespace {

// Keeps a 32 MiB offset, so 0x08000000, 0x0A000000 and 0x0C000000 name the same ROM byte.
constexpr uint32_t kRomWindowMask = 0x1FFFFFF;
constexpr uint32_t kVramDataEnd = kVramSize;  // 0x18000

// Region by the top byte of the address (0x00-0x0F); everything from 0x10 up is unmapped.
constexpr uint8_t kRegionByTopByte[16] = {
    kRegionBios,    kRegionUnmapped, kRegionEwram, kRegionIwram, kRegionIo,  kRegionPalette,
    kRegionVram,    kRegionOam,      kRegionRom,   kRegionRom,   kRegionRom, kRegionRom,
    kRegionRom,     kRegionRom,      kRegionSave,  kRegionSave,
};

inline uint8_t region_of(uint32_t address) {
  const uint32_t top = address >> 24;
  // Guards the 16-entry table below. The next test cuts region 0 off after 16 KiB, so 0x00004000
  // is already unmapped.
  if (top >= 16) return kRegionUnmapped;
  if (top == 0 && address >= kBiosSize) return kRegionUnmapped;
  return kRegionByTopByte[top];
}

template <int W>
inline uint32_t load_le(const uint8_t* p) {
  if constexpr (W == 1) {
    return p[0];
  } else if constexpr (W == 2) {
    uint16_t v;
    // memcpy allows any alignment; a cast to a wider pointer would be undefined behaviour at odd
    // addresses.
    std::memcpy(&v, p, 2);
    return v;
  } else {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
}

template <int W>
inline void store_le(uint8_t* p, uint32_t value) {
  if constexpr (W == 1) {
    p[0] = uint8_t(value);
  } else if constexpr (W == 2) {
    const uint16_t v = uint16_t(value);
    std::memcpy(p, &v, 2);
  } else {
    std::memcpy(p, &value, 4);
  }
}

// RAM access that stays inside the region: an unaligned access in the last bytes of a
// region wraps its tail bytes to the region start instead of running past the array.
template <int W>
inline uint32_t ram_load(const uint8_t* base, uint32_t size, uint32_t offset) {
  if (offset + W <= size) return load_le<W>(base + offset);
  uint32_t v = 0;
  // Reached when the access straddles the end: a word at 0x3FE of a 0x400-byte region takes bytes
  // 0x3FE, 0x3FF, 0 and 1. Callers mask the offset first, so the fast path above covers the rest.
  for (int i = 0; i < W; ++i) v |= uint32_t(base[(offset + i) % size]) << (8 * i);
  return v;
}

template <int W>
inline void ram_store(uint8_t* base, uint32_t size, uint32_t offset, uint32_t value) {
  if (offset + W <= size) {
    store_le<W>(base + offset, value);
    return;
  }
  for (int i = 0; i < W; ++i) base[(offset + i) % size] = uint8_t(value >> (8 * i));
}

// Shifts a 32-bit latch or open-bus word down to the lane a narrower read at `address` sees.
template <int W>
inline uint32_t lane_of(uint32_t word, uint32_t address) {
  // For the word 0x11223344 a byte read at address 1 sees 0x33 and a halfword read at address 2
  // sees 0x1122. Bit 0 of a halfword address is ignored.
  if constexpr (W == 1) return (word >> (8 * (address & 3))) & 0xFF;
  if constexpr (W == 2) return (word >> (8 * (address & 2))) & 0xFFFF;
  return word;
}

// Offsets of the GPIO window a read or write of this width may start at.
template <int W>
inline bool in_gpio_window(uint32_t offset) {
  // The last start offset that keeps the whole access within the six bytes 0xC4 to 0xC9. An access
  // that starts below the window and runs into it is treated as ROM.
  constexpr uint32_t last = W == 1 ? 0xC9 : (W == 2 ? 0xC8 : 0xC6);
  return offset >= 0xC4 && offset <= last;
}

// An empty cartridge bus returns the address lines (halfword address) as data.
template <int W>
inline uint32_t empty_rom_value(uint32_t offset) {
  // Offset 0x100 reads as halfword 0x0080 and as word 0x00810080. A byte read takes the half of
  // that halfword which its lowest address bit selects.
  if constexpr (W == 2) return (offset >> 1) & 0xFFFF;
  if constexpr (W == 4) {
    return ((offset >> 1) & 0xFFFF) | ((((offset >> 1) + 1) & 0xFFFF) << 16);
  }
  return (offset & 1) ? ((offset >> 9) & 0xFF) : ((offset >> 1) & 0xFF);
}

// These numbers are what an observer receives, so they must stay stable. I/O, ROM, save memory,
// BIOS and unmapped addresses share 5.
uint8_t observer_kind(uint8_t region) {
  switch (region) {
    case kRegionEwram: return 0;
    case kRegionIwram: return 1;
    case kRegionPalette: return 2;
    case kRegionVram: return 3;
    case kRegionOam: return 4;
    default: return 5;
  }
}

}  // namespace

uint8_t gba_region_of(uint32_t address) { return region_of(address); }

// The region must be the one region_of gives for this address, since I/O and save offsets are
// plain subtractions. A VRAM offset is masked to the window and can lie beyond the VRAM array, so
// check it before indexing.
uint32_t gba_region_offset(uint32_t address, uint8_t region) {
  switch (region) {
    case kRegionBios: return address;
    case kRegionEwram: return address & (kEwramSize - 1);
    case kRegionIwram: return address & (kIwramSize - 1);
    case kRegionIo: return address - 0x04000000;
    case kRegionPalette: return address & (kPaletteSize - 1);
    case kRegionVram: return address & (kVramWindow - 1);
    case kRegionOam: return address & (kOamSize - 1);
    case kRegionRom: return address & kRomWindowMask;
    case kRegionSave: return address - 0x0E000000;
    default: return 0;
  }
}

GbaBus::GbaBus() {
  mapper_clear(mapper);
  // io now points into this very object, so the bus must stay at one address while in use.
  io.apu = &apu;
  // New (zeroed) video memory, perhaps where another console's was.
  ++g_video_writes.palette, ++g_video_writes.vram, ++g_video_writes.oam;
}

GbaBus::~GbaBus() = default;

void bus_attach_rom(GbaBus& bus, const uint8_t* rom, uint64_t size) {
  // The ROM is stored as a pointer and not copied, so the caller's buffer must outlive its use
  // here. A null ROM forces the size to 0, and the mapper is configured from that corrected size.
  bus.rom = rom;
  bus.rom_size = rom ? size : 0;
  mapper_configure(bus.mapper, rom, bus.rom_size);
  // Code seen at the same addresses may come from the previous ROM.
  code_watch_invalidate_all();
}

bool gba_notify_write_observer(GbaBus& bus, uint8_t region, uint32_t offset, uint32_t address,
                               uint8_t width, uint32_t value) {
  // Needs bus.observer to be set, as it is used without a test. It must run before the store,
  // since the old value is read from the memory about to change. A true result makes write drop
  // the store with its side effects.
  const uint8_t kind = observer_kind(region);
  const uint8_t* base = nullptr;
  uint32_t size = 0;
  switch (kind) {
    case 0: base = bus.ewram; size = kEwramSize; break;
    case 1: base = bus.iwram; size = kIwramSize; break;
    case 2: base = bus.palette; size = kPaletteSize; break;
    case 3: base = bus.vram; size = kVramSize; break;
    case 4: base = bus.oam; size = kOamSize; break;
    default: break;
  }
  uint32_t old_value = 0;
  // The old value stays 0 for regions without a plain array and for accesses that pass its end.
  // The 64-bit sum keeps a large offset from wrapping round the check.
  if (base != nullptr && uint64_t(offset) + width <= size) {
    for (uint32_t i = 0; i < width; ++i) old_value |= uint32_t(base[offset + i]) << (8 * i);
  }
  return bus.observer->on_write(kind, offset, address, width, old_value, value);
}

// ---- reads ----

template <int W>
uint32_t GbaBus::read_rom(uint32_t address) {
  // Sources are tried in a fixed order: GPIO, EEPROM, mapped ROM, then the address lines. GPIO
  // comes first because its registers overlay ROM bytes; when it is not readable the ROM shows
  // through.
  const uint32_t offset = address & kRomWindowMask;
  if (in_gpio_window<W>(offset) && gpio.readable && gpio_any_enabled(gpio)) {
    uint32_t v = 0;
    for (int i = 0; i < W; ++i) v |= uint32_t(gpio_read(gpio, offset + i)) << (8 * i);
    return v;
  }
  // With an EEPROM present the whole 0x0D range belongs to it, and its value is returned unchanged
  // for each width.
  if (save_chips.eeprom_present && (address >> 24) == 0x0D) return save_eeprom_read(save_chips);
  uint64_t at = 0;
  // The mapper turns the guest offset into a position in the file. It is checked against rom_size
  // again afterwards, in 64 bits, so a short ROM image is not read past its end.
  if (rom != nullptr && mapper_translate(mapper, offset, W, &at) && at + W <= rom_size) {
    uint32_t v = load_le<W>(rom + at);
    if constexpr (W == 2) {
      uint32_t hooked = 0;
      // The mask keeps a hook from returning more than the halfword the guest asked for.
      if (g_rom_read16_hook && g_rom_read16_hook(address, v, &hooked)) v = hooked & 0xFFFF;
    } else if constexpr (W == 4) {
      uint32_t hooked = 0;
      if (g_rom_read32_hook && g_rom_read32_hook(address, v, &hooked)) v = hooked;
    }
    return v;
  }
  return empty_rom_value<W>(offset);
}

template <int W>
uint32_t GbaBus::read_save(uint32_t address) {
  const uint32_t offset = address - 0x0E000000;
  uint32_t byte;
  // SRAM takes precedence if both chips are marked present.
  if (save_chips.sram_present) {
    byte = save_sram_read(save_chips, offset);
  } else if (save_chips.flash_present) {
    byte = save_flash_read(save_chips, offset);
  } else {
    // No chip: the pulled-up data lines read as all ones.
    on_unmapped(address, 0xFFFFFFFFu, false, W);
    byte = 0xFF;
  }
  // An 8-bit chip puts the same byte on each lane: 0xAB reads as 0xABAB or 0xABABABAB.
  if constexpr (W == 2) return byte * 0x0101u;
  if constexpr (W == 4) return byte * 0x01010101u;
  return byte;
}

template <int W>
uint32_t GbaBus::read(uint32_t address) {
  switch (region_of(address)) {
    case kRegionBios:
      if (bios != nullptr && bios_readable) {
        if constexpr (W == 1) return bios_image_read8(bios, address);
        if constexpr (W == 2) return bios_image_read16(bios, address);
        last_bios_word = bios_image_read32(bios, address);
        return last_bios_word;
      }
      // With the BIOS absent or locked the guest gets the latched word, shifted to the lanes its
      // address selects, and no BIOS contents.
      return lane_of<W>(bios_latch, address);
    case kRegionEwram:
      return ram_load<W>(ewram, kEwramSize, address & (kEwramSize - 1));
    case kRegionIwram:
      return ram_load<W>(iwram, kIwramSize, address & (kIwramSize - 1));
    case kRegionIo: {
      // The observer is called before the register is read, so it runs ahead of any effect the
      // read has.
      if (observer) observer->on_io_read(address);
      const uint32_t offset = address - 0x04000000;
      uint32_t value;
      uint32_t open;
      if constexpr (W == 1) {
        value = io_read8(io, offset);
        // Masks come per halfword, so a byte read fetches the mask of its aligned halfword and
        // keeps its own half.
        open = (io_open_bus_mask(offset & ~1u) >> (8 * (offset & 1))) & 0xFF;
      } else if constexpr (W == 2) {
        value = io_read16(io, offset);
        open = io_open_bus_mask(offset);
      } else {
        value = io_read32(io, offset);
        open = io_open_bus_mask(offset) | uint32_t(io_open_bus_mask(offset + 2)) << 16;
      }
      // Write-only registers, gaps and addresses past the block: nothing drives the bus.
      if (open != 0) value |= open_bus_lanes<W>(address, open);
      return value;
    }
    case kRegionPalette:
      return ram_load<W>(palette, kPaletteSize, address & (kPaletteSize - 1));
    case kRegionVram: {
      const uint32_t offset = address & (kVramWindow - 1);
      // The last byte of the access is tested, so a word at 0x17FFE, half inside the array, gives
      // 0 instead of reading past it.
      return offset + W - 1 < kVramDataEnd ? load_le<W>(vram + offset) : 0;
    }
    case kRegionOam:
      return ram_load<W>(oam, kOamSize, address & (kOamSize - 1));
    case kRegionRom:
      return read_rom<W>(address);
    case kRegionSave:
      return read_save<W>(address);
    default:
      return read_unmapped<W>(address);
  }
}

template <int W>
[[gnu::noinline]] uint32_t GbaBus::open_bus_lanes(uint32_t address, uint32_t lanes) {
  // cpu_open_bus can use up a held DMA word, which is why read calls this only when some bits are
  // really undriven.
  return lane_of<W>(cpu_open_bus(), address) & lanes;
}

template <int W>
[[gnu::noinline]] uint32_t GbaBus::read_unmapped(uint32_t address) {
  // Fetched once for both the report and the result, because a second call could return a
  // different value.
  const uint32_t open = cpu_open_bus();
  on_unmapped(address, open, false, W);
  return lane_of<W>(open, address);
}

uint8_t GbaBus::read8(uint32_t address) { return uint8_t(read<1>(address)); }
uint16_t GbaBus::read16(uint32_t address) { return uint16_t(read<2>(address)); }
uint32_t GbaBus::read32(uint32_t address) { return read<4>(address); }

// ---- writes ----

template <int W>
void GbaBus::write_rom(uint32_t address, uint32_t value) {
  // Mapper registers are tested before GPIO and EEPROM, so while the mapper is enabled they win
  // any overlap.
  if (mapper.enabled && mapper_is_register(address)) {
    if constexpr (W == 2) {
      mapper_write16(mapper, address, uint16_t(value));
    } else if constexpr (W == 4) {
      mapper_write32(mapper, address, value);
    } else {
      on_unmapped(address, value, true, 1);  // the registers take no byte writes
    }
    return;
  }
  const uint32_t offset = address & kRomWindowMask;
  // Unlike the read path this does not ask gpio.readable: writes reach the port even while reads
  // show ROM. The value goes over whole, with its starting offset.
  if (in_gpio_window<W>(offset) && gpio_any_enabled(gpio)) {
    gpio_write(gpio, offset, value);
    return;
  }
  if (save_chips.eeprom_present && (address >> 24) == 0x0D) {
    // The EEPROM is a serial chip, so each store of whatever width carries one bit.
    save_eeprom_write_bit(save_chips, value);
    return;
  }
  on_unmapped(address, value, true, W);
}

template <int W>
void GbaBus::write_save(uint32_t address, uint32_t value) {
  const uint32_t offset = address - 0x0E000000;
  // The save bus is 8 bits wide: a wider store puts the byte lane of its address on it.
  const uint8_t byte = uint8_t(value >> (8 * (address & (W - 1))));
  // The lane choice above means that 0x1234 stored as a halfword at an odd address saves 0x12, and
  // 0x11223344 stored as a word at an address ending in 2 saves 0x22.
  if (save_chips.sram_present) {
    save_sram_write(save_chips, offset, byte);
  } else if (save_chips.flash_present) {
    save_flash_write(save_chips, offset, byte);
  } else {
    on_unmapped(address, value, true, W);
  }
}

template <int W>
void GbaBus::write(uint32_t address, uint32_t value) {
  const uint8_t region = region_of(address);
  if (observer != nullptr &&
      gba_notify_write_observer(*this, region, gba_region_offset(address, region), address, W,
                                value)) {
    return;
  }
  switch (region) {
    case kRegionBios:
      return;
    case kRegionEwram:
      ram_store<W>(ewram, kEwramSize, address & (kEwramSize - 1), value);
      // Told after the store and with its width, so the code watch learns which bytes changed. A
      // new path that writes this memory has to report in the same way.
      code_watch_note_ewram(address & (kEwramSize - 1), W);
      return;
    case kRegionIwram:
      ram_store<W>(iwram, kIwramSize, address & (kIwramSize - 1), value);
      code_watch_note_iwram(address & (kIwramSize - 1), W);
      return;
    case kRegionIo: {
      const uint32_t offset = address - 0x04000000;
      if constexpr (W == 1) io_write8(io, offset, uint8_t(value));
      if constexpr (W == 2) io_write16(io, offset, uint16_t(value));
      if constexpr (W == 4) io_write32(io, offset, value);
      return;
    }
    case kRegionPalette:
      // Counts stores to the region and does not compare values; the VRAM and OAM counters rise
      // even for byte stores that are then ignored.
      ++g_video_writes.palette;
      if constexpr (W == 1) {
        // Video memory has a 16-bit data bus: a byte store fills the whole halfword.
        ram_store<2>(palette, kPaletteSize, address & (kPaletteSize - 2), (value & 0xFF) * 0x0101u);
      } else {
        ram_store<W>(palette, kPaletteSize, address & (kPaletteSize - 1), value);
      }
      return;
    case kRegionVram: {
      ++g_video_writes.vram;
      const uint32_t offset = address & (kVramWindow - 1);
      if constexpr (W == 1) {
        // Byte stores reach background VRAM as a doubled halfword; object VRAM ignores them.
        const bool bitmap_mode = (io_reg16(io, kIoDispcnt) & 7) >= 3;
        // Modes 3 and up use more of VRAM for the background, so object memory starts later: a
        // byte store at 0x12000 lands in mode 3 but is dropped in mode 0.
        const uint32_t object_start = bitmap_mode ? 0x14000 : 0x10000;
        if (offset < object_start) {
          store_le<2>(vram + (offset & ~1u), (value & 0xFF) * 0x0101u);
          // Two bytes changed although the guest stored one, so the aligned halfword is reported.
          code_watch_note_vram(offset & ~1u, 2);
        }
      } else if (offset + W - 1 < kVramDataEnd) {
        store_le<W>(vram + offset, value);
        code_watch_note_vram(offset, W);
      }
      return;
    }
    case kRegionOam:
      ++g_video_writes.oam;
      if constexpr (W != 1) {  // OAM ignores byte stores
        ram_store<W>(oam, kOamSize, address & (kOamSize - 1), value);
      }
      return;
    case kRegionRom:
      write_rom<W>(address, value);
      return;
    case kRegionSave:
      write_save<W>(address, value);
      return;
    default:
      on_unmapped(address, value, true, W);
      return;
  }
}

void GbaBus::write8(uint32_t address, uint8_t value) { write<1>(address, value); }
void GbaBus::write16(uint32_t address, uint16_t value) { write<2>(address, value); }
void GbaBus::write32(uint32_t address, uint32_t value) { write<4>(address, value); }

// ---- timing, open bus, unmapped reports ----

uint32_t GbaBus::access_cycles(uint32_t address, uint8_t width, bool sequential) {
  return bus_access_cycles(address, width, sequential);
}

uint32_t GbaBus::open_bus_value(uint32_t pc, bool thumb) const {
  const uint32_t width = thumb ? 2 : 4;
  // The prefetch runs two instructions ahead: for ARM code at 0x08000100 it is the word at
  // 0x08000108, for Thumb the halfword at 0x08000104.
  const uint32_t p = pc + (thumb ? 4 : 8);
  if (p < kBiosSize && bios != nullptr) {
    // Multiplying by 0x10001 copies the halfword into both halves, so 0x1234 becomes 0x12341234.
    // bios_readable is not asked, since this stands for the CPU's own fetch.
    if (thumb) return uint32_t(bios_image_read16(bios, p & 0x3FFF)) * 0x10001u;
    return bios_image_read32(bios, p & 0x3FFF);
  }
  uint64_t at = 0;
  // Goes through the mapper like a data read but not through the read hooks. If the address is not
  // backed by ROM data, control falls to the region switch below, which returns 0 for it.
  if (rom != nullptr && p >= 0x08000000 && p <= 0x0DFFFFFF &&
      mapper_translate(mapper, p & kRomWindowMask, width, &at) && at + width <= rom_size) {
    if (thumb) return load_le<2>(rom + at) * 0x10001u;
    return load_le<4>(rom + at);
  }
  // Code in RAM: the memory the prefetch read, as the region's bus delivers it.
  const uint8_t* base = nullptr;
  uint32_t size = 0;
  switch (region_of(p)) {
    case kRegionEwram: base = ewram; size = kEwramSize; break;
    case kRegionIwram: base = iwram; size = kIwramSize; break;
    case kRegionPalette: base = palette; size = kPaletteSize; break;
    case kRegionVram: {
      const uint32_t offset = p & (kVramWindow - 1) & ~3u;
      // VRAM is handled apart from the other memories because its window is larger than its array,
      // so it cannot share their wrap by size.
      if (offset + 4 > kVramDataEnd) return 0;
      const uint32_t word = load_le<4>(vram + offset);
      return thumb ? lane_of<2>(word, p) * 0x10001u : word;
    }
    case kRegionOam: base = oam; size = kOamSize; break;
    default: return 0;
  }
  // The mask relies on each of these sizes being a power of two. The aligned word is loaded first
  // so that lane_of can then pick the halfword p addresses.
  const uint32_t word = ram_load<4>(base, size, p & (size - 1) & ~3u);
  if (!thumb) return word;
  const uint32_t fetched = lane_of<2>(word, p);
  const uint8_t region = region_of(p);
  if (region != kRegionIwram && region != kRegionOam) return fetched * 0x10001u;  // 16-bit buses
  // 32-bit buses keep the halfword fetched before it in the other half of the latch: the
  // one at PC + 2, below it (OAM, or IWRAM after an odd PC) or above it (IWRAM).
  const uint32_t previous = ram_load<2>(base, size, (p - 2) & (size - 1));
  // In IWRAM with PC 0x03000100 the fetch at 0x104 fills the low half and the halfword from 0x102
  // stays above it. With PC 0x03000102 the fetch at 0x106 goes high and the one from 0x104 stays
  // below.
  const bool fetched_low = (p & 2) == 0;
  if (region == kRegionOam) {
    // OAM: the whole word the prefetch addressed, from PC + 4 on or from PC + 2 on.
    return fetched_low ? ram_load<2>(base, size, (p + 2) & (size - 1)) << 16 | fetched
                       : fetched << 16 | previous;
  }
  return fetched_low ? previous << 16 | fetched : fetched << 16 | previous;
}

uint32_t GbaBus::cpu_open_bus() {
  // The first read that finds the transfer's unit takes it; the CPU's next fetch would
  // replace it.
  if (io.dma_bus_held && last_pc == io.dma_bus_pc &&
      runtime_link_cycles() - io.dma_bus_cycles <= io.dma_bus_window) {
    // Clearing the flag makes this call change state: the held word is handed out once, and the
    // next open-bus read falls back to the prefetch value.
    io.dma_bus_held = 0;
    return io.dma_bus_word;
  }
  return open_bus_value(last_pc, last_thumb);
}

void GbaBus::on_unmapped(uint32_t address, uint32_t value, bool is_write, uint8_t width) {
  // Counted before the log switch is looked at, so the total is right with logging off.
  io_counter_add(unmapped_count, 1);
  // Read once per cache generation: a guest may touch unmapped memory on every step.
  static const common::EnvSwitch kLogUnmapped("VELMORA_LOG_UNMAPPED");
  if (common::env_switch_on(kLogUnmapped)) {
    std::fprintf(stderr, "[gba:bus] UNMAPPED %s%u @ 0x%08x = 0x%x\n", is_write ? "W" : "R",
                 unsigned(width), address, value);
  }
}

// ---- BUS0 ----

namespace {

// A part of the payload visited by its own module; a rule it breaks is named as the bus's.
template <class Part>
void bus_part(velmora::SnapshotPass& p, Part& part, void (*fields)(velmora::SnapshotPass&, Part&),
              const char* prefix) {
  // The prefix is added only if this part caused the problem; a message left by an earlier field
  // keeps its own wording.
  const bool clean = p.problem.empty();
  fields(p, part);
  if (clean && !p.problem.empty()) p.problem = "BUS0 payload: " + (prefix + p.problem);
}

// Memories, the BIOS latch, the unmapped-access count, then the clock and the mapper. Older
// payloads end before the clock or before the mapper; a part they lack stays as it is.
void bus0_fields(velmora::SnapshotPass& p, GbaBus& bus, size_t size) {
  // The order of these calls is the payload layout, shared by writing, checking and reading.
  // Moving or inserting a field makes existing saves unreadable.
  velmora::snapshot_block(p, bus.ewram, kEwramSize);
  velmora::snapshot_block(p, bus.iwram, kIwramSize);
  velmora::snapshot_block(p, bus.palette, kPaletteSize);
  velmora::snapshot_block(p, bus.vram, kVramSize);
  velmora::snapshot_block(p, bus.oam, kOamSize);
  // A check pass must skip this, as it changes nothing in the running console.
  if (velmora::snapshot_storing(p)) {
    code_watch_invalidate_all();  // the loaded memory may hold other code
    ++g_video_writes.palette, ++g_video_writes.vram, ++g_video_writes.oam;
  }
  velmora::snapshot_field(p, bus.last_bios_word);
  velmora::snapshot_require(p, velmora::snapshot_field(p, bus.bios_readable) <= 1,
                            "BUS0 payload: BIOS-readable flag out of range");
  // The counter is atomic, so it passes through a local copy: filled here for a write pass,
  // replaced by the payload's value on a read, and stored back only then.
  uint64_t unmapped = bus.unmapped_count.load(std::memory_order_relaxed);
  unmapped = velmora::snapshot_field(p, unmapped);
  if (velmora::snapshot_storing(p)) bus.unmapped_count.store(unmapped, std::memory_order_relaxed);
  const bool writing = velmora::snapshot_writing(p);
  if (writing || size >= kBusSnapshotWithClockBytes)
    bus_part(p, bus.rtc, rtc_snapshot_fields, "clock state rejected: ");
  // The mapper is the last part, so on reading it is present just at the full size, while the
  // clock is also present at the middle size. A write pass includes both.
  if (writing || size == kBusSnapshotBytes) bus_part(p, bus.mapper, mapper_snapshot_fields, "");
}

}  // namespace

void GbaBus::snapshot_write(velmora::SnapshotBytes& out) const {
  velmora::SnapshotPass p = velmora::snapshot_write_pass(out);
  bus0_fields(p, const_cast<GbaBus&>(*this), kBusSnapshotBytes);  // a write pass never stores
}

bool GbaBus::snapshot_check(const uint8_t* data, size_t size, std::string* error) {
  // Only the three known sizes are accepted, so bus0_fields can tell from the size alone which
  // parts follow.
  if (data == nullptr || (size != kBusSnapshotCoreBytes && size != kBusSnapshotWithClockBytes &&
                          size != kBusSnapshotBytes)) {
    if (error)
      *error = "BUS0 payload has " + std::to_string(size) + " bytes, expected " +
               std::to_string(kBusSnapshotBytes);
    return false;
  }
  velmora::SnapshotPass p = velmora::snapshot_read_pass(data, size, velmora::SnapshotMode::kCheck);
  // Runs the fields against a stand-alone target, so a rejected payload leaves the live bus
  // untouched.
  bus0_fields(p, velmora::snapshot_check_target<GbaBus>(), size);
  if (velmora::snapshot_pass_ok(p)) return true;
  if (error) *error = velmora::snapshot_fault(p, "BUS0 payload truncated");
  return false;
}

bool GbaBus::snapshot_read(velmora::SnapshotReader& r, std::string* error) {
  // Takes whatever is left in the reader as one payload, so the caller must hand over a reader
  // that ends where this section ends.
  const size_t size = velmora::snapshot_remaining(r);
  if (!snapshot_check(r.cur, size, error)) {
    r.ok = false;
    return false;
  }
  // The second pass stores into this bus and runs only after the full check, so a bad payload
  // cannot leave it half restored. The reader moves on only on success.
  velmora::SnapshotPass p = velmora::snapshot_read_pass(r.cur, size, velmora::SnapshotMode::kRead);
  bus0_fields(p, *this, size);
  r.cur += size;
  return true;
}

}  // namespace gba
