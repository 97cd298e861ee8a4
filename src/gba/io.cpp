/*
 * Decodes guest accesses to the I/O registers. An access goes to the serial device if that owns
 * the offset, is counted as unhandled if it lies outside the block, and otherwise reaches the
 * register array, with live values composed on reads and side effects started on writes. Halfword
 * writes carry the timer, DMA, serial and keypad behaviour; word writes outside the sound range
 * are split into halfwords, while byte writes mostly just store. Accepted writes are also logged
 * in a process-wide capture ring. The snapshot functions at the end save, check and restore the
 * whole block through one shared field list.
 */
#include "gba/io.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "common/env.h"
#include "gba/dma.h"
#include "gba/io_devices.h"
#include "gba/runtime_link.h"
#include "gba/serial.h"
#include "gba/timer.h"

namespace gba {

// Set by each write entry point, by a raised interrupt and by a snapshot load, even when the write
// itself turns out to have no effect. Nothing here clears it.
uint32_t g_io_cpu_attention = 1;

namespace {

constexpr uint32_t kCaptureOnlyOffset = 0x410;

bool in_sound_range(uint32_t offset) { return offset >= 0x060 && offset <= 0x0AF; }

// Reload registers lie 4 bytes apart from 0x100 and control registers from 0x102, so 0x108 is the
// reload of timer 2 and 0x106 the control of timer 1. Both helpers return -1 for other offsets,
// which callers use to fall through to the next kind of register.
int timer_of_reload(uint32_t offset) {
  return (offset >= 0x100 && offset <= 0x10C && (offset & 3) == 0) ? int((offset - 0x100) / 4)
                                                                   : -1;
}
int timer_of_control(uint32_t offset) {
  return (offset >= 0x102 && offset <= 0x10E && (offset & 3) == 2) ? int((offset - 0x102) / 4)
                                                                   : -1;
}
int dma_of_control(uint32_t offset) {
  for (int n = 0; n < 4; ++n) {
    if (offset == dma_cnt_h_offset(n)) return n;
  }
  return -1;
}

// DISPSTAT bits 0-2 (VBlank, HBlank, VCOUNT match) as the picture unit shows them now.
uint16_t dispstat_flags(const GbaIo& io, uint16_t stored) {
  uint16_t flags = 0;
  if (io_ppu_line(io) >= 160) flags |= 1;
  if (io_ppu_dot(io) >= 252) flags |= 2;
  // The upper byte of the stored DISPSTAT is the line the guest wants matched.
  if (io_ppu_vcount(io) == (stored >> 8)) flags |= 4;
  return flags;
}

// Tells the picture unit that a reference point of background 2 or 3 was written; the last
// argument is true for the second of its two words (0x02C or 0x03C).
void mark_affine(GbaIo& io, uint32_t offset) {
  if (io.ppu == nullptr) return;
  if (offset >= 0x028 && offset <= 0x02F) io_ppu_mark_affine_written(io, 2, offset >= 0x02C);
  if (offset >= 0x038 && offset <= 0x03F) io_ppu_mark_affine_written(io, 3, offset >= 0x03C);
}

// DISPSTAT, VCOUNT and the timer counters, composed when read.
[[gnu::noinline]] uint16_t read16_composed(GbaIo& io, uint32_t offset) {
  uint16_t value;
  if (offset == kIoVcount) {
    value = io.ppu ? io_ppu_vcount(io) : 0;
  } else if (offset == kIoDispstat && io.ppu) {
    const uint16_t stored = io_reg16(io, kIoDispstat);
    // The low three stored bits are replaced by live flags, while the rest keeps what the guest
    // wrote. Without a picture unit the stored value is returned as it is.
    value = uint16_t((stored & ~7u) | dispstat_flags(io, stored));
  } else if (const int timer = timer_of_reload(offset); timer >= 0) {
    value = io.timer_counter[timer];
  } else {
    value = io_reg16(io, offset);
  }
  return uint16_t(value & io_read_mask(offset));
}

// A halfword inside the block as a read returns it (before the open-bus bits are added).
inline uint16_t read16_register(GbaIo& io, uint32_t offset) {
  if (offset == kIoVcount) return io.ppu ? io_ppu_vcount(io) : 0;  // the line-poll fast path
  if (offset < kIoVcount || (offset >= 0x100 && offset <= 0x10C)) return read16_composed(io, offset);
  return uint16_t(io_reg16(io, offset) & io_read_mask(offset));
}

// 16-bit write inside the block (bounds and link device already handled, capture done).
void write16_register(GbaIo& io, uint32_t offset, uint16_t value) {
  // The sound unit is told in addition to the storage below, not instead of it, so the registers
  // still read back.
  if (io.apu && in_sound_range(offset)) io_sound_write16(io, offset, value);
  switch (offset) {
    case kIoDispstat:
      // Bits 0-2 are status flags that the guest cannot change, so the stored ones are kept.
      io_set_reg16(io, offset, uint16_t((io_reg16(io, offset) & 7u) | (value & ~7u)));
      return;
    case kIoVcount:
    case kIoKeyinput:
      return;
    case kIoSoundcntH:
      // Drops bits 11 and 15, the FIFO reset strobes, so they never read back as set.
      io_set_reg16(io, offset, uint16_t(value & 0x77FF));
      return;
    case kIoSiocnt: {
      // The old value must be fetched before the store, because the serial code is given both to
      // see what changed. The DMA case below does the same.
      const uint16_t old = io_reg16(io, offset);
      io_set_reg16(io, offset, value);
      serial_write_siocnt(io, old, value);
      return;
    }
    case kIoKeycnt:
      io_set_reg16(io, offset, value);
      // Checked here as well as on key changes, so that enabling the interrupt while the keys are
      // already down raises it at once.
      io_keypad_irq_check(io);
      return;
    case kIoIf:
      // Writing 1 to a bit acknowledges that interrupt: with IF at 0x0009, writing 0x0001 leaves
      // 0x0008.
      io_set_reg16(io, offset, uint16_t(io_reg16(io, offset) & ~value));
      return;
    default:
      break;
  }
  if (const int t = timer_of_reload(offset); t >= 0) {
    timer_write_reload(io, t, value);
    return;
  }
  if (const int t = timer_of_control(offset); t >= 0) {
    timer_write_control(io, t, value);
    return;
  }
  if (const int ch = dma_of_control(offset); ch >= 0) {
    const uint16_t old = io_reg16(io, offset);
    io_set_reg16(io, offset, value);
    dma_write_control(io, ch, old, value);
    return;
  }
  io_set_reg16(io, offset, value);
  if ((offset >= 0x028 && offset <= 0x02E) || (offset >= 0x038 && offset <= 0x03E)) {
    mark_affine(io, offset);
  }
}

// --- unhandled-access reports ---

struct UnhandledReports {
  // Guards all the fields below. keys holds the accesses already printed, and suppressed is set
  // once the limit message has gone out.
  std::mutex lock;
  bool decided = false;
  bool verbose = false;
  bool suppressed = false;
  std::unordered_set<uint64_t> keys;
};
UnhandledReports& unhandled_reports() {
  static UnhandledReports reports;
  return reports;
}
constexpr size_t kMaxUnhandledReports = 64;

// --- MMIO capture ring ---

struct CaptureRing {
  // count is the number of writes ever recorded, not the number held; entry i lives in slot i
  // modulo the ring size. The ring itself is allocated by the first recorded write.
  std::once_flag decided_once;
  bool enabled = false;
  std::atomic<MmioCaptureEntry*> ring{nullptr};
  std::atomic<uint64_t> count{0};
};
CaptureRing* g_capture = new CaptureRing();  // process-wide; never destroyed (threads read it)

}  // namespace

GbaIo::GbaIo() {
  // Key bits are active low, so 0x3FF means that no key is pressed.
  io_set_reg16(*this, kIoKeyinput, 0x3FF);
  io_set_reg16(*this, kIoSoundbias, 0x200);
}

GbaIo::~GbaIo() { io_attach_serial(*this, nullptr); }

uint8_t io_read8(GbaIo& io, uint32_t offset) {
  if (serial_device_owns(io, offset)) {
    const uint16_t half = io.serial_device->read16(offset & ~1u);
    return uint8_t(half >> (8 * (offset & 1)));
  }
  if (offset >= kIoSize) {
    io_unhandled_access(io, offset, 0, false, 1);
    return 0;
  }
  // The byte lane of the halfword read: live timer counters, composed DISPSTAT and VCOUNT
  // and the read masks apply to byte reads as well.
  return uint8_t(read16_register(io, offset & ~1u) >> (8 * (offset & 1)));
}

uint16_t io_read16(GbaIo& io, uint32_t offset) {
  if (serial_device_owns(io, offset)) return io.serial_device->read16(offset);
  if (offset + 1 >= kIoSize) {
    io_unhandled_access(io, offset, 0, false, 2);
    return 0;
  }
  return read16_register(io, offset);
}

uint32_t io_read32(GbaIo& io, uint32_t offset) {
  // The second test catches wraparound: for 0xFFFFFFFE, offset + 3 is 1, which would pass the
  // first test alone.
  if (offset + 3 >= kIoSize || offset + 3 < offset) {
    io_unhandled_access(io, offset, 0, false, 4);
    return 0;
  }
  return uint32_t(io_read16(io, offset)) | (uint32_t(io_read16(io, offset + 2)) << 16);
}

void io_write8(GbaIo& io, uint32_t offset, uint8_t value) {
  g_io_cpu_attention = 1;
  if (serial_device_owns(io, offset)) {
    const uint32_t shift = 8 * (offset & 1);
    // The device takes halfwords only, so the byte moves to its lane and the mask names the valid
    // bits: at an odd offset, value 0x12 becomes 0x1200 with mask 0xFF00.
    io.serial_device->write16(offset & ~1u, uint16_t(value << shift), uint16_t(0xFF << shift));
    return;
  }
  // Tested before the bounds check, so the write is recorded but neither stored nor reported as
  // unhandled.
  if (offset == kCaptureOnlyOffset) {
    mmio_capture_record(0x04000000 + offset, value, 1);
    return;
  }
  if (offset >= kIoSize) {
    io_unhandled_access(io, offset, value, true, 1);
    return;
  }
  mmio_capture_record(0x04000000 + offset, value, 1);
  if (io.apu && in_sound_range(offset)) io_sound_write8(io, offset, value);
  switch (offset) {
    case kIoKeyinput:
    case kIoKeyinput + 1:
      return;
    case kIoIf:
    case kIoIf + 1:
      io.regs[offset] = uint8_t(io.regs[offset] & ~value);
      return;
    case kIoPostflg:
      io.regs[offset] = value & 1;
      return;
    case kIoHaltcnt:
      io.regs[offset] = value;
      // The halt is requested whatever value was written; the value stays readable in the
      // register.
      io.halt_requested = 1;
      return;
    default:
      // Control registers take 8-bit writes as plain storage: no timer, DMA, serial or
      // keypad behaviour.
      io.regs[offset] = value;
      mark_affine(io, offset);
      return;
  }
}

void io_write16(GbaIo& io, uint32_t offset, uint16_t value) {
  g_io_cpu_attention = 1;
  if (serial_device_owns(io, offset)) {
    io.serial_device->write16(offset, value, 0xFFFF);
    return;
  }
  if (offset + 1 >= kIoSize) {
    io_unhandled_access(io, offset, value, true, 2);
    return;
  }
  mmio_capture_record(0x04000000 + offset, value, 2);
  write16_register(io, offset, value);
}

void io_write32(GbaIo& io, uint32_t offset, uint32_t value) {
  g_io_cpu_attention = 1;
  if (offset + 3 >= kIoSize || offset + 3 < offset) {
    io_unhandled_access(io, offset, value, true, 4);
    return;
  }
  mmio_capture_record(0x04000000 + offset, value, 4);
  // The sound unit gets the word in one call instead of two halfwords. This path bypasses
  // write16_register, so it must store the bytes itself and repeat the SOUNDCNT_H mask: byte 0x083
  // AND 0x77 clears bits 11 and 15 of that register.
  if (io.apu && in_sound_range(offset)) {
    io_sound_write32(io, offset, value);
    for (uint32_t i = 0; i < 4; ++i) io.regs[offset + i] = uint8_t(value >> (8 * i));
    if (offset == 0x080) io.regs[0x083] &= 0x77;
    return;
  }
  // Two halves, low first, each with the 16-bit rules (the capture above stands for both).
  for (uint32_t half = 0; half < 2; ++half) {
    const uint32_t o = offset + 2 * half;
    const uint16_t v = uint16_t(value >> (16 * half));
    // Ownership is tested for each half, since the device may own only one of them.
    if (serial_device_owns(io, o)) {
      io.serial_device->write16(o, v, 0xFFFF);
    } else {
      write16_register(io, o, v);
    }
  }
}

// Only adds bits to IF; whether the CPU should take the interrupt is decided in io_irq_pending
// from IME and IE.
void io_raise_irq(GbaIo& io, uint16_t bits) {
  g_io_cpu_attention = 1;
  io_set_reg16(io, kIoIf, uint16_t(io_reg16(io, kIoIf) | bits));
}

bool io_irq_pending(const GbaIo& io) {
  return (io.regs[kIoIme] & 1) && (io_reg16(io, kIoIe) & io_reg16(io, kIoIf)) != 0;
}

uint16_t io_dispstat(const GbaIo& io) { return io_reg16(io, kIoDispstat); }

// The host and override key sets are ANDed. As a pressed key is a 0 bit, a key counts as pressed
// when either source presses it: 0x3FE and 0x3F7 give 0x3F6, two keys down.
void io_set_keys(GbaIo& io, uint16_t keys) {
  io.keys_host = keys & 0x3FF;
  io_set_reg16(io, kIoKeyinput, uint16_t(io.keys_host & io.keys_override & 0x3FF));
  io_keypad_irq_check(io);
}

void io_set_keys_override(GbaIo& io, uint16_t keys) {
  io.keys_override = keys & 0x3FF;
  io_set_reg16(io, kIoKeyinput, uint16_t(io.keys_host & io.keys_override & 0x3FF));
  io_keypad_irq_check(io);
}

// Bit 14 of KEYCNT enables the interrupt and bit 15 asks for all selected keys instead of one of
// them. With select 0x003, all mode needs both keys down. An empty selection returns early,
// because all mode would otherwise match with nothing pressed. The test is on levels, so each call
// made while it holds raises the interrupt again.
void io_keypad_irq_check(GbaIo& io) {
  const uint16_t keycnt = io_reg16(io, kIoKeycnt);
  if (!(keycnt & 0x4000)) return;
  const uint16_t select = keycnt & 0x3FF;
  if (select == 0) return;
  const uint16_t pressed = uint16_t(~(io.keys_host & io.keys_override) & select);
  const bool all_mode = keycnt & 0x8000;
  if (all_mode ? pressed == select : pressed != 0) io_raise_irq(io, kIrqKeypad);
}

void io_unhandled_access(GbaIo& io, uint32_t offset, uint32_t value, bool is_write,
                         uint8_t width) {
  // Counted before the reporting checks, so the total is complete even when nothing is printed.
  io_counter_add(io.io_unhandled, 1);
  UnhandledReports& reports = unhandled_reports();
  std::lock_guard<std::mutex> hold(reports.lock);
  if (!reports.decided) {
    reports.verbose = common::env_on("VELMORA_VERBOSE_IO_WARNINGS");
    reports.decided = true;
  }
  if (!reports.verbose || reports.suppressed) return;
  // One report for each offset, width and direction: a 2-byte write at offset 0x800 has the key
  // 0x08000201. Repeats stay silent, and a 65th distinct key prints the suppression message
  // instead.
  const uint64_t key = (uint64_t(offset) << 16) | (uint64_t(width) << 8) | (is_write ? 1 : 0);
  if (reports.keys.count(key)) return;
  if (reports.keys.size() >= kMaxUnhandledReports) {
    reports.suppressed = true;
    std::fprintf(stderr,
                 "[gba:io] further unhandled-I/O warnings suppressed; the aggregate "
                 "io_unhandled counter remains available\n");
    return;
  }
  reports.keys.insert(key);
  std::fprintf(stderr, "[gba:io] unhandled %s%u @ 0x%08x = 0x%x pc=0x%08x cycles=%llu\n",
               is_write ? "W" : "R", unsigned(width), 0x04000000u + offset, value,
               runtime_link_current_pc(), static_cast<unsigned long long>(runtime_link_cycles()));
}

bool mmio_capture_enabled() {
  // The environment is read once for each CaptureRing, so later changes to the variables have no
  // effect. A non-empty dump variable turns capture on by itself.
  std::call_once(g_capture->decided_once, [] {
    const auto dump = common::env_get("VELMORA_MMIO_DUMP");
    g_capture->enabled = common::env_on("VELMORA_MMIO_CAP") || (dump && !dump->empty());
  });
  return g_capture->enabled;
}

// Expects a single recording thread: count is loaded and stored rather than incremented
// atomically, and nothing guards the first allocation. If that allocation fails, the write is not
// recorded and the next one tries again.
void mmio_capture_record(uint32_t address, uint32_t value, uint32_t width) {
  if (!mmio_capture_enabled()) return;
  MmioCaptureEntry* ring = g_capture->ring.load(std::memory_order_acquire);
  if (ring == nullptr) {
    ring = static_cast<MmioCaptureEntry*>(std::calloc(kMmioCaptureSlots, sizeof(MmioCaptureEntry)));
    if (ring == nullptr) return;
    g_capture->ring.store(ring, std::memory_order_release);
  }
  const uint64_t n = g_capture->count.load(std::memory_order_relaxed);
  // Masking replaces the modulo, which needs a power-of-two slot count. The entry is filled before
  // count is stored with release order, so a reader that sees the new count also sees the entry.
  ring[n & (kMmioCaptureSlots - 1)] =
      MmioCaptureEntry{runtime_link_cycles(), address, value, width, runtime_link_current_pc()};
  g_capture->count.store(n + 1, std::memory_order_release);
}

uint64_t mmio_capture_count() { return g_capture->count.load(std::memory_order_acquire); }

uint64_t mmio_capture_dropped() {
  const uint64_t n = mmio_capture_count();
  return (mmio_capture_enabled() && n > kMmioCaptureSlots) ? n - kMmioCaptureSlots : 0;
}

uint64_t mmio_capture_window(uint64_t first, uint64_t max, MmioCaptureEntry* out,
                             uint64_t* out_first) {
  const MmioCaptureEntry* ring = g_capture->ring.load(std::memory_order_acquire);
  if (!mmio_capture_enabled() || ring == nullptr || max == 0 || out == nullptr) {
    if (out_first) *out_first = first;
    return 0;
  }
  const uint64_t count = mmio_capture_count();
  uint64_t start = first;
  // Entries older than one ring length are overwritten, so the start moves up to the oldest one
  // held: with 10 more writes than slots, a request from 0 starts at 10. out_first lets the caller
  // notice the gap.
  if (count > kMmioCaptureSlots && start < count - kMmioCaptureSlots) {
    start = count - kMmioCaptureSlots;
  }
  if (out_first) *out_first = start;
  if (start >= count) return 0;
  const uint64_t n = std::min(count - start, max);
  for (uint64_t i = 0; i < n; ++i) out[i] = ring[(start + i) & (kMmioCaptureSlots - 1)];
  return n;
}

void io_reset_process_state_for_tests() {
  MmioCaptureEntry* ring = g_capture->ring.exchange(nullptr);
  std::free(ring);
  // A once_flag cannot be reset, so the whole object is replaced to have the environment read
  // again. No other thread may be using the capture at this point.
  delete g_capture;
  g_capture = new CaptureRing();
  UnhandledReports& reports = unhandled_reports();
  std::lock_guard<std::mutex> hold(reports.lock);
  reports.decided = false;
  reports.verbose = false;
  reports.suppressed = false;
  reports.keys.clear();
}

// --- IO_0 payload ---

namespace {

using velmora::SnapshotPass;
using velmora::snapshot_field;
using velmora::snapshot_storing;
using velmora::snapshot_writing;

// A counter kept atomic for the debug threads; a load before the field, a store after it.
void counter_field(SnapshotPass& p, std::atomic<uint64_t>& counter) {
  uint64_t value = counter.load(std::memory_order_relaxed);
  value = snapshot_field(p, value);
  if (snapshot_storing(p)) counter.store(value, std::memory_order_relaxed);
}

// The timing part: the shared prescaler, control writes and DMA starts still pending, and
// each channel's latch. A payload written without it has nothing pending, and the shared
// prescaler where the remainder of the longest prescaler in use puts it.
void timing_fields(SnapshotPass& p, GbaIo& io, bool present, const uint32_t (&accum)[4],
                   const uint16_t (&control)[4], uint32_t* phase, uint8_t (&delay)[4],
                   uint8_t (&dma_delay)[4]) {
  if (present) {
    *phase = snapshot_field(p, io.timer_phase);
    velmora::snapshot_fields(p, io.timer_next_control);
    for (int n = 0; n < 4; ++n) delay[n] = snapshot_field(p, io.timer_delay[n]);
    for (int n = 0; n < 4; ++n) dma_delay[n] = snapshot_field(p, io.dma_start_delay[n]);
    velmora::snapshot_fields(p, io.dma_latch);
    return;
  }
  // Works on the control and remainder values from the payload, so it also holds in a pass that
  // stores nothing. On a tie the lowest timer wins: prescaler selections 1, 3, 0, 3 pick timer 1.
  int longest = 0;
  for (int n = 1; n < 4; ++n) {
    if ((control[n] & 3) > (control[longest] & 3)) longest = n;
  }
  *phase = accum[longest];
  for (int n = 0; n < 4; ++n) delay[n] = dma_delay[n] = 0;
  if (!snapshot_storing(p)) return;
  io.timer_phase = *phase;
  for (int n = 0; n < 4; ++n) {
    // The next control value equals the current one, so no change is left waiting.
    io.timer_next_control[n] = io.timer_control[n];
    io.timer_delay[n] = 0;
    io.dma_start_delay[n] = 0;
    io.dma_latch[n] = 0;
  }
}

// Used by the write, check and read passes alike, so the order of the calls is the payload layout:
// moving one changes the format.
void io0_fields(SnapshotPass& p, GbaIo& io, size_t size) {
  using velmora::snapshot_require;
  velmora::snapshot_block(p, io.regs, kIoSize);
  const uint8_t halt = snapshot_field(p, io.halt_requested);
  counter_field(p, io.io_unhandled);
  for (auto& c : io.dma_runs) counter_field(p, c);
  for (auto& c : io.dma_units) counter_field(p, c);
  velmora::snapshot_fields(p, io.timer_reload);
  velmora::snapshot_fields(p, io.timer_counter);
  uint16_t control[4];
  for (int n = 0; n < 4; ++n) control[n] = snapshot_field(p, io.timer_control[n]);
  // Each timer's prescaler remainder, from the shared prescaler.
  uint32_t accum[4];
  for (int n = 0; n < 4; ++n) {
    // The mask gives the remainder because prescalers are powers of two: with a prescaler of 64, a
    // phase of 200 gives 200 & 63 = 8.
    uint32_t remainder = io.timer_phase & (kTimerPrescaler[io.timer_control[n] & 3] - 1);
    accum[n] = snapshot_field(p, remainder);
    if (snapshot_storing(p)) io.timer_accum[n] = accum[n];
  }
  velmora::snapshot_fields(p, io.dma_src);
  velmora::snapshot_fields(p, io.dma_dst);
  uint32_t phase = 0;
  uint8_t delay[4], dma_delay[4];
  timing_fields(p, io, snapshot_writing(p) || size == kIoSnapshotSize, accum, control, &phase,
                delay, dma_delay);

  // In a read pass these checks run after the fields have been stored, so they cannot protect the
  // live state; io_snapshot_read therefore runs a check pass first.
  snapshot_require(p, halt <= 1, "IO_0 payload: halt flag out of range");
  snapshot_require(p, phase < kTimerPrescaler[3], "IO_0 payload: timer prescaler out of range");
  for (int n = 0; n < 4; ++n) {
    const std::string timer = "IO_0 payload: timer " + std::to_string(n);
    // The remainder is always below the largest prescaler.
    snapshot_require(p, accum[n] < kTimerPrescaler[3], timer + " prescaler remainder out of range");
    snapshot_require(p, delay[n] <= kTimerStartDelay, timer + " control delay out of range");
    snapshot_require(p, dma_delay[n] <= kDmaStartDelay,
                     "IO_0 payload: DMA " + std::to_string(n) + " start delay out of range");
  }
}

// Accepts the full payload and the shorter one without the timing part; the message names only the
// full size.
bool size_ok(const uint8_t* data, size_t size, std::string* error) {
  if (data != nullptr && (size == kIoSnapshotSize || size == kIoSnapshotCoreSize)) return true;
  if (error)
    *error = "IO_0 payload has " + std::to_string(size) + " bytes, expected " +
             std::to_string(kIoSnapshotSize);
  return false;
}

}  // namespace

void io_snapshot_write(const GbaIo& io, velmora::SnapshotBytes& out) {
  SnapshotPass p = velmora::snapshot_write_pass(out);
  io0_fields(p, const_cast<GbaIo&>(io), kIoSnapshotSize);  // a write pass never stores
}

bool io_snapshot_check(const uint8_t* data, size_t size, std::string* error) {
  if (!size_ok(data, size, error)) return false;
  SnapshotPass p = velmora::snapshot_read_pass(data, size, velmora::SnapshotMode::kCheck);
  // Runs the fields against a scratch block, so a bad payload is found without touching a live
  // one.
  io0_fields(p, velmora::snapshot_check_target<GbaIo>(), size);
  if (velmora::snapshot_pass_ok(p)) return true;
  if (error) *error = velmora::snapshot_fault(p, "IO_0 payload truncated");
  return false;
}

// Everything left in the reader must be exactly one payload, since the remaining length decides
// which of the two layouts it is. On failure the reader is marked bad, its cursor stays put and
// the registers are unchanged.
bool io_snapshot_read(GbaIo& io, velmora::SnapshotReader& r, std::string* error) {
  g_io_cpu_attention = 1;
  const size_t available = velmora::snapshot_remaining(r);
  if (!io_snapshot_check(r.cur, available, error)) {
    r.ok = false;
    return false;
  }
  const size_t size = available == kIoSnapshotSize ? kIoSnapshotSize : kIoSnapshotCoreSize;
  SnapshotPass p = velmora::snapshot_read_pass(r.cur, size, velmora::SnapshotMode::kRead);
  io0_fields(p, io, size);
  r.cur += size;
  // Not part of the payload, so it is cleared rather than carried over from before the load.
  io.dma_bus_held = 0;
  return true;
}

}  // namespace gba
