// The console's memory map. GbaBus owns every RAM of the console and every component that
// answers bus cycles (I/O block, sound unit, save chips, ROM page mapper, GPIO port and its
// devices), routes each 8/16/32-bit guest access to the right place, prices accesses in
// cycles and supplies the open-bus value of reads that hit nothing.
//
// The object is several hundred KiB: always allocate it on the heap.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/snapshot.h"
#include "gba/apu.h"
#include "gba/bios_image.h"
#include "gba/cartridge_save.h"
#include "gba/cpu_bus.h"
#include "gba/gpio_port.h"
#include "gba/gyro.h"
#include "gba/io.h"
#include "gba/rom_mapper.h"
#include "gba/rtc.h"
#include "gba/solar_sensor.h"

namespace gba {

constexpr uint32_t kEwramSize = 262144;
constexpr uint32_t kIwramSize = 32768;
constexpr uint32_t kPaletteSize = 1024;
constexpr uint32_t kVramSize = 98304;
constexpr uint32_t kOamSize = 1024;
constexpr uint32_t kVramWindow = 0x20000;  // 128 KiB windows; only the first 96 KiB exist

// Region number of a guest address.
enum GbaRegion : uint8_t {
  kRegionBios = 0,
  kRegionEwram = 1,
  kRegionIwram = 2,
  kRegionIo = 3,
  kRegionPalette = 4,
  kRegionVram = 5,
  kRegionOam = 6,
  kRegionRom = 7,
  kRegionSave = 8,
  kRegionUnmapped = 9,
};

uint8_t gba_region_of(uint32_t address);
// Offset inside the region, mirrors folded (0 for unmapped addresses).
uint32_t gba_region_offset(uint32_t address, uint8_t region);

// Optional write observer. Nothing in this system attaches one, but the bus honours it.
// Kinds: 0 EWRAM, 1 IWRAM, 2 palette, 3 VRAM, 4 OAM, 5 any other region.
class BusObserver {
 public:
  virtual ~BusObserver() = default;
  // True vetoes the write: nothing is stored and nothing counted.
  virtual bool on_write(uint8_t kind, uint32_t offset, uint32_t address, uint8_t width,
                        uint32_t old_value, uint32_t new_value) = 0;
  // Called before every read of the I/O region; the result is ignored.
  virtual void on_io_read(uint32_t address) = 0;
};

// Process-wide cartridge ROM read hooks: nonzero return replaces the value read by *out.
using RomReadHook = int (*)(uint32_t address, uint32_t value, uint32_t* out);
extern RomReadHook g_rom_read16_hook;
extern RomReadHook g_rom_read32_hook;

// The console-level bus: the guest bus plus the report of accesses that hit nothing.
class MemoryBus : public armv4t::Bus {
 public:
  virtual void on_unmapped(uint32_t address, uint32_t value, bool is_write, uint8_t width) = 0;
};

constexpr size_t kBusSnapshotRamBytes =
    size_t(kEwramSize) + kIwramSize + kPaletteSize + kVramSize + kOamSize;  // 395,264
constexpr size_t kBusSnapshotCoreBytes = kBusSnapshotRamBytes + 4 + 1 + 8;  // 395,277
constexpr size_t kBusSnapshotWithClockBytes = kBusSnapshotCoreBytes + kRtcSnapshotSize;
constexpr size_t kBusSnapshotBytes = kBusSnapshotWithClockBytes + kMapperSnapshotSize;  // 395,416

class GbaBus final : public MemoryBus {
 public:
  GbaBus();
  ~GbaBus() override;
  GbaBus(const GbaBus&) = delete;
  GbaBus& operator=(const GbaBus&) = delete;

  uint8_t read8(uint32_t address) override;
  uint16_t read16(uint32_t address) override;
  uint32_t read32(uint32_t address) override;
  void write8(uint32_t address, uint8_t value) override;
  void write16(uint32_t address, uint16_t value) override;
  void write32(uint32_t address, uint32_t value) override;
  // Fixed table by region (WAITCNT is stored but never consulted).
  uint32_t access_cycles(uint32_t address, uint8_t width, bool sequential) override;
  void on_unmapped(uint32_t address, uint32_t value, bool is_write, uint8_t width) override;

  // The opcode the CPU would have prefetched at PC (ARM: the word at PC + 8; Thumb: the
  // halfword at PC + 4, paired with its neighbour as the region's bus width gives it), read
  // without side effects; 0 where nothing can be fetched.
  uint32_t open_bus_value(uint32_t pc, bool thumb) const;
  // What a read that hits nothing returns now: the last unit of a transfer that ran just
  // before this instruction (for the first such read), else the CPU's prefetch.
  [[gnu::noinline]] uint32_t cpu_open_bus();

  // BUS0 payload. Accepted sizes: full (395,416 bytes), without the mapper part (395,319)
  // or without the clock and mapper parts (395,277); those two leave the missing parts as
  // they are. The check reports the first problem (size, a flag or register out of range);
  // the read checks first and on a bad payload clears the reader's ok flag, consumes
  // nothing and leaves the console exactly as it was.
  void snapshot_write(velmora::SnapshotBytes& out) const;
  static bool snapshot_check(const uint8_t* data, size_t size, std::string* error);
  bool snapshot_read(velmora::SnapshotReader& r, std::string* error = nullptr);

  const BiosImage* bios = nullptr;  // not owned; null until the session sets it
  const uint8_t* rom = nullptr;     // cartridge image, not owned
  uint64_t rom_size = 0;
  uint8_t bios_readable = 1;  // BIOS reads return BIOS contents (guest PC inside the BIOS)
  uint32_t bios_latch = 0;    // what BIOS reads return otherwise (last BIOS prefetch)
  uint32_t last_pc = 0;       // guest PC of the access being made (open-bus source)
  uint8_t last_thumb = 0;
  uint8_t ewram[kEwramSize] = {};
  uint8_t iwram[kIwramSize] = {};
  uint8_t palette[kPaletteSize] = {};
  uint8_t vram[kVramSize] = {};
  uint8_t oam[kOamSize] = {};
  GbaIo io;
  GbaApu apu;
  CartridgeSave save_chips;
  RomMapper mapper;
  GbaRtc rtc;
  GbaGyro gyro;
  GpioPort gpio;
  GbaSolarSensor solar_sensor;
  uint32_t last_bios_word = 0;                // last word read from the readable BIOS
  std::atomic<uint64_t> unmapped_count{0};    // accesses reported through on_unmapped
  BusObserver* observer = nullptr;            // not owned; null

 private:
  // The body of read8/16/32; the rare cases live out of line so it stays inline in each.
  template <int W>
  [[gnu::always_inline]] inline uint32_t read(uint32_t address);
  template <int W>
  uint32_t read_unmapped(uint32_t address);
  template <int W>
  uint32_t open_bus_lanes(uint32_t address, uint32_t lanes);
  template <int W>
  void write(uint32_t address, uint32_t value);
  template <int W>
  uint32_t read_rom(uint32_t address);
  template <int W>
  void write_rom(uint32_t address, uint32_t value);
  template <int W>
  uint32_t read_save(uint32_t address);
  template <int W>
  void write_save(uint32_t address, uint32_t value);
};

// The price of one access of `width` bytes (1, 2 or 4): a fixed table by region (WAITCNT is
// stored but never consulted). GbaBus::access_cycles; inline for the interpreter.
inline uint32_t bus_access_cycles(uint32_t address, uint8_t width, bool sequential) {
  const bool word = width == 4;
  switch ((address >> 24) & 0xF) {
    case 0x2:
      return word ? 6 : 3;
    case 0x5:
    case 0x6:
      return word ? 2 : 1;
    case 0x8: case 0x9: case 0xA: case 0xB: case 0xC: case 0xD:
      if (word) return sequential ? 6 : 8;
      return sequential ? 3 : 5;
    case 0xE:
      return 5;
    default:
      return 1;
  }
}

// The bytes of a W-byte read of plain cartridge ROM at `address` (0x08000000-0x0CFFFFFF), or
// null where the full read must decide: mapper pages, the GPIO registers (0xC0-0xCB of the
// window, which also count as activity to the runtime), a ROM read hook of that width, past
// the end of the image, or any other region. A read that gets bytes here reads what the full
// read would, with no other effect.
template <uint32_t W>
inline const uint8_t* bus_rom_direct(const GbaBus& bus, uint32_t address) {
  const uint32_t top = address >> 24;
  if (top < 0x08 || top > 0x0C || bus.rom == nullptr) return nullptr;
  const uint32_t offset = address & 0x1FFFFFF;
  if (offset >= 0xC0 && offset <= 0xCB) return nullptr;
  if constexpr (W == 2) {
    if (g_rom_read16_hook != nullptr) return nullptr;
  }
  if constexpr (W == 4) {
    if (g_rom_read32_hook != nullptr) return nullptr;
  }
  // Outside the mapper's pages the image offset is the window offset (as mapper_translate
  // gives it); inside them the full read translates.
  if (bus.mapper.enabled && offset < kMapperAperture) return nullptr;
  if (uint64_t(offset) + W > bus.mapper.rom_size || uint64_t(offset) + W > bus.rom_size) return nullptr;
  return bus.rom + offset;
}

// Instruction fetch for the interpreter: what read16 (thumb) or read32 at the aligned `pc`
// returns, with cartridge ROM and the readable BIOS read in place. Every fetch of a program
// comes through here, so the common cases skip the region switch; anything special takes
// the full read.
inline uint32_t bus_fetch(GbaBus& bus, uint32_t pc, bool thumb) {
  if (thumb) {
    if (const uint8_t* p = bus_rom_direct<2>(bus, pc)) return uint32_t(p[0]) | uint32_t(p[1]) << 8;
  } else if (const uint8_t* p = bus_rom_direct<4>(bus, pc)) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
  }
  const uint32_t width = thumb ? 2 : 4;
  if (pc < 0x4000u && pc <= kBiosSize - width && bus.bios_readable && bus.bios != nullptr && bus.bios->loaded) {
    const uint8_t* p = bus.bios->data + pc;
    if (thumb) return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    uint32_t w;
    std::memcpy(&w, p, 4);
    bus.last_bios_word = w;  // as read32 of the readable BIOS does
    return w;
  }
  return thumb ? bus.read16(pc) : bus.read32(pc);
}

// Gives the bus the cartridge image and configures the page mapper for it.
void bus_attach_rom(GbaBus& bus, const uint8_t* rom, uint64_t size);

// Asks the observer about a write; true means vetoed. Called only with an observer set.
bool gba_notify_write_observer(GbaBus& bus, uint8_t region, uint32_t offset, uint32_t address,
                               uint8_t width, uint32_t value);

}  // namespace gba
