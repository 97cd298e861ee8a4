// The interpreter's flag byte and the CPSR word convert by table; every flag combination and
// mode must land on the architectural bit positions and come back unchanged.
#include <gtest/gtest.h>

#include "armv4t/bridge_step.h"

namespace {

using armv4t::InterpCpu;

TEST(FastpathCpsr, EveryFlagCombinationMapsToItsCpsrBitsAndBack) {
  struct Bit {
    uint8_t flag;
    uint32_t cpsr;
  };
  const Bit bits[] = {{armv4t::kFlagN, 1u << 31}, {armv4t::kFlagZ, 1u << 30}, {armv4t::kFlagC, 1u << 29},
                      {armv4t::kFlagV, 1u << 28}, {armv4t::kFlagI, 1u << 7},  {armv4t::kFlagF, 1u << 6},
                      {armv4t::kFlagT, 1u << 5}};
  for (uint32_t flags = 0; flags < 128; ++flags) {
    for (const uint8_t mode : {0x10, 0x11, 0x12, 0x13, 0x17, 0x1B, 0x1F}) {
      InterpCpu cpu{};
      cpu.flags = uint8_t(flags);
      cpu.mode = mode;
      uint32_t expected = mode;
      for (const Bit& b : bits)
        if (flags & b.flag) expected |= b.cpsr;
      const uint32_t cpsr = armv4t::bridge_cpsr_compose(cpu);
      ASSERT_EQ(cpsr, expected) << "flags=" << flags << " mode=" << int(mode);

      InterpCpu back{};
      // Bits 8-27 are not kept: they must not leak into the flags.
      armv4t::bridge_cpsr_split(back, cpsr | 0x0FFFFF00u);
      ASSERT_EQ(back.flags, flags);
      ASSERT_EQ(back.mode, mode);
      ASSERT_EQ(back.thumb, (flags & armv4t::kFlagT) != 0);
    }
  }
}

}  // namespace
