// The BIOS services served natively, compared with the same calls run as BIOS code: the
// free replacement BIOS executed instruction by instruction on the reference interpreter.
// Registers and memory after each call must agree, except where the free BIOS makes its own
// choice (each such case says why).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "armv4t/decode_cache.h"
#include "armv4t/interp_step.h"
#include "armv4t/interpreter.h"
#include "gba/bios_image.h"
#include "gba/bios_image_load.h"
#include "gba/bus.h"
#include "runtime/bios_hle_routines.h"
#include "test_support.h"

namespace {

using namespace armv4t;

// The SWI itself sits four bytes earlier, at 0x08000100, inside the 0x200 byte ROM of Console.
constexpr uint32_t kReturn = 0x08000104;  // the instruction after the SWI
constexpr uint32_t kIn = 0x02000000;      // input data
constexpr uint32_t kOut = 0x02010000;     // WRAM output
constexpr uint32_t kVramOut = 0x06000000;

// One service call with its input and the parts of the result to compare. `setup` may be empty,
// and then both consoles start with untouched memory.
struct Call {
  const char* name;
  uint8_t number;
  uint32_t r[4];
  std::function<void(gba::GbaBus&)> setup;
  bool compare_r[4];                  // which of R0..R3 must agree
  std::vector<std::pair<uint32_t, uint32_t>> memory;  // address, length to compare
};

// A machine for one side of the comparison. The bus is given a raw pointer to the BIOS image, so
// both must live equally long, which keeping them in one object ensures.
struct Console {
  std::unique_ptr<gba::BiosImage> bios = std::make_unique<gba::BiosImage>();
  std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
  std::vector<uint8_t> rom = std::vector<uint8_t>(0x200, 0);
};

// Runs the SWI as BIOS code: exception entry as the CPU does it, then instructions until the
// handler returns to the caller in the caller's mode.
bool run_bios_swi(gba::GbaBus& bus, uint32_t R[4], std::string* why) {
  InterpCpu cpu{};
  cpu.mode = kModeSystem;
  // The usual GBA stack tops for system, IRQ and supervisor mode. They are set here because the
  // code starts at the SWI vector and skips the reset code that would set them.
  cpu.R[13] = 0x03007F00;
  cpu.r13_bank[2] = 0x03007FA0;
  cpu.r13_bank[3] = 0x03007FE0;
  for (int i = 0; i < 4; ++i) cpu.R[i] = R[i];
  // Taken before the mode switch: afterwards the mode bits would say supervisor, and the handler's
  // return would not lead back to system mode.
  const uint32_t caller_cpsr = armv4t_interp_cpsr(cpu);
  armv4t_interp_switch_mode(cpu, kModeSupervisor);
  cpu.spsr_bank[3] = caller_cpsr;
  // Written after the switch, so that it is the supervisor link register that receives the return
  // address, as on a real SWI.
  cpu.R[14] = kReturn;
  cpu.flags |= kFlagI;
  cpu.R[15] = 0x08;
  auto cache = decode_cache_create();
  // The step limit turns a handler that never returns into a test failure instead of a hang.
  for (uint64_t steps = 0; steps < 50'000'000; ++steps) {
    // Tested before each step, so the empty ROM word at the return address is not executed. The
    // mode must match too, since the address alone does not show that the caller's state was
    // restored.
    if (cpu.R[15] == kReturn && cpu.mode == kModeSystem) {
      for (int i = 0; i < 4; ++i) R[i] = cpu.R[i];
      return true;
    }
    uint32_t cycles = 0;
    const uint8_t result = armv4t_interp_step(cpu, bus, cache.get(), &cycles);
    if (result == kInterpSwi || result == kInterpUndefined || result == kInterpNotImplemented) {
      *why = "BIOS code stopped at " + std::to_string(cpu.R[15]) + " with result " +
             std::to_string(result);
      return false;
    }
  }
  *why = "BIOS code did not return";
  return false;
}

// Meant for work RAM, where single byte writes store as given; VRAM does not take them that way.
void put_bytes(gba::GbaBus& bus, uint32_t at, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) bus.write8(at + uint32_t(i), bytes[i]);
}

std::vector<Call> calls() {
  // R0 is the quotient, R1 the remainder and R3 the absolute quotient: -100 / 7 gives -14, -2 and
  // 14. R2 is no result, so it is left out.
  const bool r03[4] = {true, true, false, true};
  std::vector<Call> c;
  auto math = [&](const char* name, uint8_t n, uint32_t r0, uint32_t r1, const bool* cmp) {
    Call call{name, n, {r0, r1, 0, 0}, nullptr, {cmp[0], cmp[1], cmp[2], cmp[3]}, {}};
    c.push_back(call);
  };
  math("Div 100/7", 6, 100, 7, r03);
  math("Div -100/7", 6, uint32_t(-100), 7, r03);
  // With a negative denominator the free BIOS gives the remainder the denominator's sign;
  // the console's remainder takes the numerator's sign (100 / -7 leaves 2, -100 / -7 leaves
  // -2), as the native routine does. Quotients agree.
  const bool r0_r3[4] = {true, false, false, true};
  math("Div 100/-7", 6, 100, uint32_t(-7), r0_r3);
  math("Div -100/-7", 6, uint32_t(-100), uint32_t(-7), r0_r3);
  // DivArm takes the denominator in R0 and the numerator in R1, so this is again 100 / 7.
  math("DivArm 7 into 100", 7, 7, 100, r03);
  const bool r0_only[4] = {true, false, false, false};
  // Sqrt(0): the free BIOS returns 1 from its first estimate; the console returns 0.
  math("Sqrt 15", 8, 15, 0, r0_only);
  math("Sqrt 1000000", 8, 1000000, 0, r0_only);
  math("Sqrt max", 8, 0xFFFFFFFF, 0, r0_only);
  // The four points lie on a diagonal, on the negative x axis, on the positive y axis and in the
  // fourth quadrant, so different octant cases are reached.
  math("ArcTan2 (1,1)", 10, 0x100, 0x100, r0_only);
  math("ArcTan2 (-3,0)", 10, uint32_t(-3), 0, r0_only);
  math("ArcTan2 (0,5)", 10, 0, 5, r0_only);
  math("ArcTan2 (2,-1)", 10, 0x2000, uint32_t(-0x1000), r0_only);

  // The factor 7 is odd, so 256 consecutive bytes all differ and a copy from a wrong offset shows.
  auto fill_in = [](gba::GbaBus& bus) {
    for (uint32_t i = 0; i < 0x200; ++i) bus.write8(kIn + i, uint8_t(i * 7 + 1));
  };
  // Thirteen halfwords fill 26 bytes, but 64 are compared, so writing too far is caught as well.
  c.push_back({"CpuSet copy 16-bit", 11, {kIn, kOut, 13, 0}, fill_in, {false, false, false, false},
               {{kOut, 0x40}}});
  // Bit 24 asks for a fill and bit 26 for words: the first input word is stored nine times.
  c.push_back({"CpuSet fill 32-bit", 11, {kIn, kOut, (1u << 26) | (1u << 24) | 9, 0}, fill_in,
               {false, false, false, false}, {{kOut, 0x40}}});
  c.push_back({"CpuFastSet copy 16 words", 12, {kIn, kOut, 16, 0}, fill_in, {false, false, false, false},
               {{kOut, 0x80}}});
  c.push_back({"CpuFastSet copy 5 words (rounded up)", 12, {kIn, kOut, 5, 0}, fill_in,
               {false, false, false, false}, {{kOut, 0x40}}});
  c.push_back({"BitUnPack 1 to 4 bits", 16, {kIn, kOut, kIn + 0x100, 0},
               [](gba::GbaBus& bus) {
                 // Two source bytes expand from 1 to 4 bits with offset 3, and the top bit applies
                 // the offset to zeros too. So 0 becomes 3 and 1 becomes 4, and 0xA5, read from
                 // bit 0, gives 0x34 0x34 0x43 0x43.
                 put_bytes(bus, kIn, {0xA5, 0x3C});
                 put_bytes(bus, kIn + 0x100, {2, 0, 1, 4, 3, 0, 0, 0x80});
               },
               {false, false, false, false}, {{kOut, 0x10}}});
  // Flag byte 0x20 marks the third item as a copy: after A and B, 0x50 0x01 copies 8 bytes from 2
  // back. With x, y, z and a zero that makes 14 bytes.
  const std::vector<uint8_t> lz = {0x10, 14, 0, 0, 0x20, 'A', 'B', 0x50, 0x01, 'x', 'y', 'z', 0, 0};
  c.push_back({"LZ77 to WRAM", 17, {kIn, kOut, 0, 0}, [lz](gba::GbaBus& bus) { put_bytes(bus, kIn, lz); },
               {false, false, false, false}, {{kOut, 0x20}}});
  c.push_back({"LZ77 to VRAM", 18, {kIn, kVramOut, 0, 0}, [lz](gba::GbaBus& bus) { put_bytes(bus, kIn, lz); },
               {false, false, false, false}, {{kVramOut, 0x20}}});
  // 0x82 repeats q five times and 0x02 copies three literals, giving qqqqqrst. The odd run ends
  // inside a halfword, which matters for the VRAM variant's 16-bit writes.
  const std::vector<uint8_t> rl = {0x30, 8, 0, 0, 0x82, 'q', 0x02, 'r', 's', 't', 0, 0};
  c.push_back({"RL to WRAM", 20, {kIn, kOut, 0, 0}, [rl](gba::GbaBus& bus) { put_bytes(bus, kIn, rl); },
               {false, false, false, false}, {{kOut, 0x10}}});
  c.push_back({"RL to VRAM", 21, {kIn, kVramOut, 0, 0}, [rl](gba::GbaBus& bus) { put_bytes(bus, kIn, rl); },
               {false, false, false, false}, {{kVramOut, 0x10}}});
  // The running sum is 1, 3, 6, 0, 9, 18: adding 250 to 6 wraps in eight bits.
  c.push_back({"Diff8 to WRAM", 22, {kIn, kOut, 0, 0},
               [](gba::GbaBus& bus) { put_bytes(bus, kIn, {0x81, 6, 0, 0, 1, 2, 3, 250, 9, 9}); },
               {false, false, false, false}, {{kOut, 0x8}}});
  c.push_back({"Diff16", 24, {kIn, kOut, 0, 0},
               [](gba::GbaBus& bus) { put_bytes(bus, kIn, {0x82, 6, 0, 0, 1, 0, 0xFF, 0xFF, 5, 0}); },
               {false, false, false, false}, {{kOut, 0x8}}});
  c.push_back({"Huffman 8-bit two symbols", 19, {kIn, kOut, 0, 0},
               [](gba::GbaBus& bus) {
                 // The root 0xC0 marks both children as symbols. The bit stream is read from the
                 // top of the word 0x60000000, so 0, 1, 1, 0 gives abba.
                 put_bytes(bus, kIn, {0x28, 4, 0, 0, 1, 0xC0, 'a', 'b', 0, 0, 0, 0x60});
               },
               {false, false, false, false}, {{kOut, 0x4}}});
  // Two matrices, a quarter turn with x scale 2.0 and an identity. Stride 8 spreads their eight
  // parameters as in OAM, so the output covers 0x40 bytes.
  c.push_back({"ObjAffineSet quarter turn", 15, {kIn, kOut, 2, 8},
               [](gba::GbaBus& bus) {
                 put_bytes(bus, kIn, {0x00, 0x02, 0x00, 0x01, 0x00, 0x40, 0, 0,
                                      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0, 0});
               },
               {false, false, false, false}, {{kOut, 0x40}}});
  c.push_back({"BgAffineSet identity", 14, {kIn, kOut, 1, 0},
               [](gba::GbaBus& bus) {
                 // At scale 1.0 the start point is 0x1000 - 4 * 0x100 = 0xC00 for x and 0x800 - 2
                 // * 0x100 = 0x600 for y.
                 put_bytes(bus, kIn, {0x00, 0x10, 0, 0, 0x00, 0x08, 0, 0, 4, 0, 2, 0,
                                      0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0, 0});
               },
               {false, false, false, false}, {{kOut, 0x10}}});
  return c;
}

TEST(BiosDifferential, NativeServicesMatchTheFreeBiosCode) {
  VELMORA_REQUIRE_TESTROMS(roms);
  for (const Call& call : calls()) {
    SCOPED_TRACE(call.name);
    // Both machines are new for each call, so memory left by one service cannot hide an error in
    // the next.
    Console native, code;
    std::string err;
    ASSERT_TRUE(gba::bios_image_load(code.bios.get(), roms + "/free-bios/bios.bin", "", &err)) << err;
    code.bus->bios = code.bios.get();
    // The handler reads the call number from the SWI instruction before the return address.
    const uint32_t swi = 0xEF000000u | (uint32_t(call.number) << 16);
    // Places the instruction at ROM offset 0x100. In ARM state the call number sits in bits 16 to
    // 23, so Div is 0xEF060000.
    std::memcpy(&code.rom[kReturn - 4 - 0x08000000], &swi, 4);
    gba::bus_attach_rom(*code.bus, code.rom.data(), code.rom.size());
    if (call.setup) {
      call.setup(*native.bus);
      call.setup(*code.bus);
    }
    uint32_t native_regs[16] = {call.r[0], call.r[1], call.r[2], call.r[3]};
    uint32_t cycles = 0;
    ASSERT_TRUE(velmora::bios_routine_execute(call.number, native_regs, *native.bus, &cycles));
    uint32_t code_regs[4] = {call.r[0], call.r[1], call.r[2], call.r[3]};
    ASSERT_TRUE(run_bios_swi(*code.bus, code_regs, &err)) << err;
    for (int i = 0; i < 4; ++i) {
      if (call.compare_r[i]) {
        EXPECT_EQ(native_regs[i], code_regs[i]) << "R" << i;
      }
    }
    for (const auto& [at, len] : call.memory) {
      for (uint32_t i = 0; i < len; ++i) {
        // Stops at the first differing byte, since a wrong block would otherwise report every
        // byte. It also ends the test, so later calls are not run; a register mismatch lets them
        // continue.
        ASSERT_EQ(native.bus->read8(at + i), code.bus->read8(at + i))
            << "byte at 0x" << std::hex << at + i;
      }
    }
  }
}

}  // namespace
