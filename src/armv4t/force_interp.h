// Forced interpretation: exactly one guest instruction at R15 on the reference interpreter,
// with every memory access made through the runtime's accessors, so it has the same side
// effects as one made by generated code. Used by the dispatch slice when the interpreter
// is the CPU back-end, by the debug core thread, and by interrupt entry while
// interpretation is forced.
#pragma once

#include <cstdint>

#include "gba/bus.h"
#include "gba/cpu_bus.h"
#include "runtime/memory.h"

namespace armv4t {

// An armv4t::Bus over the runtime's six memory accessors (hardware catch-up before I/O,
// reschedule after I/O writes, read hooks and trace events apply); access prices come from
// the wrapped console bus. Lives on the stack of the caller.
class ForceInterpBus final : public Bus {
 public:
  explicit ForceInterpBus(gba::GbaBus* console) : console_(console) {}
  uint8_t read8(uint32_t a) override { return velmora::bus_read_u8(a); }
  uint16_t read16(uint32_t a) override { return velmora::bus_read_u16(a); }
  uint32_t read32(uint32_t a) override { return velmora::bus_read_u32(a); }
  void write8(uint32_t a, uint8_t v) override { velmora::bus_write_u8(a, v); }
  void write16(uint32_t a, uint16_t v) override { velmora::bus_write_u16(a, v); }
  void write32(uint32_t a, uint32_t v) override { velmora::bus_write_u32(a, v); }
  uint32_t access_cycles(uint32_t a, uint8_t width, bool sequential) override {
    return console_->access_cycles(a, width, sequential);
  }

 private:
  gba::GbaBus* console_;
};

// Executes one instruction at g_cpu.R[15] in the state given by CPSR.T. Returns 1 when an
// instruction ran (or a SWI was entered), 0 when nothing ran: no console bus, a
// function-entry hook took the address, or a yield point said to stop first (outside an
// interrupt handler).
int runtime_force_interpret();

}  // namespace armv4t
