// The multiplier's early termination as generated code asks for it (runtime_mul_cycles):
// the operand's top bytes decide 1 to 4 internal cycles, added to the caller's base.
#include <gtest/gtest.h>

#include "runtime/memory.h"

namespace velmora {
namespace {

TEST(MulCycles, TopBytesOfTheOperandDecideUnderBothRules) {
  struct Row {
    uint32_t operand;
    int signed_rule;
    uint32_t internal;
  };
  const Row rows[] = {
      {0x00000000, 0, 1}, {0x000000FF, 0, 1}, {0x00000100, 0, 2}, {0x0000FFFF, 0, 2},
      {0x00010000, 0, 3}, {0x00FFFFFF, 0, 3}, {0x01000000, 0, 4}, {0xFFFFFFFF, 0, 4},
      {0xFFFFFFFF, 1, 1}, {0xFFFFFF80, 1, 1}, {0xFFFF8000, 1, 2}, {0xFF800000, 1, 3},
      {0x80000000, 1, 4}, {0x00FFFFFF, 1, 3}, {0xFF00FFFF, 1, 3}, {0x000000FF, 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << row.operand << " signed " << row.signed_rule);
    EXPECT_EQ(runtime_mul_cycles(row.operand, row.signed_rule, 0), row.internal);
    EXPECT_EQ(runtime_mul_cycles(row.operand, row.signed_rule, 2), row.internal + 2);
  }
}

}  // namespace
}  // namespace velmora
