// The guest bus as the CPU core sees it. The console's bus derives from this; the
// interpreter and the DMA engine reach memory only through it.
#pragma once

#include <cstdint>

namespace armv4t {

class Bus {
 public:
  virtual ~Bus() = default;
  virtual uint8_t read8(uint32_t address) = 0;
  virtual uint16_t read16(uint32_t address) = 0;
  virtual uint32_t read32(uint32_t address) = 0;
  virtual void write8(uint32_t address, uint8_t value) = 0;
  virtual void write16(uint32_t address, uint16_t value) = 0;
  virtual void write32(uint32_t address, uint32_t value) = 0;
  // Cycles one access of `width` bytes (1, 2 or 4) costs; sequential when it follows the
  // previous access in the same burst.
  virtual uint32_t access_cycles(uint32_t address, uint8_t width, bool sequential) = 0;
};

}  // namespace armv4t
