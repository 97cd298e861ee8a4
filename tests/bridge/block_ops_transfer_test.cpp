// The block handlers of single loads and stores against the reference interpreter: every
// address form (immediate offsets up and down, pre- and post-indexed, write-back, register
// offsets, pc-relative literals) in work RAM, cartridge ROM and video memory, aligned and not,
// with and without an immediate DMA's check falling due first. Each leaves the same registers,
// memory, cycles, result, activity count and bus PC bookkeeping as the interpreter's execute.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "armv4t/block_bus.h"
#include "armv4t/block_ops.h"
#include "armv4t/decoder.h"
#include "armv4t/interpreter.h"
#include "gba/bus.h"
#include "runtime/cpu_state.h"
#include "runtime/runtime_reset.h"
#include "runtime/scheduler.h"

namespace {

using namespace armv4t;

// Thumb code sits two bytes past a word boundary on purpose, because pc-relative loads round the
// pipelined PC down to a word. For "ldr r0, [pc, #4]" that is 0x08000102 + 4 = 0x08000106, rounded
// to 0x08000104, so the literal is read at 0x08000108.
constexpr uint32_t kArmPc = 0x08000100;
constexpr uint32_t kThumbPc = 0x08000102;

// What one instruction leaves behind.
struct Trail {
  uint8_t result;
  uint32_t cycles;
  // Holds r0 to r14 only; r15 is not part of the comparison.
  uint32_t R[15];
  uint8_t flags;
  // Copies of just the stretches of memory that run() refills, so comparing two trails stays
  // cheap.
  std::vector<uint8_t> ewram, iwram, vram;
  uint64_t activity;
  uint32_t last_pc;
  uint8_t last_thumb, bios_readable;
};

// One console serves every case of a test, and both ways of running it. The comparison holds only
// because run() puts back all the state an instruction may read or change before it executes.
class BlockOpsTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    velmora::runtime_reset_for_tests();
    bus = std::make_unique<gba::GbaBus>();
    velmora::runtime_attach_bus(bus.get());
    rom.resize(0x400);
    // The odd multiplier gives 256 different bytes before the pattern repeats, so a load from a
    // nearby wrong address shows in the result. At offset 0x208 the byte is 520 * 13 + 5 = 6765,
    // which truncates to 0x6D.
    for (size_t i = 0; i < rom.size(); ++i) rom[i] = uint8_t(i * 13 + 5);
    gba::bus_attach_rom(*bus, rom.data(), rom.size());
  }
  // GoogleTest calls this before the fixture's members are destroyed, so the runtime lets go of
  // the bus while it still exists.
  void TearDown() override { velmora::runtime_attach_bus(nullptr); }

  // Fresh memory and registers, then the instruction one way or the other.
  Trail run(const DecodedInsn& d, bool through_block_op, int64_t until_event) {
    // These three windows are the ones copied into the trail below. A new case must keep its
    // stores inside them, or a difference goes unseen and the changed bytes carry over into later
    // runs.
    for (uint32_t i = 0; i < 0x100; ++i) bus->ewram[i] = uint8_t(0x40 + i * 3);
    for (uint32_t i = 0; i < 0x100; ++i) bus->iwram[0x7E00 + i] = uint8_t(0x90 + i * 5);
    for (uint32_t i = 0; i < 0x40; ++i) bus->vram[i] = uint8_t(0x11 * i);
    InterpCpu cpu{};
    // Each register starts with its own value, so a write that lands in the wrong one is noticed.
    for (uint32_t r = 0; r < 15; ++r) cpu.R[r] = 0x100u * r + 0x10u;
    cpu.R[1] = 0xA1B2C3D4u;   // the value stored
    // The cases reach from r2 - r3 = 0x02000038 up to r2 + (r3 << 2) = 0x02000060, all within the
    // refilled 0x100 bytes.
    cpu.R[2] = 0x02000040u;   // the base
    cpu.R[3] = 8;             // the register offset
    cpu.R[4] = 0x08000200u;   // a cartridge base
    cpu.R[5] = 0x06000010u;   // a video memory base
    cpu.R[6] = 0x02000041u;   // a misaligned base
    cpu.R[13] = 0x03007E80u;  // the stack, in IWRAM
    // This is the instruction's own address, without the pipeline's +8 or +4.
    cpu.R[15] = d.pc;
    cpu.thumb = d.thumb;
    cpu.flags = d.thumb ? kFlagT : 0;
    cpu.mode = kModeSystem;
    // The runtime's global CPU state gets the same PC, mode and Thumb bit, so neither way starts
    // from what an earlier run left there.
    velmora::g_cpu.R[15] = d.pc;
    velmora::g_cpu.cpsr = velmora::kModeSystem | (d.thumb ? velmora::kCpsrThumb : 0);
    velmora::g_runtime_until_event = until_event;
    bus->last_pc = 0;
    bus->last_thumb = 0;
    bus->bios_readable = 1;
    // The counter runs on across runs, so only its increase during this instruction is kept.
    const uint64_t activity = velmora::g_runtime_activity;
    BlockBus mem(bus.get());
    BlockContext& x = mem.begin();
    Trail t{};
    // The two ways report cycles differently: a block handler leaves them in the context, the
    // interpreter writes them through a pointer.
    if (through_block_op) {
      const BlockOp op = block_op_for(d);
      t.result = op.run(cpu, op, x);
      t.cycles = x.cycles;
    } else {
      t.result = armv4t_interp_execute(cpu, mem, d, &t.cycles);
    }
    std::memcpy(t.R, cpu.R, sizeof t.R);
    t.flags = cpu.flags;
    t.ewram.assign(bus->ewram, bus->ewram + 0x100);
    t.iwram.assign(bus->iwram + 0x7E00, bus->iwram + 0x7F00);
    t.vram.assign(bus->vram, bus->vram + 0x40);
    t.activity = velmora::g_runtime_activity - activity;
    t.last_pc = bus->last_pc;
    t.last_thumb = bus->last_thumb;
    t.bios_readable = bus->bios_readable;
    return t;
  }

  std::unique_ptr<gba::GbaBus> bus;
  std::vector<uint8_t> rom;
};

TEST_F(BlockOpsTransfer, EveryAddressFormMatchesTheInterpreter) {
  struct Case {
    const char* name;
    bool thumb;
    // A Thumb case uses only the low 16 bits. The name is just for failure messages and is never
    // assembled, so the two must be kept in step by hand.
    uint32_t word;
  };
  // In "ldr r2, [r2, #4]!" the loaded value and the written-back base compete for one register,
  // and the interpreter's answer is the one expected.
  const Case cases[] = {
      {"ldr r1, [r2, #4]", false, 0xE5921004},        {"ldr r1, [r2, #-4]", false, 0xE5121004},
      {"ldr r1, [r2, #4]!", false, 0xE5B21004},       {"ldr r1, [r2], #4", false, 0xE4921004},
      {"ldr r1, [r2], #-4", false, 0xE4121004},       {"ldr r1, [r2, r3]", false, 0xE7921003},
      {"ldr r1, [r2, -r3]", false, 0xE7121003},       {"ldr r1, [r2, r3, lsl #2]!", false, 0xE7B21103},
      {"ldr r1, [r2], -r3", false, 0xE6121003},       {"ldr r2, [r2, #4]!", false, 0xE5B22004},
      {"str r1, [r2, #-4]!", false, 0xE5221004},      {"str r1, [r2], #4", false, 0xE4821004},
      {"str r1, [r2, -r3]", false, 0xE7021003},       {"strb r1, [r2, #3]", false, 0xE5C21003},
      {"ldrb r1, [r2, #-1]", false, 0xE5521001},      {"ldrh r1, [r2, #-2]", false, 0xE15210B2},
      {"strh r1, [r2, #2]", false, 0xE1C210B2},       {"ldrsh r1, [r2, r3]", false, 0xE19210F3},
      {"ldrsb r1, [r2, #-3]", false, 0xE15210D3},     {"ldr r1, [pc, #-8]", false, 0xE51F1008},
      {"ldr r1, [r4, #8]", false, 0xE5941008},        {"ldrh r1, [r4, #-2]", false, 0xE15410B2},
      {"ldr r1, [r2, #1]", false, 0xE5921001},        {"str r1, [r2, #2]", false, 0xE5821002},
      {"ldrh r1, [r2, #1]", false, 0xE1D210B1},       {"ldrsh r1, [r6]", false, 0xE1D610F0},
      {"strh r1, [r5]", false, 0xE1C510B0},           {"ldr r1, [r5, #4]", false, 0xE5951004},
      {"Thumb ldr r0, [pc, #4]", true, 0x4801},       {"Thumb ldr r1, [r2, r3]", true, 0x58D1},
      {"Thumb str r1, [r2, #4]", true, 0x6051},       {"Thumb ldr r1, [sp, #8]", true, 0x9902},
      {"Thumb strh r1, [r2, r3]", true, 0x52D1},      {"Thumb ldrsb r1, [r2, r3]", true, 0x56D1},
      {"Thumb str r1, [sp, #4]", true, 0x9101},       {"str r1, [sp, #-4]!", false, 0xE52D1004},
  };
  // An undefined instruction has no handler of its own, so its lookup yields the generic one that
  // falls back on the interpreter.
  const DecodedInsn undefined = armv4t_decode_arm(0xE7F000F0, 0x08000000);
  const BlockHandler generic = block_op_for(undefined).run;
  for (const Case& k : cases) {
    const DecodedInsn d = k.thumb ? armv4t_decode_thumb(static_cast<uint16_t>(k.word), kThumbPc)
                                  : armv4t_decode_arm(k.word, kArmPc);
    // Without this check a form lacking its own handler would still pass, since the interpreter
    // would be compared with itself.
    EXPECT_NE(block_op_for(d).run, generic) << k.name << " runs through the interpreter's execute";
    // Zero cycles to the next event makes the check due at once, while 1000 leaves room for a
    // single access to finish first.
    for (const int64_t until_event : {int64_t(1000), int64_t(0)}) {
      SCOPED_TRACE(std::string(k.name) + (until_event == 0 ? ", a DMA's check due" : ""));
      const Trail want = run(d, false, until_event);
      const Trail got = run(d, true, until_event);
      // A store that went through the bus says so, for the run to check its block is whole.
      const bool store = d.type == kInsnStr || d.type == kInsnStrb || d.type == kInsnStrh;
      const bool through_bus = got.result == kBlockOpStored;
      // The implication goes one way: a load must never report a bus store, but a store may finish
      // with an ordinary result.
      EXPECT_TRUE(!through_bus || store);
      // The interpreter has no result of this kind, so a stored result counts as its plain step to
      // the next instruction.
      EXPECT_EQ(through_bus ? uint8_t(kInterpNext) : got.result, want.result);
      EXPECT_EQ(got.cycles, want.cycles);
      for (int r = 0; r < 15; ++r) EXPECT_EQ(got.R[r], want.R[r]) << "r" << r;
      EXPECT_EQ(got.flags, want.flags);
      EXPECT_EQ(got.ewram, want.ewram);
      EXPECT_EQ(got.iwram, want.iwram);
      EXPECT_EQ(got.vram, want.vram);
      EXPECT_EQ(got.activity, want.activity);
      EXPECT_EQ(got.last_pc, want.last_pc);
      EXPECT_EQ(got.last_thumb, want.last_thumb);
      EXPECT_EQ(got.bios_readable, want.bios_readable);
    }
  }
}

}  // namespace
