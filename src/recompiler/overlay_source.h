// The C source of one overlay library: the function the finder finds at a miss PC, emitted
// in the form of generated code and wrapped in the fixed text that exports the ABI number,
// the initialiser and the function. Pure text; safe on any thread.
#pragma once

#include <cstdint>
#include <string>

namespace armv4t {

// The whole translation unit, or an empty text when the finder found no function that starts
// at pc in the requested mode. When a function is found and end is given, stores the guest
// address just past its last instruction.
std::string self_heal_emit_overlay_source(uint32_t pc, bool thumb, const uint8_t* image, uint64_t length,
                                          uint32_t base, uint32_t* end);

// The end address alone (just past the function's last instruction), as the text above would
// give it, or 0 when the finder found no function at pc: what a load without a compile needs
// to name the library, without writing the text.
uint32_t self_heal_overlay_function_end(uint32_t pc, bool thumb, const uint8_t* image, uint64_t length,
                                        uint32_t base);

}  // namespace armv4t
