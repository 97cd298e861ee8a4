#include "gba/dma.h"

#include <cstdio>
#include <optional>

#include "common/env.h"
#include "gba/cpu_bus.h"
#include "gba/io.h"

namespace gba {

namespace {

constexpr uint16_t kCntEnable = 0x8000;
constexpr uint16_t kCntIrq = 0x4000;
constexpr uint16_t kCntWord = 0x0400;
constexpr uint16_t kCntRepeat = 0x0200;

// A transfer can write DMA control registers and so start another transfer from inside
// itself. The hardware never nests; a guest that keeps re-arming channels from a DMA must
// not exhaust the host stack, so nested starts beyond this depth stay armed without running.
constexpr int kMaxNesting = 4;
thread_local int t_nesting = 0;

struct NestGuard {
  NestGuard() { ++t_nesting; }
  ~NestGuard() { --t_nesting; }
};

uint32_t unit_count(const GbaIo& io, int n) {
  const uint32_t count = io_reg16(io, dma_cnt_l_offset(n));
  if (count != 0) return count;
  return n == 3 ? 0x10000 : 0x4000;
}

uint16_t control(const GbaIo& io, int n) { return io_reg16(io, dma_cnt_h_offset(n)); }

int32_t step_for(uint32_t mode, uint32_t size, bool reload_counts_as_increment) {
  switch (mode) {
    case 0: return int32_t(size);
    case 1: return -int32_t(size);
    case 3: return reload_counts_as_increment ? int32_t(size) : 0;
    default: return 0;
  }
}

void move_unit(armv4t::Bus& bus, bool word, uint32_t src, uint32_t dst) {
  if (word) {
    bus.write32(dst, bus.read32(src));
  } else {
    bus.write16(dst, bus.read16(src));
  }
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
  io.dma_src[channel] = io_reg32(io, dma_sad_offset(channel)) & 0x0FFFFFFF;
  io.dma_dst[channel] = io_reg32(io, dma_dad_offset(channel));
  if (((value >> 12) & 3) == kDmaTimingImmediate) dma_run_immediate(io, channel);
}

void dma_run_immediate(GbaIo& io, int n) {
  if (io.bus == nullptr || n < 0 || n > 3 || t_nesting >= kMaxNesting) return;
  NestGuard guard;
  armv4t::Bus& bus = *io.bus;
  const uint16_t cnt = control(io, n);
  const bool word = cnt & kCntWord;
  const uint32_t size = word ? 4 : 2;
  const uint32_t mask = word ? 0x0FFFFFFC : 0x0FFFFFFE;
  const uint32_t count = unit_count(io, n);
  const uint32_t start_src = io_reg32(io, dma_sad_offset(n)) & mask;
  const uint32_t start_dst = io_reg32(io, dma_dad_offset(n)) & mask;
  const int32_t src_step = step_for((cnt >> 7) & 3, size, true);
  const int32_t dst_step = step_for((cnt >> 5) & 3, size, true);
  const std::optional<uint64_t>& watch = watch_address(g_watch_immediate);

  io_counter_add(io.dma_runs[n], 1);
  io_counter_add(io.dma_units[n], count);
  uint32_t src = start_src;
  uint32_t dst = start_dst;
  for (uint32_t i = 0; i < count; ++i) {
    move_unit(bus, word, src, dst);
    if (watch && *watch == dst) {
      std::fprintf(stderr,
                   "[dma-watch] ch=%d dad=0x%08X (hit 0x%08X) src=0x%08X val=0x%08X size=%u "
                   "word=%u/%u cnt_h=0x%04X\n",
                   n, start_dst, dst, src, read_back(bus, word, dst), size, i, count, cnt);
    }
    src += uint32_t(src_step);
    dst += uint32_t(dst_step);
  }
  io.dma_pending_cycles += dma_access_cycles(io, start_src, start_dst, word, count);
  if (!(cnt & kCntRepeat)) {
    io_set_reg16(io, dma_cnt_h_offset(n), uint16_t(control(io, n) & ~kCntEnable));
  }
  if (cnt & kCntIrq) io_raise_irq(io, uint16_t(kIrqDma0 << n));
}

void dma_run_timed(GbaIo& io, uint32_t mode) {
  if (io.bus == nullptr || t_nesting >= kMaxNesting) return;
  NestGuard guard;
  armv4t::Bus& bus = *io.bus;
  for (int n = 0; n < 4; ++n) {
    const uint16_t cnt = control(io, n);
    if (!(cnt & kCntEnable) || ((cnt >> 12) & 3u) != mode) continue;
    const bool word = cnt & kCntWord;
    const uint32_t size = word ? 4 : 2;
    const uint32_t mask = word ? 0xFFFFFFFC : 0xFFFFFFFE;
    const uint32_t count = unit_count(io, n);
    const uint32_t dst_mode = (cnt >> 5) & 3;
    const int32_t src_step = step_for((cnt >> 7) & 3, size, false);
    const int32_t dst_step = step_for(dst_mode, size, true);
    const std::optional<uint64_t>& watch = watch_address(g_watch_timed);
    uint32_t src = io.dma_src[n] & mask;
    uint32_t dst = io.dma_dst[n] & mask;

    io.dma_pending_cycles += dma_access_cycles(io, src, dst, word, count);
    for (uint32_t i = 0; i < count; ++i) {
      move_unit(bus, word, src, dst);
      if (watch && *watch == dst) {
        std::fprintf(stderr,
                     "[dma-watch:timed] mode=%d ch=%d dad=0x%08X src=0x%08X val=0x%08X size=%u "
                     "word=%u/%u cnt_h=0x%04X\n",
                     int(mode), n, dst, src, read_back(bus, word, dst), size, i, count, cnt);
      }
      src += uint32_t(src_step);
      dst += uint32_t(dst_step);
    }
    io_counter_add(io.dma_runs[n], 1);
    io_counter_add(io.dma_units[n], count);
    io.dma_src[n] = src;
    if (cnt & kCntRepeat) {
      io.dma_dst[n] = dst_mode == 3 ? io_reg32(io, dma_dad_offset(n)) & 0x0FFFFFFF : dst;
    } else {
      io.dma_dst[n] = dst;
      io_set_reg16(io, dma_cnt_h_offset(n), uint16_t(control(io, n) & ~kCntEnable));
    }
    if (cnt & kCntIrq) io_raise_irq(io, uint16_t(kIrqDma0 << n));
  }
}

void dma_run_sound_fifo(GbaIo& io, int n) {
  if (io.bus == nullptr || (n != 1 && n != 2) || t_nesting >= kMaxNesting) return;
  const uint16_t cnt = control(io, n);
  if (!(cnt & kCntEnable) || !(cnt & kCntWord) || ((cnt >> 12) & 3u) != kDmaTimingFifo) return;
  NestGuard guard;
  armv4t::Bus& bus = *io.bus;
  uint32_t src = io.dma_src[n] ? io.dma_src[n] : io_reg32(io, dma_sad_offset(n)) & 0x0FFFFFFF;
  uint32_t dst = io.dma_dst[n] ? io.dma_dst[n] : io_reg32(io, dma_dad_offset(n));
  src &= 0xFFFFFFFC;
  dst &= 0xFFFFFFFC;
  io_counter_add(io.dma_runs[n], 1);
  io_counter_add(io.dma_units[n], 4);
  io.dma_pending_cycles += dma_access_cycles(io, src, dst, true, 4);
  const int32_t src_step = step_for((cnt >> 7) & 3, 4, true);
  for (int i = 0; i < 4; ++i) {
    bus.write32(dst, bus.read32(src));
    src += uint32_t(src_step);
  }
  io.dma_src[n] = src;
  io.dma_dst[n] = dst;
  if (cnt & kCntIrq) io_raise_irq(io, uint16_t(kIrqDma0 << n));
}

}  // namespace gba
