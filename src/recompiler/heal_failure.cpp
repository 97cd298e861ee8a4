/*
 * Explains in words why an address has no code to heal from, and reports failed heals without
 * flooding the output. The reason function depends only on its arguments, and an empty string from
 * it means that an image exists. The reporter numbers each failure with a process-wide atomic
 * counter, and that number decides whether the line is printed.
 */
#include "recompiler/heal_failure.h"

#include <atomic>

#include "common/env.h"

namespace armv4t {

namespace {

std::atomic<uint64_t> g_failures{0};

const char* region_name(uint32_t pc) {
  switch (pc >> 24) {
    case 0x00: return "the BIOS region";
    case 0x01: return "unmapped memory";
    case 0x02: return "EWRAM";
    case 0x03: return "IWRAM";
    case 0x04: return "the I/O registers";
    case 0x05: return "palette RAM";
    case 0x06: return "VRAM";
    case 0x07: return "OAM";
    case 0x0E:
    case 0x0F: return "the save chip's region";
    default: return pc >= 0x08000000u && pc < 0x0E000000u ? "the cartridge ROM's region" : "unmapped memory";
  }
}

}  // namespace

std::string heal_failure_no_image_reason(uint32_t pc, const HealImageFacts& facts) {
  char text[160];
  // Tested before the bus, since BIOS code needs only the copied image. From 0x4000 up to
  // 0x00FFFFFF a PC falls through to the last message.
  if (pc < 0x4000u) {
    if (facts.bios) return {};
    return "no BIOS image was loaded, so BIOS code cannot be healed";
  }
  if (!facts.bus) return "no console bus is attached";
  if (pc >= 0x08000000u && uint64_t(pc - 0x08000000u) < facts.rom_size) return {};
  const uint32_t top = pc >> 24;
  if (top == 0x02 || top == 0x03) {
    // Mirrors come before the RAM switch, so the message never suggests a setting that would not
    // help: 0x03008000 is already a mirror of IWRAM.
    const bool mirror = top == 0x02 ? pc - 0x02000000u >= 0x40000u : pc - 0x03000000u >= 0x8000u;
    if (mirror) {
      std::snprintf(text, sizeof text, "code in a mirror of %s is not healed", region_name(pc));
      return text;
    }
    if (facts.ram_heal) return {};
    std::snprintf(text, sizeof text, "code in %s is healed only with VELMORA_RAM_OVERLAY_HEAL=1", region_name(pc));
    return text;
  }
  if (pc >= 0x08000000u && pc < 0x0E000000u) {
    std::snprintf(text, sizeof text, "the PC lies past the cartridge ROM's %llu bytes (or in a mirror of it)",
                  static_cast<unsigned long long>(facts.rom_size));
    return text;
  }
  std::snprintf(text, sizeof text, "code in %s is not healed", region_name(pc));
  return text;
}

bool heal_failure_line_due(uint64_t count, bool verbose) {
  // Clearing the lowest set bit leaves zero for a power of two: 8 & 7 is 0 and prints, 6 & 5 is 4
  // and does not.
  return verbose || (count != 0 && (count & (count - 1)) == 0);
}

void heal_failure_report(std::FILE* out, const char* what, uint32_t pc, bool thumb, const std::string& why) {
  // fetch_add returns the old value, so adding 1 gives each thread its own number, starting at 1.
  // Counting first keeps unprinted failures in the total.
  const uint64_t count = g_failures.fetch_add(1, std::memory_order_relaxed) + 1;
  const bool verbose = common::env_on("VELMORA_SELFHEAL_VERBOSE");
  if (!heal_failure_line_due(count, verbose)) return;
  char note[160] = "";
  if (!verbose && count >= 2)
    std::snprintf(note, sizeof note,
                  " (failed heal %llu: without VELMORA_SELFHEAL_VERBOSE=1 only power-of-two counts are printed)",
                  static_cast<unsigned long long>(count));
  std::fprintf(out, "self_heal: %s FAILED for 0x%08X (%s): %s - staying on the interpreter bridge this session.%s\n",
               what, pc, thumb ? "thumb" : "arm", why.c_str(), note);
  std::fflush(out);
}

uint64_t heal_failure_count() { return g_failures.load(std::memory_order_relaxed); }

void heal_failure_reset_for_tests() { g_failures.store(0, std::memory_order_relaxed); }

}  // namespace armv4t
