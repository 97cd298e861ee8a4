// Helpers of the emitter's golden-text tests: decode an encoding at an address and print it
// through one lowering or the whole instruction frame.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "armv4t/decoder.h"
#include "recompiler/arm_codegen.h"

namespace codegen_test {

constexpr uint32_t kP = 0x08000100;

inline armv4t::DecodedInsn arm(uint32_t word, uint32_t pc = kP) { return armv4t::armv4t_decode_arm(word, pc); }
inline armv4t::DecodedInsn thumb(uint32_t half, uint32_t pc = kP) {
  return armv4t::armv4t_decode_thumb(uint16_t(half), pc);
}

// Lines joined with their line breaks.
inline std::string lines(std::initializer_list<const char*> ls) {
  std::string out;
  for (const char* l : ls) (out += l) += "\n";
  return out;
}

// The environment of a one-instruction function at the instruction.
inline armv4t::EmitEnvironment env_of(const armv4t::DecodedInsn& d) {
  armv4t::EmitEnvironment env;
  env.function_start = d.pc;
  env.function_end = d.pc + (d.thumb ? 2 : 4);
  env.function_thumb = d.thumb;
  return env;
}

// An image holding the words (ARM) or halfwords (Thumb) from `base` and the function over
// all of them.
struct FunctionImage {
  std::vector<uint8_t> bytes;
  armv4t::FoundFunction function;
};

inline FunctionImage function_image(uint32_t base, bool thumb, const std::vector<uint32_t>& code) {
  FunctionImage f;
  const uint32_t size = thumb ? 2 : 4;
  for (uint32_t c : code)
    for (uint32_t b = 0; b < size; ++b) f.bytes.push_back(uint8_t(c >> (8 * b)));
  f.function.start = f.function.load_address = base;
  f.function.end = base + size * uint32_t(code.size());
  f.function.thumb = thumb ? 1 : 0;
  return f;
}

inline std::string emit(const FunctionImage& f, const armv4t::KnownFunctions& known = {},
                        const std::unordered_set<uint64_t>* mod_keys = nullptr) {
  return armv4t::arm_codegen_emit_function(f.function, f.bytes.data(), f.bytes.size(), f.function.start, known,
                                           mod_keys);
}

}  // namespace codegen_test
