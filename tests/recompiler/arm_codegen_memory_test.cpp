// Golden text of the memory lowerings: single loads and stores (misaligned addresses,
// write-back, r15), swaps, and block transfers (order, stored base, empty list, user bank,
// exception return).
#include <gtest/gtest.h>

#include "codegen_fixture.h"

namespace {

using namespace codegen_test;

// One instruction with the exact text its lowering must print. Both the single transfers and the
// block transfers use it.
struct Case {
  const char* what;
  armv4t::DecodedInsn insn;
  // The block transfer loop skips a case whose text is empty.
  std::string text;
};

// Runs one lowering alone, without the frame around it. The text therefore adds to a cycle local
// that it does not declare, and has no yield test or step to the next address.
std::string transfer(const armv4t::DecodedInsn& d) {
  std::string out;
  // Swaps have their own emitter, so the decoded type decides which one is called.
  const bool swap = d.type == armv4t::kInsnSwp || d.type == armv4t::kInsnSwpb;
  // The emitter reports whether it handled the instruction. EXPECT is used because ASSERT cannot
  // stand in a function that returns a value, so after a failure the text is still returned and
  // compared.
  EXPECT_TRUE(swap ? armv4t::arm_codegen_emit_swap(out, d, "    ") : armv4t::arm_codegen_emit_transfer(out, d, "    "));
  return out;
}

// The same for LDM and STM, whose emitter also appends to the string it is given and returns
// whether it handled the instruction.
std::string block(const armv4t::DecodedInsn& d) {
  std::string out;
  EXPECT_TRUE(armv4t::arm_codegen_emit_block_transfer(out, d, "    "));
  return out;
}

// The shared opening of the cases that address [r1] with a zero offset. The base is copied before
// any register changes. The effective and the post address are the same here because the offset is
// added before the access; a post-indexed form uses the bare base as its effective address.
const std::string kR1Base = lines({"    uint32_t _base_08000100 = g_cpu.R[1];", "    uint32_t _off_08000100;",
                                   "    _off_08000100 = 0x00000000u;",
                                   "    uint32_t _ea_08000100 = _base_08000100 + _off_08000100;",
                                   "    uint32_t _post_08000100 = _base_08000100 + _off_08000100;"});

// The order of the printed steps is part of what is tested. Addresses come first, then cycles, the
// access, write-back and last the loaded register. In LDR r0, [r0], #4 the printed test 0u != 0u
// is false, so the new base never replaces the loaded value. A load of r15 ticks before it
// dispatches, since control does not come back to the end of the unit.
TEST(CodegenTransfer, LoadsStoresAndSwaps) {
  // A word 0x11223344 read at an address ending in 2 has _rot = 16 and gives 0x33441122. Rotation
  // 0 is a case of its own because shifting 32 bits by 32 is undefined in C++. LDRH at an odd
  // address turns 0x1234 into 0x34000012, while LDRSH there sign-extends a single byte. The Thumb
  // literal load has (0x08000102 + 4) & ~3 = 0x08000104 as its base. SWP stores before it writes
  // its result, so the old source value is stored even when both are the same register.
  const Case kCases[] = {
      // The accessors take the address as the CPU drives it and drop the low bits themselves
      // (except on the 8-bit save bus); the word is rotated by the low bits here.
      {"LDR r0, [r1]", arm(0xE5910000),
       kR1Base + lines({"    _cyc_08000100 += runtime_mem_cycles(_ea_08000100, 4u, 0u);", "    uint32_t _v_08000100;",
                        "    { uint32_t _w = bus_read_u32(_ea_08000100); uint32_t _rot = (_ea_08000100 & 3u) * 8u; "
                        "_v_08000100 = (_rot == 0u) ? _w : ((_w >> _rot) | (_w << (32u - _rot))); }",
                        "    g_cpu.R[0] = _v_08000100;"})},
      {"LDRH r0, [r1]", arm(0xE1D100B0),
       kR1Base + lines({"    _cyc_08000100 += runtime_mem_cycles(_ea_08000100, 2u, 0u);", "    uint32_t _v_08000100;",
                        "    { uint32_t _h = bus_read_u16(_ea_08000100); if (_ea_08000100 & 1u) _v_08000100 = ((_h >> 8) | "
                        "(_h << 24)); else _v_08000100 = _h; }",
                        "    g_cpu.R[0] = _v_08000100;"})},
      {"LDRSH r0, [r1]", arm(0xE1D100F0),
       kR1Base + lines({"    _cyc_08000100 += runtime_mem_cycles(_ea_08000100, 2u, 0u);", "    uint32_t _v_08000100;",
                        "    if (_ea_08000100 & 1u) _v_08000100 = (uint32_t)(int32_t)(int8_t)bus_read_u8(_ea_08000100);",
                        "    else _v_08000100 = (uint32_t)(int32_t)(int16_t)bus_read_u16(_ea_08000100);",
                        "    g_cpu.R[0] = _v_08000100;"})},
      {"LDRSB r0, [r1]", arm(0xE1D100D0),
       kR1Base + lines({"    _cyc_08000100 += runtime_mem_cycles(_ea_08000100, 1u, 0u);", "    uint32_t _v_08000100;",
                        "    _v_08000100 = (uint32_t)(int32_t)(int8_t)bus_read_u8(_ea_08000100);",
                        "    g_cpu.R[0] = _v_08000100;"})},
      {"STR r0, [r1]: the trace reports the aligned address", arm(0xE5810000),
       kR1Base + lines({"    _cyc_08000100 += runtime_mem_cycles(_ea_08000100, 4u, 0u);",
                        "    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000100u, "
                        "_ea_08000100 & ~3u, g_cpu.R[0], 4u);",
                        "    bus_write_u32(_ea_08000100, g_cpu.R[0]);"})},
      {"STRB r0, [r1]", arm(0xE5C10000),
       kR1Base + lines({"    _cyc_08000100 += runtime_mem_cycles(_ea_08000100, 1u, 0u);",
                        "    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000100u, "
                        "_ea_08000100, (uint32_t)(g_cpu.R[0] & 0xFFu), 1u);",
                        "    bus_write_u8(_ea_08000100, (uint8_t)(g_cpu.R[0] & 0xFFu));"})},
      {"STRH r0, [r1]", arm(0xE1C100B0),
       kR1Base + lines({"    _cyc_08000100 += runtime_mem_cycles(_ea_08000100, 2u, 0u);",
                        "    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000100u, "
                        "_ea_08000100 & ~1u, (uint32_t)(g_cpu.R[0] & 0xFFFFu), 2u);",
                        "    bus_write_u16(_ea_08000100, (uint16_t)(g_cpu.R[0] & 0xFFFFu));"})},
      {"LDR r0, [r0], #4 leaves the loaded value in r0", arm(0xE4900004),
       lines({"    uint32_t _base_08000100 = g_cpu.R[0];", "    uint32_t _off_08000100;", "    _off_08000100 = 0x00000004u;",
              "    uint32_t _ea_08000100 = _base_08000100;", "    uint32_t _post_08000100 = _base_08000100 + _off_08000100;",
              "    _cyc_08000100 += runtime_mem_cycles(_ea_08000100, 4u, 0u);", "    uint32_t _v_08000100;",
              "    { uint32_t _w = bus_read_u32(_ea_08000100); uint32_t _rot = (_ea_08000100 & 3u) * 8u; _v_08000100 = "
              "(_rot == 0u) ? _w : ((_w >> _rot) | (_w << (32u - _rot))); }",
              "    if (0u != 0u) g_cpu.R[0] = _post_08000100;", "    g_cpu.R[0] = _v_08000100;"})},
      {"LDR pc, [sp], #4: write-back, then the PC with the ARM state's low bits dropped", arm(0xE49DF004),
       lines({"    uint32_t _base_08000100 = g_cpu.R[13];", "    uint32_t _off_08000100;", "    _off_08000100 = 0x00000004u;",
              "    uint32_t _ea_08000100 = _base_08000100;", "    uint32_t _post_08000100 = _base_08000100 + _off_08000100;",
              "    _cyc_08000100 += runtime_mem_cycles(_ea_08000100, 4u, 0u);", "    uint32_t _v_08000100;",
              "    { uint32_t _w = bus_read_u32(_ea_08000100); uint32_t _rot = (_ea_08000100 & 3u) * 8u; _v_08000100 = "
              "(_rot == 0u) ? _w : ((_w >> _rot) | (_w << (32u - _rot))); }",
              "    if (13u != 15u) g_cpu.R[13] = _post_08000100;", "    g_cpu.R[15] = _v_08000100 & ~3u;",
              "    runtime_tick(_cyc_08000100);", "    VELMORA_TAIL_DISPATCH(_v_08000100 & ~3u);"})},
      {"STR pc, [r0] stores P + 12", arm(0xE580F000),
       lines({"    uint32_t _base_08000100 = g_cpu.R[0];", "    uint32_t _off_08000100;", "    _off_08000100 = 0x00000000u;",
              "    uint32_t _ea_08000100 = _base_08000100 + _off_08000100;",
              "    uint32_t _post_08000100 = _base_08000100 + _off_08000100;",
              "    _cyc_08000100 += runtime_mem_cycles(_ea_08000100, 4u, 0u);",
              "    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000100u, _ea_08000100 & "
              "~3u, 0x0800010Cu, 4u);",
              "    bus_write_u32(_ea_08000100, 0x0800010Cu);"})},
      {"Thumb LDR r0, [pc, #8] reads from (P + 4) & ~3 + 8", thumb(0x4802, 0x08000102),
       lines({"    uint32_t _base_08000102 = 0x08000106u & ~3u;", "    uint32_t _off_08000102;",
              "    _off_08000102 = 0x00000008u;", "    uint32_t _ea_08000102 = _base_08000102 + _off_08000102;",
              "    uint32_t _post_08000102 = _base_08000102 + _off_08000102;",
              "    _cyc_08000102 += runtime_mem_cycles(_ea_08000102, 4u, 0u);", "    uint32_t _v_08000102;",
              "    { uint32_t _w = bus_read_u32(_ea_08000102); uint32_t _rot = (_ea_08000102 & 3u) * 8u; _v_08000102 = "
              "(_rot == 0u) ? _w : ((_w >> _rot) | (_w << (32u - _rot))); }",
              "    g_cpu.R[0] = _v_08000102;"})},
      {"SWP r0, r1, [r2]", arm(0xE1020091),
       lines({"    uint32_t _a_08000100 = g_cpu.R[2];",
              "    _cyc_08000100 += 2u * runtime_mem_cycles(_a_08000100 & ~3u, 4u, 0u);",
              "    uint32_t _o_08000100 = bus_read_u32(_a_08000100 & ~3u);",
              "    { uint32_t _rot = (_a_08000100 & 3u) * 8u; if (_rot) _o_08000100 = (_o_08000100 >> _rot) | "
              "(_o_08000100 << (32u - _rot)); }",
              "    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000100u, _a_08000100 & "
              "~3u, g_cpu.R[1], 4u);",
              "    bus_write_u32(_a_08000100 & ~3u, g_cpu.R[1]);", "    g_cpu.R[0] = _o_08000100;"})},
      {"SWPB r0, r1, [r2]", arm(0xE1420091),
       lines({"    uint32_t _a_08000100 = g_cpu.R[2];",
              "    _cyc_08000100 += 2u * runtime_mem_cycles(_a_08000100, 1u, 0u);",
              "    uint8_t _o_08000100 = bus_read_u8(_a_08000100);",
              "    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000100u, _a_08000100, "
              "(uint32_t)(g_cpu.R[1] & 0xFFu), 1u);",
              "    bus_write_u8(_a_08000100, (uint8_t)(g_cpu.R[1] & 0xFFu));", "    g_cpu.R[0] = _o_08000100;"})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The full text is compared, so a change in any printed line, including the trace call, shows
    // up here.
    EXPECT_EQ(transfer(c.insn), c.text);
  }
}

// The words are all LDR r0, [r1, r2, shift] and differ only in bits 5 to 11: the shift kind in
// bits 5 and 6, the amount above them.
TEST(CodegenTransfer, RegisterOffsets) {
  struct Offset {
    uint32_t word;
    // The one line that computes the offset; the text around it is not compared.
    const char* line;
  };
  // An amount of 0 means something different for each kind: LSL leaves the value, LSR and ASR
  // shift by 32, and ROR becomes RRX. Shifts by 32 are printed as a constant or a sign fill
  // because C++ leaves them undefined. With r2 = 0x80000000, ASR #32 gives 0xFFFFFFFF. With r2 =
  // 5, ROR #2 gives 1 | 0x40000000 = 0x40000001. With r2 = 3 and carry set, RRX gives 1 |
  // 0x80000000 = 0x80000001.
  const Offset kOffsets[] = {
      {0xE7910002, "    _off_08000100 = _morm_08000100;\n"},
      {0xE7910102, "    _off_08000100 = _morm_08000100 << 2;\n"},
      {0xE7910022, "    _off_08000100 = 0u;\n"},  // LSR #32
      {0xE7910122, "    _off_08000100 = _morm_08000100 >> 2;\n"},
      {0xE7910042, "    _off_08000100 = (_morm_08000100 & 0x80000000u) ? 0xFFFFFFFFu : 0u;\n"},  // ASR #32
      {0xE7910142, "    _off_08000100 = (uint32_t)((int32_t)_morm_08000100 >> 2);\n"},
      {0xE7910162, "    _off_08000100 = (_morm_08000100 >> 2) | (_morm_08000100 << 30);\n"},
      {0xE7910062, "    _off_08000100 = (_morm_08000100 >> 1) | (cpsr_c() << 31);\n"},  // RRX
  };
  for (const Offset& o : kOffsets) {
    SCOPED_TRACE(o.line);
    const std::string text = transfer(arm(o.word));
    // Both lines are searched as one string, so the copy of r2 must come directly before the line
    // that shifts it.
    EXPECT_NE(text.find("    uint32_t _morm_08000100 = g_cpu.R[2];\n" + std::string(o.line)), std::string::npos) << text;
  }
}

// The printed code keeps three values: _b is the old base, _a the running address and _fb the base
// after the transfer. Registers go from the lowest number at the lowest address upwards, even in
// the decrementing forms, which start at the low end and count up. The last cycle argument is 0
// for the first word and afterwards tells whether the word before has the same top address byte.
// At 0x03000000 the previous word is at 0x02FFFFFC, so it is 0 again.
TEST(CodegenBlockTransfer, ListsBasesAndTheEmptyList) {
  // Five registers take 5 * 4 = 20 bytes, so STMDB starts at the base minus 20 and leaves the base
  // there. An empty list moves one word, r15, yet steps the base by 0x40, as sixteen registers
  // would. LDMIA r0!, {r0, r1} computes _fb but never writes it, because r0 was loaded. A loaded
  // r15 loses bit 0 in Thumb state and bits 0 and 1 in ARM state. The return check appears only
  // where r15 is loaded through r13.
  const Case kCases[] = {
      {"STMDB sp!, {r4-r7, lr}", arm(0xE92D40F0),
       lines({"    uint32_t _b_08000100 = g_cpu.R[13];", "    uint32_t _a_08000100 = _b_08000100 - 20u;",
              "    uint32_t _fb_08000100 = _b_08000100 - 20u;",
              "    _cyc_08000100 += runtime_mem_cycles(_a_08000100 & ~3u, 4u, 0u);",
              "    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000100u, _a_08000100 & "
              "~3u, g_cpu.R[4], 4u);",
              "    bus_write_u32(_a_08000100, g_cpu.R[4]);", "    _a_08000100 += 4u;",
              "    _cyc_08000100 += runtime_mem_cycles(_a_08000100 & ~3u, 4u, "
              "(((_a_08000100 - 4u) >> 24) == (_a_08000100 >> 24)));",
              "    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000100u, _a_08000100 & "
              "~3u, g_cpu.R[5], 4u);",
              "    bus_write_u32(_a_08000100, g_cpu.R[5]);", "    _a_08000100 += 4u;",
              "    _cyc_08000100 += runtime_mem_cycles(_a_08000100 & ~3u, 4u, "
              "(((_a_08000100 - 4u) >> 24) == (_a_08000100 >> 24)));",
              "    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000100u, _a_08000100 & "
              "~3u, g_cpu.R[6], 4u);",
              "    bus_write_u32(_a_08000100, g_cpu.R[6]);", "    _a_08000100 += 4u;",
              "    _cyc_08000100 += runtime_mem_cycles(_a_08000100 & ~3u, 4u, "
              "(((_a_08000100 - 4u) >> 24) == (_a_08000100 >> 24)));",
              "    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000100u, _a_08000100 & "
              "~3u, g_cpu.R[7], 4u);",
              "    bus_write_u32(_a_08000100, g_cpu.R[7]);", "    _a_08000100 += 4u;",
              "    _cyc_08000100 += runtime_mem_cycles(_a_08000100 & ~3u, 4u, "
              "(((_a_08000100 - 4u) >> 24) == (_a_08000100 >> 24)));",
              "    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000100u, _a_08000100 & "
              "~3u, g_cpu.R[14], 4u);",
              "    bus_write_u32(_a_08000100, g_cpu.R[14]);", "    _a_08000100 += 4u;",
              "    g_cpu.R[13] = _fb_08000100;"})},
      {"Thumb POP {r4, pc}: the base is r13, so the return check", thumb(0xBD10),
       lines({"    uint32_t _b_08000100 = g_cpu.R[13];", "    uint32_t _a_08000100 = _b_08000100;",
              "    uint32_t _fb_08000100 = _b_08000100 + 8u;",
              "    _cyc_08000100 += runtime_mem_cycles(_a_08000100 & ~3u, 4u, 0u);",
              "    g_cpu.R[4] = bus_read_u32(_a_08000100);", "    _a_08000100 += 4u;",
              "    _cyc_08000100 += runtime_mem_cycles(_a_08000100 & ~3u, 4u, "
              "(((_a_08000100 - 4u) >> 24) == (_a_08000100 >> 24)));",
              "    uint32_t _pc_08000100 = bus_read_u32(_a_08000100);", "    g_cpu.R[15] = _pc_08000100 & ~1u;",
              "    _a_08000100 += 4u;", "    g_cpu.R[13] = _fb_08000100;", "    runtime_tick(_cyc_08000100);",
              "    if (runtime_call_should_return(g_cpu.R[15])) return;", "    VELMORA_TAIL_DISPATCH(g_cpu.R[15]);"})},
      {"LDMFD sp!, {r0-r3, pc}^: write-back, then the exception return", arm(0xE8FD800F), ""},
      {"LDMIA r0!, {r0, r1}: the loaded base wins", arm(0xE8B00003),
       lines({"    uint32_t _b_08000100 = g_cpu.R[0];", "    uint32_t _a_08000100 = _b_08000100;",
              "    uint32_t _fb_08000100 = _b_08000100 + 8u;",
              "    _cyc_08000100 += runtime_mem_cycles(_a_08000100 & ~3u, 4u, 0u);",
              "    g_cpu.R[0] = bus_read_u32(_a_08000100);", "    _a_08000100 += 4u;",
              "    _cyc_08000100 += runtime_mem_cycles(_a_08000100 & ~3u, 4u, "
              "(((_a_08000100 - 4u) >> 24) == (_a_08000100 >> 24)));",
              "    g_cpu.R[1] = bus_read_u32(_a_08000100);", "    _a_08000100 += 4u;"})},
      {"LDMIA r0, {} reads r15 at the base", arm(0xE8900000),
       lines({"    uint32_t _b_08000100 = g_cpu.R[0];", "    uint32_t _a_08000100 = _b_08000100;",
              "    uint32_t _fb_08000100 = _b_08000100 + 0x40u;",
              "    _cyc_08000100 += runtime_mem_cycles(_a_08000100 & ~3u, 4u, 0u);",
              "    uint32_t _pc_08000100 = bus_read_u32(_a_08000100);", "    g_cpu.R[15] = _pc_08000100 & ~3u;",
              "    runtime_tick(_cyc_08000100);", "    VELMORA_TAIL_DISPATCH(g_cpu.R[15]);"})},
      {"Thumb POP {}: r15 alone, base + 0x40, and the return check of a load of r15 from r13", thumb(0xBC00),
       lines({"    uint32_t _b_08000100 = g_cpu.R[13];", "    uint32_t _a_08000100 = _b_08000100;",
              "    uint32_t _fb_08000100 = _b_08000100 + 0x40u;",
              "    _cyc_08000100 += runtime_mem_cycles(_a_08000100 & ~3u, 4u, 0u);",
              "    uint32_t _pc_08000100 = bus_read_u32(_a_08000100);", "    g_cpu.R[13] = _fb_08000100;",
              "    g_cpu.R[15] = _pc_08000100 & ~1u;", "    runtime_tick(_cyc_08000100);",
              "    if (runtime_call_should_return(g_cpu.R[15])) return;", "    VELMORA_TAIL_DISPATCH(g_cpu.R[15]);"})},
      {"Thumb PUSH {}: P + 6 at sp - 0x40", thumb(0xB400),
       lines({"    uint32_t _b_08000100 = g_cpu.R[13];", "    uint32_t _a_08000100 = _b_08000100 - 0x40u;",
              "    uint32_t _fb_08000100 = _b_08000100 - 0x40u;",
              "    _cyc_08000100 += runtime_mem_cycles(_a_08000100 & ~3u, 4u, 0u);",
              "    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000100u, _a_08000100 & "
              "~3u, 0x08000106u, 4u);",
              "    bus_write_u32(_a_08000100, 0x08000106u);", "    g_cpu.R[13] = _fb_08000100;"})},
      {"STMIA r0!, {} stores P + 12 and moves the base by 0x40", arm(0xE8A00000),
       lines({"    uint32_t _b_08000100 = g_cpu.R[0];", "    uint32_t _a_08000100 = _b_08000100;",
              "    uint32_t _fb_08000100 = _b_08000100 + 0x40u;",
              "    _cyc_08000100 += runtime_mem_cycles(_a_08000100 & ~3u, 4u, 0u);",
              "    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000100u, _a_08000100 & "
              "~3u, 0x0800010Cu, 4u);",
              "    bus_write_u32(_a_08000100, 0x0800010Cu);", "    g_cpu.R[0] = _fb_08000100;"})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The LDM with the exception return has no text here; selected parts of it are checked after
    // the loop.
    if (!c.text.empty()) {
      EXPECT_EQ(block(c.insn), c.text);
    }
  }
  // This word is LDMFD sp!, {r0-r3, pc}^: the S bit together with r15 in the list asks for the
  // exception return.
  const std::string ldm_s = block(arm(0xE8FD800F));
  // The loaded address waits in a local until the base is written back. Write-back must come
  // first, because the exception return can change the mode and with it the bank that r13 belongs
  // to. Modes 0x10 and 0x1F, User and System, have no saved status register and take the ordinary
  // path. The exception path clears only bit 0, since the restored state may be Thumb: 0x08000102
  // must keep its bit 1, which the ARM mask ~3 would drop.
  EXPECT_NE(ldm_s.find("    uint32_t _pc_08000100 = bus_read_u32(_a_08000100);\n"
                       "    g_cpu.R[13] = _fb_08000100;\n"
                       "    if (((g_cpu.cpsr & 0x1Fu) != 0x10u && (g_cpu.cpsr & 0x1Fu) != 0x1Fu)) { "
                       "runtime_tick(_cyc_08000100); runtime_exception_return(_pc_08000100 & ~1u); return; }\n"
                       "    g_cpu.R[15] = _pc_08000100 & ~3u;\n"),
            std::string::npos)
      << ldm_s;
  // The first and the last match must be the same place. The check above already asks for one
  // write-back, so a second on the ordinary path would fail here.
  EXPECT_EQ(ldm_s.rfind("g_cpu.R[13] = _fb_08000100;"), ldm_s.find("g_cpu.R[13] = _fb_08000100;"))
      << "the base is written back once";
}

// These checks look for one telling line in each text instead of comparing it whole, because the
// cases above already fix the surrounding lines.
TEST(CodegenBlockTransfer, StoredBaseUserBankAndEmptyListAddresses) {
  // The register itself can be stored, since it still holds the old base until the write-back at
  // the end.
  EXPECT_NE(block(arm(0xE8A00003)).find("bus_write_u32(_a_08000100, g_cpu.R[0]);"), std::string::npos)
      << "STMIA r0!, {r0, r1} stores the old base: it is the lowest register";
  // Here r0 is below the base in the list, so r1 is stored second and takes the final value. With
  // r1 = 0x03000000 the stored word is 0x03000008.
  EXPECT_NE(block(arm(0xE8A10003)).find("bus_write_u32(_a_08000100, _fb_08000100);"), std::string::npos)
      << "STMIA r1!, {r0, r1} stores the written-back base";
  // The S bit without r15 in the list selects the User bank. FIQ mode has its own r8 to r12, so
  // going through g_cpu.R could reach the wrong copies.
  EXPECT_NE(block(arm(0xE8D01F00)).find("    runtime_write_user_reg(8u, bus_read_u32(_a_08000100));\n"),
            std::string::npos)
      << "LDMIA r0, {r8-r12}^ loads the User registers";
  // The search names r12, the last register of the list, where the load above names r8, the first.
  EXPECT_NE(block(arm(0xE8C01F00)).find("bus_write_u32(_a_08000100, runtime_read_user_reg(12u));"),
            std::string::npos)
      << "STMIA r0, {r8-r12}^ stores them";
  struct Empty {
    uint32_t word;
    // What follows the equals sign in the line that sets the first address.
    const char* start;
  };
  // Bit 24 chooses before or after and bit 23 up or down. The start is the low end of a
  // sixteen-word block, although one word moves. With a base of 0x03000100 the four starts are
  // 0x03000100, 0x03000104, 0x030000C4 and 0x030000C0. The decrement-after form ends at the base
  // itself, hence 0x40 - 4 = 0x3C.
  const Empty kEmpty[] = {{0xE8900000, "_b_08000100;"},          // IA
                          {0xE9900000, "_b_08000100 + 4u;"},     // IB
                          {0xE8100000, "_b_08000100 - 0x3Cu;"},  // DA
                          {0xE9100000, "_b_08000100 - 0x40u;"}};  // DB
  for (const Empty& e : kEmpty) {
    SCOPED_TRACE(e.start);
    // The semicolon is part of the search, so the bare base of the IA form cannot match a line
    // that goes on with an offset.
    EXPECT_NE(block(arm(e.word)).find(std::string("uint32_t _a_08000100 = ") + e.start), std::string::npos);
  }
  // A Thumb STM with an empty list stores P + 6.
  EXPECT_NE(block(thumb(0xC000)).find("bus_write_u32(_a_08000100, 0x08000106u);"), std::string::npos);
}

}  // namespace
