// The corpus of the emitter's differential test, written by gen_differential at build time:
// one generated one-instruction function per encoding.
#pragma once

#include <cstdint>

namespace velmora {

struct DifferentialCase {
  uint32_t pc;
  bool thumb;
  uint32_t raw;  // the ARM word or Thumb halfword at pc
  void (*fn)();
};

extern const DifferentialCase kDifferentialCases[];
extern const uint32_t kDifferentialCaseCount;

}  // namespace velmora
