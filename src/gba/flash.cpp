/*
 * Emulates a flash save chip as the guest sees it. Writes feed a state machine that waits for two
 * unlock writes (0xAA at 0x5555, then 0x55 at 0x2AAA) before it takes a command; an erase needs a
 * second unlock. Reads return bytes of the selected bank, or the chip's ids while ID mode is on.
 * The command state, bank and array all live in CartridgeSave, so what a read returns depends on
 * the writes before it.
 */
#include <atomic>
#include <cstdio>

#include "common/env.h"
#include "gba/cartridge_save.h"

namespace gba {

namespace {

constexpr uint32_t kCmdAddr1 = 0x5555;
constexpr uint32_t kCmdAddr2 = 0x2AAA;

enum FlashState : uint8_t {
  kIdle = 0,
  kUnlock1 = 1,
  kUnlock2 = 2,
  kEraseUnlock0 = 3,
  kEraseUnlock1 = 4,
  kEraseUnlock2 = 5,
  kProgram = 6,
  kBankSelect = 7,
};

bool flash_dumb() { return common::env_is_set("VELMORA_FLASH_DUMB"); }

// Clips the range at the end of the array, and marks the save dirty even when the bytes were 0xFF
// already.
void erase_range(CartridgeSave& save, uint64_t start, uint64_t length) {
  const uint64_t size = save.flash.size();
  for (uint64_t i = start; i < start + length && i < size; ++i) save.flash[size_t(i)] = 0xFF;
  save.dirty = 1;
}

}  // namespace

uint8_t save_flash_read(const CartridgeSave& save, uint32_t offset) {
  if (!save.flash_present || flash_dumb()) return 0xFF;
  const uint32_t o = offset & 0xFFFF;
  if (save.flash_id_mode) {
    if (o == 0) return save.flash_maker_id;
    if (o == 1) return save.flash_device_id;
    return 0xFF;
  }
  const uint64_t at = uint64_t(save.flash_bank) * kFlashBankSize + o;
  return at < save.flash.size() ? save.flash[size_t(at)] : 0xFF;
}

void save_flash_write(CartridgeSave& save, uint32_t offset, uint8_t value) {
  if (!save.flash_present || flash_dumb()) return;
  const uint32_t o = offset & 0xFFFF;
  static std::atomic<int> logged{0};
  if (common::env_is_set("VELMORA_FLASH_LOG") && logged.load(std::memory_order_relaxed) < 32) {
    logged.fetch_add(1, std::memory_order_relaxed);
    std::fprintf(stderr, "flash_write off=%04X val=%02X state=%d\n", unsigned(o), unsigned(value),
                 int(save.flash_state));
  }
  // 0xF0 resets from any state except kProgram, where it is the data byte to store.
  if (value == 0xF0 && save.flash_state != kProgram) {
    save.flash_id_mode = 0;
    save.flash_state = kIdle;
    return;
  }
  switch (save.flash_state) {
    case kIdle:
      save.flash_state = (o == kCmdAddr1 && value == 0xAA) ? kUnlock1 : kIdle;
      break;
    case kUnlock1:
      save.flash_state = (o == kCmdAddr2 && value == 0x55) ? kUnlock2 : kIdle;
      break;
    case kUnlock2:
      // Idle is set first, so a wrong address or an unknown command drops the sequence.
      save.flash_state = kIdle;
      if (o != kCmdAddr1) break;
      if (value == 0x80) save.flash_state = kEraseUnlock0;
      else if (value == 0x90) save.flash_id_mode = 1;
      else if (value == 0xA0) save.flash_state = kProgram;
      else if (value == 0xB0) save.flash_state = kBankSelect;
      break;
    case kEraseUnlock0:
      save.flash_state = (o == kCmdAddr1 && value == 0xAA) ? kEraseUnlock1 : kIdle;
      break;
    case kEraseUnlock1:
      save.flash_state = (o == kCmdAddr2 && value == 0x55) ? kEraseUnlock2 : kIdle;
      break;
    case kEraseUnlock2:
      // A sector erase takes its 4 KiB block from the address: o = 0x3ABC clears 0x3000-0x3FFF of
      // the selected bank. The whole-chip erase ignores the bank.
      if (o == kCmdAddr1 && value == 0x10)
        erase_range(save, 0, save.flash.size());
      else if (value == 0x30)
        erase_range(save, uint64_t(save.flash_bank) * kFlashBankSize + (o & 0xF000), 0x1000);
      save.flash_state = kIdle;
      break;
    case kProgram: {
      // A plain replace: the byte becomes exactly the value written.
      const uint64_t at = uint64_t(save.flash_bank) * kFlashBankSize + o;
      if (at < save.flash.size() && save.flash[size_t(at)] != value) {
        save.flash[size_t(at)] = value;
        save.dirty = 1;
      }
      save.flash_state = kIdle;
      break;
    }
    case kBankSelect:
      // The mask relies on a power-of-two bank count: with 2 banks, value 3 selects bank 1.
      save.flash_bank = save.flash_banks < 2 ? 0 : uint8_t(value & (save.flash_banks - 1));
      save.flash_state = kIdle;
      break;
    default:
      save.flash_state = kIdle;
      break;
  }
}

}  // namespace gba
