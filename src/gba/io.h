// The console's I/O register block: the 1 KiB at 0x04000000, held as plain bytes, with the
// few registers that behave (DISPSTAT/VCOUNT from the picture unit, sound forwarding, timer,
// DMA and serial control, IF acknowledge, HALTCNT, keypad). Reads return what the console
// reads back, register by register (io_readback.cpp). It also counts accesses outside the
// block and can capture every register write for diagnosis.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/snapshot.h"

namespace armv4t {
class Bus;
}

namespace gba {

struct GbaPpu;
class GbaApu;
class SerialDevice;

constexpr uint32_t kIoSize = 0x400;
// IO_0 payloads: the register block and counters, then the timing part (36 bytes); a
// payload without the timing part is accepted too.
constexpr size_t kIoSnapshotCoreSize = 1169;
constexpr size_t kIoSnapshotSize = kIoSnapshotCoreSize + 36;

// Register offsets from 0x04000000 used by more than one module.
constexpr uint32_t kIoDispcnt = 0x000;
constexpr uint32_t kIoDispstat = 0x004;
constexpr uint32_t kIoVcount = 0x006;
constexpr uint32_t kIoSoundcntH = 0x082;
constexpr uint32_t kIoSoundbias = 0x088;
constexpr uint32_t kIoSiocnt = 0x128;
constexpr uint32_t kIoKeyinput = 0x130;
constexpr uint32_t kIoKeycnt = 0x132;
constexpr uint32_t kIoIe = 0x200;
constexpr uint32_t kIoIf = 0x202;
constexpr uint32_t kIoWaitcnt = 0x204;
constexpr uint32_t kIoIme = 0x208;
constexpr uint32_t kIoPostflg = 0x300;
constexpr uint32_t kIoHaltcnt = 0x301;

// Interrupt request bits (IE/IF).
enum IrqBit : uint16_t {
  kIrqVblank = 1u << 0,
  kIrqHblank = 1u << 1,
  kIrqVcount = 1u << 2,
  kIrqTimer0 = 1u << 3,  // timer n: kIrqTimer0 << n
  kIrqSerial = 1u << 7,
  kIrqDma0 = 1u << 8,    // channel n: kIrqDma0 << n
  kIrqKeypad = 1u << 12,
};

class GbaIo {
 public:
  GbaIo();
  ~GbaIo();
  GbaIo(const GbaIo&) = delete;
  GbaIo& operator=(const GbaIo&) = delete;

  SerialDevice* serial_device = nullptr;  // attached link device, not owned
  GbaPpu* ppu = nullptr;                  // picture unit, not owned; set by the session
  armv4t::Bus* bus = nullptr;             // console bus used by DMA; set by the session
  GbaApu* apu = nullptr;                  // sound unit; set by the console bus
  uint8_t regs[kIoSize] = {};
  uint8_t halt_requested = 0;  // HALTCNT written and not yet consumed by the runtime
  uint16_t keys_host = 0x3FF;      // key source 1 (host input), 0 = pressed
  uint16_t keys_override = 0x3FF;  // key source 2 (touch mapper, scripted override)
  // Counters the debug server may read from its own thread.
  std::atomic<uint64_t> io_unhandled{0};
  std::atomic<uint64_t> dma_runs[4] = {};
  std::atomic<uint64_t> dma_units[4] = {};
  uint16_t timer_reload[4] = {};
  uint16_t timer_counter[4] = {};
  uint16_t timer_control[4] = {};  // the control word in effect (see timer_delay)
  uint32_t timer_accum[4] = {};    // cycles since timer n's last prescaler edge (kept while it runs)
  uint32_t timer_phase = 0;        // the shared prescaler, cycles modulo 1024
  uint16_t timer_next_control[4] = {};  // a control word written, not yet in effect
  uint8_t timer_delay[4] = {};          // cycles until timer_next_control takes effect
  uint32_t dma_src[4] = {};
  uint32_t dma_dst[4] = {};
  uint8_t dma_start_delay[4] = {};  // cycles until an enabled immediate channel starts
  uint32_t dma_latch[4] = {};       // the last unit a memory gave each channel (read at no memory)
  // The last unit of the last transfer stays on the bus for the instruction that runs next
  // (its guest PC and the guest clock then), for the first read that finds nothing else.
  uint32_t dma_bus_word = 0;
  uint32_t dma_bus_pc = 0;
  uint64_t dma_bus_cycles = 0;
  uint32_t dma_bus_window = 0;  // the transfer's cost: how long the CPU can stall behind it
  uint8_t dma_bus_held = 0;
  uint8_t sio_active = 0;
  uint32_t sio_countdown = 0;
  uint32_t dma_pending_cycles = 0;  // DMA cost not yet charged to the guest clock
};

// Single-writer counter bump: the guest thread is the only writer, readers see whole values.
inline void io_counter_add(std::atomic<uint64_t>& counter, uint64_t n) {
  counter.store(counter.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

// Set whenever the interrupt requests or enables, or the DMA cost owed to the CPU, may have
// changed (a register stored, an interrupt raised, a transfer run, a state loaded): the guest
// CPU runtime's next cycle charge then takes its full path, which looks at them and clears
// this once nothing is owed or requested. One word for every console: setting it too often
// only costs a full charge.
extern uint32_t g_io_cpu_attention;

// Raw little-endian register access (no behaviour), for the modules that keep registers.
inline uint16_t io_reg16(const GbaIo& io, uint32_t offset) {
  return uint16_t(io.regs[offset] | (io.regs[offset + 1] << 8));
}
inline void io_set_reg16(GbaIo& io, uint32_t offset, uint16_t value) {
  g_io_cpu_attention = 1;
  io.regs[offset] = uint8_t(value);
  io.regs[offset + 1] = uint8_t(value >> 8);
}
inline uint32_t io_reg32(const GbaIo& io, uint32_t offset) {
  return uint32_t(io_reg16(io, offset)) | (uint32_t(io_reg16(io, offset + 2)) << 16);
}

// Guest accesses, with the offset from 0x04000000. Reads return only the bits the console
// lets a guest read back; bits whose halfword has no readable register read 0 here and
// take the bus's open-bus value (io_open_bus_mask).
uint8_t io_read8(GbaIo& io, uint32_t offset);
uint16_t io_read16(GbaIo& io, uint32_t offset);
uint32_t io_read32(GbaIo& io, uint32_t offset);
void io_write8(GbaIo& io, uint32_t offset, uint8_t value);
void io_write16(GbaIo& io, uint32_t offset, uint16_t value);
void io_write32(GbaIo& io, uint32_t offset, uint32_t value);

// Read-back rules of each halfword of the block (io_readback.cpp): the bits a read returns,
// and all ones where no readable register answers (write-only registers, gaps in the map,
// everything past the block), whose reads return the open-bus value instead.
struct IoReadRule {
  uint16_t mask;
  uint16_t open_bus;
};
extern const std::array<IoReadRule, kIoSize / 2> g_io_read_rules;

inline uint16_t io_read_mask(uint32_t offset) {
  return offset < kIoSize ? g_io_read_rules[offset / 2].mask : 0;
}
inline uint16_t io_open_bus_mask(uint32_t offset) {
  return offset < kIoSize ? g_io_read_rules[offset / 2].open_bus : 0xFFFF;
}

// Interrupts: IF |= bits; pending when IME bit 0 is set and IE & IF is nonzero.
void io_raise_irq(GbaIo& io, uint16_t bits);
bool io_irq_pending(const GbaIo& io);
uint16_t io_dispstat(const GbaIo& io);

// Key sources (10 bits, a set bit = not pressed); KEYINPUT is their AND.
void io_set_keys(GbaIo& io, uint16_t keys);
void io_set_keys_override(GbaIo& io, uint16_t keys);
void io_keypad_irq_check(GbaIo& io);

void io_unhandled_access(GbaIo& io, uint32_t offset, uint32_t value, bool is_write, uint8_t width);

// Process-wide capture of register writes (VELMORA_MMIO_CAP / VELMORA_MMIO_DUMP).
struct MmioCaptureEntry {
  uint64_t cycle;
  uint32_t address;
  uint32_t value;
  uint32_t width;
  uint32_t pc;
};
constexpr uint64_t kMmioCaptureSlots = 0x40000;
bool mmio_capture_enabled();
void mmio_capture_record(uint32_t address, uint32_t value, uint32_t width);
uint64_t mmio_capture_count();
uint64_t mmio_capture_dropped();
uint64_t mmio_capture_window(uint64_t first, uint64_t max, MmioCaptureEntry* out,
                             uint64_t* out_first);

// The IO_0 save-state payload. The check parses a payload into nothing and reports the
// first problem (wrong size, a value out of range); the read checks first and, when the
// payload is bad, clears the reader's ok flag and leaves the block exactly as it was.
void io_snapshot_write(const GbaIo& io, velmora::SnapshotBytes& out);
bool io_snapshot_check(const uint8_t* data, size_t size, std::string* error);
bool io_snapshot_read(GbaIo& io, velmora::SnapshotReader& r, std::string* error = nullptr);

// Test-only: forget the process-wide capture ring, unhandled-report set and cached switches.
void io_reset_process_state_for_tests();

}  // namespace gba
