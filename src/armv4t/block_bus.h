// Guest memory as the interpreter bridge's block runs see it: the runtime's six accessors, as
// for generated code, plus the bookkeeping that lets several instructions share one clock
// charge without any hardware noticing. The cycles of the block's instructions accumulate
// here; before any access that can observe the clock (everything outside work RAM) the
// instructions already run are charged, so the hardware catches up to the same cycle as
// when every instruction is charged on its own. A write there (video memory aside) also
// marks the block to end after its instruction: it may have requested an interrupt, started
// a DMA or halted the CPU. A read cannot: the catch-up before it stops short of the next hardware event (the
// block never owes that many cycles), so no event, interrupt request or DMA comes of it,
// except the immediate DMA an earlier instruction started, which any access lets run first
// (before_access).
#pragma once

#include <cstdint>

#include "armv4t/block_ops.h"
#include "armv4t/bridge_tick.h"
#include "gba/bus.h"
#include "gba/cpu_bus.h"
#include "gba/dma.h"
#include "runtime/memory.h"
#include "runtime/scheduler.h"

namespace armv4t {

class BlockBus final : public Bus {
 public:
  explicit BlockBus(gba::GbaBus* console) : console_(console) {}
  uint8_t read8(uint32_t a) override {
    before_access(velmora::g_cpu.R[15]);
    if (!outside(a)) return velmora::bus_read_u8(a);
    pay();
    return velmora::bus_read_outside_work_ram_u8(a);
  }
  uint16_t read16(uint32_t a) override {
    before_access(velmora::g_cpu.R[15]);
    if (!outside(a)) return velmora::bus_read_u16(a);
    pay();
    return velmora::bus_read_outside_work_ram_u16(a);
  }
  uint32_t read32(uint32_t a) override {
    before_access(velmora::g_cpu.R[15]);
    if (!outside(a)) return velmora::bus_read_u32(a);
    pay();
    return velmora::bus_read_outside_work_ram_u32(a);
  }
  void write8(uint32_t a, uint8_t v) override {
    before_access(velmora::g_cpu.R[15]);
    if (!outside(a)) return velmora::bus_write_u8(a, v);
    if (write_ends_block(a)) pay_and_end();
    velmora::bus_write_general_u8(a, v);
  }
  void write16(uint32_t a, uint16_t v) override {
    before_access(velmora::g_cpu.R[15]);
    if (!outside(a)) return velmora::bus_write_u16(a, v);
    if (write_ends_block(a)) pay_and_end();
    velmora::bus_write_general_u16(velmora::cpu_address<2>(a), v);
  }
  void write32(uint32_t a, uint32_t v) override {
    before_access(velmora::g_cpu.R[15]);
    if (!outside(a)) return velmora::bus_write_u32(a, v);
    if (write_ends_block(a)) pay_and_end();
    velmora::bus_write_general_u32(velmora::cpu_address<4>(a), v);
  }
  uint32_t access_cycles(uint32_t a, uint8_t width, bool sequential) override {
    return console_->access_cycles(a, width, sequential);
  }

  // Before every access of the instruction at `pc`: an immediate DMA that falls due first
  // runs first (velmora::runtime_start_due_dma), with the instructions already run paid
  // before it; the block ends after this instruction, as after a write that may have
  // started one.
  void before_access(uint32_t pc) {
    if (velmora::g_runtime_until_event < int64_t(gba::kDmaStartDelay)) [[unlikely]]
      start_due_dma(pc);
  }

  // A chain of blocks starts: nothing owed, nothing touched. Its handlers add what each
  // instruction owes to the context's count, which is what this bus pays.
  BlockContext& begin() {
    ctx_.mem = this;
    ctx_.cycles = 0;
    touched_ = false;
    return ctx_;
  }
  void take_back(uint32_t cycles) { ctx_.cycles -= cycles; }
  // A write outside work RAM happened in this block.
  bool touched() const { return touched_; }
  // The cycles owed reach the next hardware event: the block must end and pay now.
  bool at_event() const { return int64_t(ctx_.cycles) >= velmora::g_runtime_until_event; }
  // The whole of `max_cycles` more would still fall short of the next hardware event.
  bool room_for(uint32_t max_cycles) const {
    return int64_t(ctx_.cycles) + int64_t(max_cycles) < velmora::g_runtime_until_event;
  }

  // Pays what a block owes when that only moves the clock: no event falls due (the caller
  // knows nothing else can be pending). False, paying nothing, otherwise.
  bool settle_quiet() {
    using namespace velmora;
    if (int64_t(ctx_.cycles) >= g_runtime_until_event) return false;
    g_runtime_pending_cycles += ctx_.cycles;
    g_runtime_cycles += ctx_.cycles;
    g_runtime_until_event -= ctx_.cycles;
    ctx_.cycles = 0;
    return true;
  }

  // Pays what the block's instructions owe, as their separate charges would have:
  // the earlier ones only moved the clock (the block ran because nothing else was due), the
  // last one's charge is the full tick that may run hardware events and take an interrupt.
  // True when the charge only moved the clock.
  bool settle(const char* label) {
    const uint32_t owed = ctx_.cycles;
    ctx_.cycles = 0;
    return owed == 0 || bridge_tick(owed, label);
  }

 private:
  static bool outside(uint32_t a) {
    const uint32_t top = a >> 24;
    return top != 0x02 && top != 0x03;
  }
  // Video memory (palette, VRAM, OAM) is like work RAM to a write: the accessors do not
  // bring the hardware up to date for it and it requests nothing; the picture unit reads
  // it only at hardware events, which never fall inside a block.
  static bool write_ends_block(uint32_t a) {
    const uint32_t top = a >> 24;
    return top != 0x02 && top != 0x03 && (top < 0x05 || top > 0x07);
  }
  [[gnu::noinline]] void start_due_dma(uint32_t pc) {
    velmora::g_cpu.R[15] = pc;  // the transfer reads the PC of the access
    pay();
    if (velmora::runtime_start_due_dma()) touched_ = true;
  }
  void pay_and_end() {
    touched_ = true;
    pay();
  }
  void pay() {
    if (ctx_.cycles != 0) {
      // The clock only moves: the block runs only while no event falls due before its end.
      velmora::g_runtime_pending_cycles += ctx_.cycles;
      velmora::g_runtime_cycles += ctx_.cycles;
      velmora::g_runtime_until_event -= ctx_.cycles;
      ctx_.cycles = 0;
    }
  }

  gba::GbaBus* console_;
  BlockContext ctx_{nullptr, 0, 0};  // its cycles: what the instructions run so far owe
  bool touched_ = false;
};

}  // namespace armv4t
