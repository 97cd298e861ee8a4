// The overlay header computes the condition test, the flag setters and the multiply's cycles
// itself instead of calling the runtime: each must give what the runtime's own function gives,
// for every condition and for operands at the edges of each rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/cpu_state.h"
#include "runtime/flags.h"
#include "runtime/memory.h"

namespace {

// The runtime's rules, taken before the overlay header turns their names into its macros.
bool runtime_cond(uint32_t cpsr, uint32_t cond) {
  velmora::g_cpu.cpsr = cpsr;
  return velmora::arm_cond_passes(cond);
}
uint32_t runtime_flags(uint32_t cpsr, int op, uint32_t a, uint32_t b, uint32_t c, uint32_t r) {
  velmora::g_cpu.cpsr = cpsr;
  switch (op) {
    case 0: velmora::arm_set_nz(r); break;
    case 1: velmora::arm_set_nzc_logic(r, int(c)); break;
    case 2: velmora::arm_set_nzcv_add(a, b, r); break;
    case 3: velmora::arm_set_nzcv_adc(a, b, c, r); break;
    case 4: velmora::arm_set_nzcv_sub(a, b, r); break;
    default: velmora::arm_set_nzcv_sbc(a, b, c, r); break;
  }
  return velmora::g_cpu.cpsr;
}
uint32_t runtime_mul(uint32_t rs, int signed_rule, uint32_t base) {
  return velmora::runtime_mul_cycles(rs, signed_rule, base);
}

}  // namespace

#include "runtime/overlay_runtime_arm.h"

const GbaOverlayCallbacks* g_ovl = nullptr;

namespace {

GbaOverlayCpu g_record;

bool header_cond(uint32_t cpsr, uint32_t cond) {
  g_record.cpsr = cpsr;
  return arm_cond_passes(cond);
}
uint32_t header_flags(uint32_t cpsr, int op, uint32_t a, uint32_t b, uint32_t c, uint32_t r) {
  g_record.cpsr = cpsr;
  switch (op) {
    case 0: arm_set_nz(r); break;
    case 1: arm_set_nzc_logic(r, c); break;
    case 2: arm_set_nzcv_add(a, b, r); break;
    case 3: arm_set_nzcv_adc(a, b, c, r); break;
    case 4: arm_set_nzcv_sub(a, b, r); break;
    default: arm_set_nzcv_sbc(a, b, c, r); break;
  }
  return g_record.cpsr;
}

const uint32_t kValues[] = {0u,          1u,          0x7Fu,       0x80u,       0xFFu,       0x100u,
                            0x7FFFu,     0xFFFFu,     0x10000u,    0xFFFFFFu,   0x1000000u,  0x7FFFFFFFu,
                            0x80000000u, 0x80000001u, 0xFF000000u, 0xFFFF0000u, 0xFFFFFF00u, 0xFFFFFFFEu,
                            0xFFFFFFFFu};

TEST(OverlayHeaderRules, ConditionsFlagsAndMultiplyCyclesAreTheRuntimes) {
  ovl_cpu = &g_record;
  (void)&ovl_bound_entry_hook;  // binds the statics in an overlay; here they are set by hand
  (void)g_runtime_resume_pc;
  // Every condition under every combination of N, Z, C and V, with other CPSR bits set.
  for (uint32_t nzcv = 0; nzcv < 16; ++nzcv) {
    const uint32_t cpsr = (nzcv << 28) | 0x3Fu;
    for (uint32_t cond = 0; cond < 16; ++cond)
      EXPECT_EQ(header_cond(cpsr, cond), runtime_cond(cpsr, cond)) << "cond " << cond << " nzcv " << nzcv;
  }
  // Each setter over pairs of edge operands, both carries in, from two different CPSRs.
  for (int op = 0; op < 6; ++op)
    for (const uint32_t a : kValues)
      for (const uint32_t b : kValues)
        for (const uint32_t c : {0u, 1u})
          for (const uint32_t cpsr : {0x0000001Fu, 0xF000003Fu}) {
            const uint32_t r = op == 2 || op == 3 ? a + b + (op == 3 ? c : 0u) : a - b - (op == 5 ? 1u - c : 0u);
            ASSERT_EQ(header_flags(cpsr, op, a, b, c, r), runtime_flags(cpsr, op, a, b, c, r))
                << "setter " << op << " a=" << std::hex << a << " b=" << b << " c=" << c;
          }
  for (const uint32_t rs : kValues)
    for (const int signed_rule : {0, 1})
      EXPECT_EQ(runtime_mul_cycles(rs, signed_rule, 2u), runtime_mul(rs, signed_rule, 2u))
          << std::hex << rs << " signed " << signed_rule;
}

}  // namespace
