// The guest bus as seen through the runtime's memory accessors: every access has the same
// side effects as one made by generated code (hardware catch-up around I/O, activity
// counting). Native BIOS services and the interpreter use it to reach guest memory.
#pragma once

#include "gba/cpu_bus.h"
#include "runtime/memory.h"

namespace velmora {

class RuntimeAccessorBus final : public armv4t::Bus {
 public:
  uint8_t read8(uint32_t a) override { return bus_read_u8(a); }
  uint16_t read16(uint32_t a) override { return bus_read_u16(a); }
  uint32_t read32(uint32_t a) override { return bus_read_u32(a); }
  void write8(uint32_t a, uint8_t v) override { bus_write_u8(a, v); }
  void write16(uint32_t a, uint16_t v) override { bus_write_u16(a, v); }
  void write32(uint32_t a, uint32_t v) override { bus_write_u32(a, v); }
  uint32_t access_cycles(uint32_t a, uint8_t width, bool sequential) override {
    return runtime_mem_cycles(a, width, sequential ? 1 : 0);
  }
};

}  // namespace velmora
