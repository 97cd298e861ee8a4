/*
 * Reads and writes battery-backed save bytes, wrapping offsets to the chip's size; without a chip,
 * reads give 0xFF and writes are dropped.
 */
#include <atomic>
#include <cstdio>

#include "common/env.h"
#include "gba/cartridge_save.h"

namespace gba {

// The chip repeats across the whole save region.
uint8_t save_sram_read(const CartridgeSave& save, uint32_t offset) {
  if (!save.sram_present || save.sram.empty()) return 0xFF;
  return save.sram[offset % save.sram.size()];
}

void save_sram_write(CartridgeSave& save, uint32_t offset, uint8_t value) {
  if (!save.sram_present || save.sram.empty()) return;
  // Shared by the whole process, so logging stops after about 40 writes.
  static std::atomic<int> logged{0};
  if (common::env_is_set("VELMORA_SAVE_LOG") && logged.load(std::memory_order_relaxed) < 40) {
    logged.fetch_add(1, std::memory_order_relaxed);
    std::fprintf(stderr, "sram_write off=%06X val=%02X\n", unsigned(offset), unsigned(value));
  }
  uint8_t& slot = save.sram[offset % save.sram.size()];
  // Rewriting the same value leaves the save unmarked.
  if (slot != value) {
    slot = value;
    save.dirty = 1;
  }
}

}  // namespace gba
