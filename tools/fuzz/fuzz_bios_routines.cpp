// The BIOS services the high-level path serves natively (copies, decompressors, bit
// unpacking, affine sets, arithmetic) over fuzzed guest memory and registers, on the
// console's real bus. The input chooses the service, the registers (mostly pointers into
// the RAM regions and the cartridge, sometimes anything) and the bytes of work RAM and ROM
// where the source data lives. Besides memory safety, each call must end in work bounded by
// what it was asked to produce: a malformed stream may stop early but never walks memory.
#include <algorithm>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "runtime/bios_hle_routines.h"

namespace {

// The real bus, with every access counted.
class CountingBus final : public armv4t::Bus {
 public:
  explicit CountingBus(gba::GbaBus& bus) : bus_(bus) {}
  uint64_t accesses = 0;
  uint8_t read8(uint32_t a) override { return ++accesses, bus_.read8(a); }
  uint16_t read16(uint32_t a) override { return ++accesses, bus_.read16(a); }
  uint32_t read32(uint32_t a) override { return ++accesses, bus_.read32(a); }
  void write8(uint32_t a, uint8_t v) override { ++accesses, bus_.write8(a, v); }
  void write16(uint32_t a, uint16_t v) override { ++accesses, bus_.write16(a, v); }
  void write32(uint32_t a, uint32_t v) override { ++accesses, bus_.write32(a, v); }
  uint32_t access_cycles(uint32_t a, uint8_t w, bool s) override { return bus_.access_cycles(a, w, s); }

 private:
  gba::GbaBus& bus_;
};

struct Console {
  std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
  std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
  std::vector<uint8_t> rom = std::vector<uint8_t>(0x10000);
  Console() {
    bus->io.ppu = ppu.get();
    bus->io.bus = bus.get();
    gba::bus_attach_rom(*bus, rom.data(), rom.size());
  }
};

constexpr uint8_t kServices[] = {0x0B, 0x0C, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13,
                                 0x14, 0x15, 0x16, 0x17, 0x18, 0x06, 0x07, 0x08,
                                 0x09, 0x0A, 0x0D, 0x19, 0x1F};
constexpr uint32_t kRegionBases[] = {0x02000000, 0x03000000, 0x06000000, 0x08000000,
                                     0x05000000, 0x07000000, 0x00000000, 0x04000000};

// Declared sizes and entry counts above these are cut to keep one input fast (from any
// start such a walk still crosses every region's end); the bound below still scales with
// what is left.
constexpr uint32_t kMaxDeclared = 0x7FFF;
constexpr uint32_t kMaxEntries = 0xFFF;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Console console;
  gba::GbaBus& bus = *console.bus;
  fuzz::Input in{data, size};
  const uint8_t service = kServices[in.byte() % sizeof kServices];
  uint32_t R[16] = {};
  for (int i = 0; i < 4; ++i) {
    const uint8_t how = in.byte();
    const uint32_t word = in.u32();
    R[i] = (how & 0x80) ? word : kRegionBases[how & 7] + (word & 0x3FFFF);
  }
  R[2] = (R[2] & ~0x1FFFFFu) | std::min<uint32_t>(R[2] & 0x1FFFFF, kMaxDeclared);
  if (service == 0x0E || service == 0x0F) R[2] &= kMaxEntries;  // a count of entries, walked whole

  // The rest of the input is the source data, in work RAM and the cartridge alike.
  std::fill(std::begin(bus.ewram), std::end(bus.ewram), 0);
  std::fill(std::begin(bus.iwram), std::end(bus.iwram), 0);
  std::fill(console.rom.begin(), console.rom.end(), 0);
  const std::string_view rest = in.rest();
  const size_t ram = std::min(rest.size(), sizeof bus.ewram);
  std::copy_n(rest.data(), ram, bus.ewram);
  std::copy_n(rest.data(), std::min(rest.size(), sizeof bus.iwram), bus.iwram);
  std::copy_n(rest.data(), std::min(rest.size(), console.rom.size()), console.rom.data());

  // A stream header (size in bits 8-31) as the service reads it, cut to the limit.
  uint32_t declared = bus.read32(R[0] & ~3u) >> 8;
  const bool decompressor = service >= 0x11 && service <= 0x18;
  if (decompressor && declared > kMaxDeclared) {
    const uint32_t at = R[0] & ~3u;
    const uint32_t header = (bus.read32(at) & 0xFF) | (kMaxDeclared << 8);
    if ((at >> 24) == 0x08 || (at >> 24) == 0x09) {
      for (uint32_t i = 0; i < 4; ++i)
        if ((at & 0x1FFFFFF) + i < console.rom.size())
          console.rom[(at & 0x1FFFFFF) + i] = uint8_t(header >> (8 * i));
    } else {
      bus.write32(at, header);
    }
    declared = bus.read32(at) >> 8;
    if (declared > kMaxDeclared) return 0;  // a region that keeps its header (BIOS, I/O)
  }
  const uint32_t count = R[2] & 0x1FFFFF;

  CountingBus counted(bus);
  uint32_t cycles = 0;
  FUZZ_CHECK(velmora::bios_routine_execute(service, R, counted, &cycles));
  // A decompressor produces at most its declared size (plus padding), reading a few bytes
  // per byte it writes: a Huffman path visits at most 512 tree nodes per symbol and 2-bit
  // symbols give four per byte. A copy reads and writes each of its units once.
  if (decompressor) FUZZ_CHECK(counted.accesses <= (uint64_t(declared) + 64) * 4 * 520 + 4096);
  if (service == 0x0B || service == 0x0C) FUZZ_CHECK(counted.accesses <= (uint64_t(count) + 8) * 2 + 64);
  return 0;
}
