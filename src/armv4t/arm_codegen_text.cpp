// Text helpers shared by the emitter frame and the class lowerings.
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "armv4t/arm_codegen.h"

namespace armv4t {

// Formats on the stack first and goes to the heap only for long text; a format error leaves out
// unchanged.
void arm_codegen_appendf(std::string& out, const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf consumes args, so a second pass needs its own copy.
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  // n excludes the terminator: 511 characters still fit, 512 do not.
  if (static_cast<size_t>(n) < sizeof small) {
    out.append(small, static_cast<size_t>(n));
  } else {
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, again);
    out.append(big.data(), static_cast<size_t>(n));
  }
  va_end(again);
}

std::string arm_codegen_hex_literal(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08Xu", value);
  return text;
}

// 0x80001F4 gives "_080001F4".
std::string arm_codegen_insn_suffix(uint32_t pc) {
  char text[16];
  std::snprintf(text, sizeof text, "_%08X", pc);
  return text;
}

std::string arm_codegen_cycle_local(uint32_t pc) { return "_cyc" + arm_codegen_insn_suffix(pc); }

// r15 reads two instructions ahead, so it becomes a constant: at 0x08000100, 0x08000108u in ARM
// state, 0x08000104u in Thumb.
std::string arm_codegen_reg_value(uint32_t reg, const DecodedInsn& insn) {
  if (reg == 15) return arm_codegen_hex_literal(insn.pc + (insn.thumb ? 4u : 8u));
  char text[16];
  std::snprintf(text, sizeof text, "g_cpu.R[%u]", reg & 15u);
  return text;
}

}  // namespace armv4t
