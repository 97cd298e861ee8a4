#include "gba/dma.h"

#include <cstdio>
#include <optional>

#include "common/env.h"
#include "common/invariant.h"
#include "gba/cpu_bus.h"
#include "gba/io.h"
#include "gba/runtime_link.h"

namespace gba {

namespace {

constexpr uint16_t kCntEnable = 0x8000;
constexpr uint16_t kCntIrq = 0x4000;
constexpr uint16_t kCntWord = 0x0400;
constexpr uint16_t kCntRepeat = 0x0200;

// Video capture (channel 3, special timing) runs on these lines and stops on the next.
constexpr uint32_t kCaptureFirstLine = 2;
constexpr uint32_t kCaptureLastLine = 161;

// A transfer can write DMA control registers and so start another transfer from inside
// itself. The hardware never nests; a guest that keeps re-arming channels from a DMA must
// not exhaust the host stack, so nested starts beyond this depth stay armed without running.
constexpr int kMaxNesting = 4;
thread_local int t_nesting = 0;

// Every start tests the cap before it takes a guard.
struct NestGuard {
  NestGuard() {
    VELMORA_INVARIANT(t_nesting >= 0 && t_nesting < kMaxNesting);
    ++t_nesting;
  }
  ~NestGuard() {
    VELMORA_INVARIANT(t_nesting > 0);
    --t_nesting;
  }
};

uint32_t unit_count(const GbaIo& io, int n) {
  const uint32_t count = io_reg16(io, dma_cnt_l_offset(n));
  if (count != 0) return count;
  return n == 3 ? 0x10000 : 0x4000;
}

uint16_t control(const GbaIo& io, int n) { return io_reg16(io, dma_cnt_h_offset(n)); }

// The address lines each channel has: channel 0 reaches internal memory only, and only
// channel 3 writes to the cartridge (the EEPROM).
uint32_t source_mask(int n) { return n == 0 ? 0x07FFFFFF : 0x0FFFFFFF; }
uint32_t destination_mask(int n) { return n == 3 ? 0x0FFFFFFF : 0x07FFFFFF; }

// The kinds of run. They share one transfer loop and differ where the text says they do:
// where the addresses come from and where they go afterwards, how source control 3 counts,
// whether the destination moves, and how the watch trace words its line.
enum class RunKind { kImmediate, kTimed, kSoundFifo };

// Address step of one unit for control bits 0 (increment), 1 (decrement), 2 (fixed) and 3:
// destination control 3 increments (its reload happens after the run); source control 3
// has no reload and increments in an immediate run but stays fixed in a timed one.
int32_t step_for(uint32_t control, uint32_t size, bool three_increments) {
  switch (control) {
    case 0: return int32_t(size);
    case 1: return -int32_t(size);
    case 3: return three_increments ? int32_t(size) : 0;
    default: return 0;
  }
}

// A source in cartridge ROM always increments, whatever the source control says.
int32_t source_step(uint32_t source, uint32_t control, uint32_t size, bool three_increments) {
  if (source >= 0x08000000 && source < 0x0E000000) return int32_t(size);
  return step_for(control, size, three_increments);
}

// Bits of a unit read at `src` that no I/O register drives (the open-bus lanes).
uint32_t open_io_lanes(uint32_t src, bool word) {
  if ((src >> 24) != 0x04) return 0;
  const uint32_t offset = src - 0x04000000;
  if (!word) return io_open_bus_mask(offset);
  return io_open_bus_mask(offset) | uint32_t(io_open_bus_mask(offset + 2)) << 16;
}

// Moves one unit of channel n through the bus. Where no memory answers below EWRAM (the
// BIOS, which a DMA cannot read, and the unused space after it) the channel reads its own
// latch, the last unit a memory gave it, and the latch stays as it was (a halfword it
// answered leaves both halves in place). Elsewhere the bus's open-bus value answers: for the
// first unit what the CPU left there, after it this transfer's previous unit; the unit read
// becomes the latch, a halfword in both halves.
void move_unit(GbaIo& io, armv4t::Bus& bus, int n, bool word, uint32_t src, uint32_t dst, bool first) {
  const uint32_t latch = word ? io.dma_latch[n] : (io.dma_latch[n] >> (8 * (src & 2))) & 0xFFFF;
  uint32_t value = word ? bus.read32(src) : bus.read16(src);
  const bool latch_answers = src < 0x02000000;
  if (latch_answers) {
    value = latch;
  } else if (!first) {
    const uint32_t open = open_io_lanes(src, word);
    value = (value & ~open) | (latch & open);
  }
  if (word) {
    bus.write32(dst, value);
  } else {
    bus.write16(dst, uint16_t(value));
  }
  if (!latch_answers) io.dma_latch[n] = word ? value : value * 0x10001u;
}

// The transfer's last unit stays on the bus for the instruction the CPU runs next.
void leave_on_bus(GbaIo& io, int n, uint32_t cost) {
  io.dma_bus_word = io.dma_latch[n];
  io.dma_bus_pc = runtime_link_current_pc();
  io.dma_bus_cycles = runtime_link_cycles();
  io.dma_bus_window = cost;
  io.dma_bus_held = 1;
}

uint32_t read_back(armv4t::Bus& bus, bool word, uint32_t address) {
  return word ? bus.read32(address) : bus.read16(address);
}

// VELMORA_DMA_WATCH_ADDR, read once per process per path.
struct WatchAddress {
  bool loaded = false;
  std::optional<uint64_t> value;
};
WatchAddress g_watch_immediate;
WatchAddress g_watch_timed;

const std::optional<uint64_t>& watch_address(WatchAddress& w) {
  if (!w.loaded) {
    w.value = common::env_u64_base0("VELMORA_DMA_WATCH_ADDR");
    w.loaded = true;
  }
  return w.value;
}

// One run's units, addresses and steps.
struct Transfer {
  bool word = false;
  uint32_t count = 0;
  uint32_t src = 0, dst = 0;  // the next unit's addresses
  int32_t src_step = 0, dst_step = 0;
};

// Where a run starts and how it moves: an immediate run from SAD and DAD (the channel's
// address lines, then unit alignment), a timed run from the channel's internal addresses,
// a FIFO refill (four words) from the internal addresses or, before its first run, SAD and
// DAD.
Transfer plan_transfer(const GbaIo& io, int n, uint16_t cnt, RunKind kind) {
  Transfer t;
  t.word = kind == RunKind::kSoundFifo || (cnt & kCntWord);
  const uint32_t size = t.word ? 4 : 2;
  const uint32_t align = t.word ? ~3u : ~1u;
  const uint32_t sad = io_reg32(io, dma_sad_offset(n)) & source_mask(n);
  const uint32_t dad = io_reg32(io, dma_dad_offset(n)) & destination_mask(n);
  switch (kind) {
    case RunKind::kImmediate:
      t.src = sad & align;
      t.dst = dad & align;
      t.count = unit_count(io, n);
      break;
    case RunKind::kTimed:
      t.src = io.dma_src[n] & align;
      t.dst = io.dma_dst[n] & align;
      t.count = unit_count(io, n);
      break;
    case RunKind::kSoundFifo:
      t.src = (io.dma_src[n] ? io.dma_src[n] : sad) & align;
      t.dst = (io.dma_dst[n] ? io.dma_dst[n] : dad) & align;
      t.count = 4;
      break;
  }
  t.src_step = source_step(t.src, (cnt >> 7) & 3, size, kind != RunKind::kTimed);
  // The FIFO register is one address: the destination of a refill never moves.
  t.dst_step = kind == RunKind::kSoundFifo ? 0 : step_for((cnt >> 5) & 3, size, true);
  return t;
}

// The watch trace's line for a unit written at the watched address.
void report_watch(RunKind kind, uint32_t mode, int n, uint32_t start_dst, const Transfer& t,
                  uint32_t value, uint32_t index, uint16_t cnt) {
  const uint32_t size = t.word ? 4 : 2;
  if (kind == RunKind::kImmediate) {
    std::fprintf(stderr,
                 "[dma-watch] ch=%d dad=0x%08X (hit 0x%08X) src=0x%08X val=0x%08X size=%u "
                 "word=%u/%u cnt_h=0x%04X\n",
                 n, start_dst, t.dst, t.src, value, size, index, t.count, cnt);
  } else {
    std::fprintf(stderr,
                 "[dma-watch:timed] mode=%d ch=%d dad=0x%08X src=0x%08X val=0x%08X size=%u "
                 "word=%u/%u cnt_h=0x%04X\n",
                 int(mode), n, t.dst, t.src, value, size, index, t.count, cnt);
  }
}

// The one transfer loop: the run's cost charged, every unit moved through the bus (watched
// destinations reported), the last unit left on the bus; afterwards the internal addresses
// as the kind of run keeps them, the channel disabled unless it repeats, its interrupt.
void run_channel(GbaIo& io, armv4t::Bus& bus, int n, RunKind kind, uint32_t mode) {
  const uint16_t cnt = control(io, n);
  Transfer t = plan_transfer(io, n, cnt, kind);
  const uint32_t start_dst = t.dst;
  const uint32_t cost = dma_access_cycles(io, t.src, t.dst, t.word, t.count);
  io.dma_pending_cycles += cost;
  g_io_cpu_attention = 1;
  io_counter_add(io.dma_runs[n], 1);
  io_counter_add(io.dma_units[n], t.count);
  const std::optional<uint64_t>* watch = nullptr;
  if (kind == RunKind::kImmediate) watch = &watch_address(g_watch_immediate);
  if (kind == RunKind::kTimed) watch = &watch_address(g_watch_timed);
  for (uint32_t i = 0; i < t.count; ++i) {
    move_unit(io, bus, n, t.word, t.src, t.dst, i == 0);
    if (watch && *watch && **watch == t.dst)
      report_watch(kind, mode, n, start_dst, t, read_back(bus, t.word, t.dst), i, cnt);
    t.src = (t.src + uint32_t(t.src_step)) & source_mask(n);
    t.dst = (t.dst + uint32_t(t.dst_step)) & destination_mask(n);
  }
  leave_on_bus(io, n, cost);

  // An immediate run takes its addresses from the registers at every start: its internal
  // ones stay as they are. A repeating timed run with destination control 3 restarts at DAD.
  if (kind != RunKind::kImmediate) {
    io.dma_src[n] = t.src;
    const bool reload = kind == RunKind::kTimed && (cnt & kCntRepeat) && ((cnt >> 5) & 3) == 3;
    io.dma_dst[n] = reload ? io_reg32(io, dma_dad_offset(n)) & destination_mask(n) : t.dst;
  }
  if (!(cnt & kCntRepeat))
    io_set_reg16(io, dma_cnt_h_offset(n), uint16_t(control(io, n) & ~kCntEnable));
  if (cnt & kCntIrq) io_raise_irq(io, uint16_t(kIrqDma0 << n));
}

}  // namespace

void dma_reset_watch_for_tests() {
  g_watch_immediate = WatchAddress{};
  g_watch_timed = WatchAddress{};
}

uint32_t dma_access_cycles(const GbaIo& io, uint32_t source, uint32_t destination, bool is_word,
                           uint32_t count) {
  if (io.bus == nullptr || count == 0) return 0;
  const uint8_t width = is_word ? 4 : 2;
  armv4t::Bus& bus = *io.bus;
  const uint32_t first = bus.access_cycles(source, width, false) +
                         bus.access_cycles(destination, width, false);
  const uint32_t rest = bus.access_cycles(source, width, true) +
                        bus.access_cycles(destination, width, true);
  return first + (count - 1) * rest + 2;
}

void dma_write_control(GbaIo& io, int channel, uint16_t old_value, uint16_t value) {
  if ((old_value & kCntEnable) || !(value & kCntEnable)) return;
  io.dma_src[channel] = io_reg32(io, dma_sad_offset(channel)) & source_mask(channel);
  io.dma_dst[channel] = io_reg32(io, dma_dad_offset(channel)) & destination_mask(channel);
  if (((value >> 12) & 3) == kDmaTimingImmediate) io.dma_start_delay[channel] = kDmaStartDelay;
}

uint32_t dma_next_start(const GbaIo& io) {
  uint32_t answer = kDmaNoStart;
  for (uint8_t delay : io.dma_start_delay) {
    if (delay != 0 && delay < answer) answer = delay;
  }
  return answer;
}

void dma_advance_starts(GbaIo& io, uint32_t cycles) {
  for (int n = 0; n < 4; ++n) {
    uint8_t& delay = io.dma_start_delay[n];
    if (delay == 0) continue;
    if (cycles < delay) {
      delay = uint8_t(delay - cycles);
      continue;
    }
    delay = 0;
    // A channel disabled (or retimed) before its start does not run.
    const uint16_t cnt = control(io, n);
    if ((cnt & kCntEnable) && ((cnt >> 12) & 3) == kDmaTimingImmediate) dma_run_immediate(io, n);
  }
}

void dma_run_immediate(GbaIo& io, int n) {
  if (io.bus == nullptr || n < 0 || n > 3 || t_nesting >= kMaxNesting) return;
  NestGuard guard;
  run_channel(io, *io.bus, n, RunKind::kImmediate, kDmaTimingImmediate);
}

void dma_run_timed(GbaIo& io, uint32_t mode) {
  if (io.bus == nullptr || t_nesting >= kMaxNesting) return;
  NestGuard guard;
  for (int n = 0; n < 4; ++n) {
    const uint16_t cnt = control(io, n);
    if (!(cnt & kCntEnable) || ((cnt >> 12) & 3u) != mode) continue;
    run_channel(io, *io.bus, n, RunKind::kTimed, mode);
  }
}

void dma_run_video_capture(GbaIo& io, uint32_t line) {
  if (io.bus == nullptr || t_nesting >= kMaxNesting) return;
  const uint16_t cnt = control(io, 3);
  if (!(cnt & kCntEnable) || ((cnt >> 12) & 3u) != kDmaTimingFifo) return;
  if (line == kCaptureLastLine + 1) {
    io_set_reg16(io, dma_cnt_h_offset(3), uint16_t(cnt & ~kCntEnable));
    return;
  }
  if (line < kCaptureFirstLine || line > kCaptureLastLine) return;
  NestGuard guard;
  run_channel(io, *io.bus, 3, RunKind::kTimed, kDmaTimingFifo);
}

void dma_run_sound_fifo(GbaIo& io, int n) {
  if (io.bus == nullptr || (n != 1 && n != 2) || t_nesting >= kMaxNesting) return;
  const uint16_t cnt = control(io, n);
  if (!(cnt & kCntEnable) || ((cnt >> 12) & 3u) != kDmaTimingFifo) return;
  NestGuard guard;
  run_channel(io, *io.bus, n, RunKind::kSoundFifo, kDmaTimingFifo);
}

}  // namespace gba
