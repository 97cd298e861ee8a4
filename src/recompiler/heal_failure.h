// The line a failed heal prints: its PC, mode and why, for every way a heal can fail (no code
// image for the PC, the finder, the compiler, the loader). A program that runs code the
// self-heal manager cannot take (from RAM with RAM heals off, from VRAM) can fail a heal for
// every such PC, so the lines are capped the way noisy warnings are: with
// VELMORA_SELFHEAL_VERBOSE off only the failures whose count in this process is a power of two
// print (the exit report's failed= counts them all); with it on every one prints.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace armv4t {

// Why a PC has no code image to heal from, or empty when it has one: the BIOS region needs a
// loaded BIOS, work RAM needs RAM heals on (and is healed only below its mirrors), anything
// else needs to lie in the cartridge ROM.
struct HealImageFacts {
  bool bus = false;            // a console bus is attached
  uint64_t rom_size = 0;       // bytes of cartridge ROM (0: none)
  bool bios = false;           // a BIOS copy was taken at start
  bool ram_heal = false;       // VELMORA_RAM_OVERLAY_HEAL is on
};
std::string heal_failure_no_image_reason(uint32_t pc, const HealImageFacts& facts);

// True when the count-th failed heal of the process prints its line.
bool heal_failure_line_due(uint64_t count, bool verbose);

// Counts one failed heal and, when its line is due, prints to `out`
// "self_heal: <what> FAILED for 0x%08X (<mode>): <why> - staying on the interpreter bridge this
// session." (what: "heal" for no code image, "sync compile" and "compile" for a build), with a
// note of the cap once lines are left out. Any thread.
void heal_failure_report(std::FILE* out, const char* what, uint32_t pc, bool thumb, const std::string& why);

// Failed heals counted since the process started (or the last reset).
uint64_t heal_failure_count();
void heal_failure_reset_for_tests();

}  // namespace armv4t
