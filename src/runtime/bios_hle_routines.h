// The BIOS services that the high-level path serves natively. Each routine works on a
// register file (R0..R15) and on guest memory through the guest bus, and returns the cycles
// the console's BIOS would take, so the runtime can charge them. None of them reads the BIOS.
#pragma once

#include <cstdint>

#include "gba/cpu_bus.h"

namespace velmora {

// Result of ArcTan: the angle plus the two intermediate values the BIOS leaves in R1 and R3.
struct BiosArcTan {
  int32_t result;
  int32_t r1;
  int32_t r3;
  uint32_t cycles;
};

// Div: R0 quotient, R1 remainder (numerator's sign), R3 absolute quotient.
uint32_t bios_routine_div(uint32_t R[16], int32_t num, int32_t den);
uint32_t bios_routine_sqrt(uint32_t R[16]);
BiosArcTan bios_routine_arctan_value(int32_t x);
uint32_t bios_routine_arctan(uint32_t R[16]);
uint32_t bios_routine_arctan2(uint32_t R[16]);
uint32_t bios_routine_cpu_set(uint32_t R[16], armv4t::Bus& bus);
uint32_t bios_routine_cpu_fast_set(uint32_t R[16], armv4t::Bus& bus);
uint32_t bios_routine_bios_checksum(uint32_t R[16]);
uint32_t bios_routine_bg_affine_set(uint32_t R[16], armv4t::Bus& bus);
uint32_t bios_routine_obj_affine_set(uint32_t R[16], armv4t::Bus& bus);
uint32_t bios_routine_bit_unpack(uint32_t R[16], armv4t::Bus& bus);
// target 1: WRAM (byte writes); 2: VRAM (halfword writes).
uint32_t bios_routine_lz77(uint32_t R[16], armv4t::Bus& bus, int target);
uint32_t bios_routine_huffman(uint32_t R[16], armv4t::Bus& bus);
uint32_t bios_routine_run_length(uint32_t R[16], armv4t::Bus& bus, int target);
uint32_t bios_routine_diff8(uint32_t R[16], armv4t::Bus& bus, int target);
uint32_t bios_routine_diff16(uint32_t R[16], armv4t::Bus& bus);
uint32_t bios_routine_sound_bias(uint32_t R[16], armv4t::Bus& bus);
uint32_t bios_routine_midi_key_to_freq(uint32_t R[16], armv4t::Bus& bus);

// Runs the routine for an SWI number. Returns false (and touches nothing) for numbers the
// native path does not serve; on true, *cycles holds the charge.
bool bios_routine_execute(uint8_t number, uint32_t R[16], armv4t::Bus& bus, uint32_t* cycles);

}  // namespace velmora
