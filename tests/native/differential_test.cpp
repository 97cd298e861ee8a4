// The emitter against the reference interpreter, one instruction at a time. Every encoding of
// the build-time corpus (every instruction class, edge forms on purpose) was emitted as a
// one-instruction generated function and compiled as generated code is; here each runs from
// random CPU states on the real runtime, and so does the interpreter, and the two must agree
// on registers, banks, flags, every memory access (kind, address, width, value, in order),
// the cycles charged and the call-return stack.
//
// The states come from VELMORA_DIFF_SEED (default fixed) and VELMORA_DIFF_STATES states per
// encoding (default 24): set them for longer runs. The corpus itself comes from the CMake
// value VELMORA_DIFFERENTIAL_CORPUS_SEED.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "armv4t/bridge.h"
#include "armv4t/decoder.h"
#include "armv4t/disassembler.h"
#include "armv4t/interpreter.h"
#include "common/env.h"
#include "differential_corpus.h"
#include "gba/bus.h"
#include "gba/cartridge_save.h"
#include "gba/ppu.h"
#include "recompiler/arm_codegen.h"
#include "runtime/accessor_bus.h"
#include "runtime/call_stack.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/interrupts.h"
#include "runtime/memory.h"
#include "runtime/runtime_reset.h"
#include "runtime/scheduler.h"
#include "runtime/yield.h"
#include "split_mix.h"

namespace {

using velmora::GuestCpuState;
using velmora::g_cpu;

using Rng = guest_generator::SplitMix;

// ---- what each side did -------------------------------------------------------------

struct Access {
  char kind;  // 'R' or 'W'
  uint32_t address;
  uint32_t width;
  uint32_t value;
  bool operator==(const Access&) const = default;
};

std::vector<Access> g_log;
std::vector<uint32_t> g_dispatched;

int record_read(uint32_t, uint32_t address, uint32_t width, uint32_t value, uint32_t*) {
  g_log.push_back({'R', address, width, value});
  return 0;
}

struct WriteRecorder final : gba::BusObserver {
  bool on_write(uint8_t, uint32_t, uint32_t address, uint8_t width, uint32_t, uint32_t value) override {
    g_log.push_back({'W', address, width, value});
    return false;
  }
  void on_io_read(uint32_t) override {}
};

void record_dispatch(uint32_t target) { g_dispatched.push_back(target); }

struct Outcome {
  GuestCpuState cpu;
  std::vector<Access> log;
  uint64_t cycles = 0;
  uint32_t call_depth = 0;
  std::vector<uint32_t> dispatched;
};

// ---- memory the states may touch ---------------------------------------------------

// A dry run on this bus tells which addresses an instruction would touch before the real
// runs, so states that would reach I/O, the BIOS or unmapped space are drawn again.
class ProbeBus final : public armv4t::Bus {
 public:
  struct Touch {
    uint32_t address;
    uint32_t width;
    bool write;
  };
  std::vector<Touch> touches;
  uint8_t read8(uint32_t a) override { return uint8_t(note(a, 1, false)); }
  uint16_t read16(uint32_t a) override { return uint16_t(note(a, 2, false)); }
  uint32_t read32(uint32_t a) override { return note(a, 4, false); }
  void write8(uint32_t a, uint8_t) override { note(a, 1, true); }
  void write16(uint32_t a, uint16_t) override { note(a, 2, true); }
  void write32(uint32_t a, uint32_t) override { note(a, 4, true); }
  uint32_t access_cycles(uint32_t, uint8_t, bool) override { return 1; }

 private:
  uint32_t note(uint32_t a, uint32_t w, bool write) {
    touches.push_back({a, w, write});
    return a * 0x9E3779B1u;
  }
};

constexpr uint32_t kRomSize = 0x40000;

bool allowed(const ProbeBus::Touch& t) {
  const uint32_t top = t.address >> 24;
  switch (top) {
    case 0x02: case 0x03: case 0x05: case 0x07: return true;
    case 0x06: return (t.address & 0x1FFFF) + t.width <= 0x18000;
    case 0x08: return !t.write && (t.address & 0xFFFFFF) + t.width <= kRomSize;
    case 0x0E: return (t.address & 0xFFFFFF) + t.width <= 0x8000;
    default: return false;
  }
}

// The byte behind an address of the console's memories, for saving and restoring around a
// run without going through the bus (whose byte writes to video memory widen).
uint8_t* raw_byte(gba::GbaBus& bus, uint32_t a) {
  switch (a >> 24) {
    case 0x02: return &bus.ewram[a & (gba::kEwramSize - 1)];
    case 0x03: return &bus.iwram[a & (gba::kIwramSize - 1)];
    case 0x05: return &bus.palette[a & (gba::kPaletteSize - 1)];
    case 0x06: return (a & 0x1FFFF) < 0x18000 ? &bus.vram[a & 0x1FFFF] : nullptr;
    case 0x07: return &bus.oam[a & (gba::kOamSize - 1)];
    case 0x0E: return &bus.save_chips.sram[(a & 0xFFFFFF) % bus.save_chips.sram.size()];
    default: return nullptr;
  }
}

struct SavedBytes {
  std::vector<std::pair<uint8_t*, uint8_t>> bytes;
  void save(gba::GbaBus& bus, const std::vector<ProbeBus::Touch>& touches) {
    bytes.clear();
    for (const auto& t : touches)
      for (uint32_t a = t.address & ~3u; a < (t.address & ~3u) + 4; ++a)
        if (uint8_t* p = raw_byte(bus, a)) bytes.push_back({p, *p});
    // The SWI entry reads the IntrWait flags word.
    for (uint32_t a = 0x03007FF8; a < 0x03007FFC; ++a) bytes.push_back({raw_byte(bus, a), *raw_byte(bus, a)});
  }
  void restore() const {
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) *it->first = it->second;
  }
};

// ---- random states --------------------------------------------------------------------

// Every mode, and two invalid mode values (the User bank, an SPSR slot of their own: slot 0).
constexpr uint32_t kModes[] = {velmora::kModeUser, velmora::kModeFiq, velmora::kModeIrq, velmora::kModeSupervisor,
                               velmora::kModeSystem, velmora::kModeAbort, velmora::kModeUndefined, 0x00u, 0x15u};
constexpr uint32_t kModeCount = sizeof kModes / sizeof kModes[0];

uint32_t random_value(Rng& r) {
  static const uint32_t kEdges[] = {0, 1, 2, 31, 32, 33, 255, 256, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE,
                                    0x100, 0x1F, 0x21, 0x3F, 0xFFFF, 0x10000};
  if (r.chance(20)) return kEdges[r.below(sizeof kEdges / sizeof kEdges[0])];
  if (r.chance(30)) return r.below(64);
  return r.next() << 16 ^ r.next();
}

uint32_t random_address(Rng& r) {
  static const uint32_t kBases[] = {0x02000800, 0x0203E000, 0x03000800, 0x03007000, 0x05000100,
                                    0x06000800, 0x06015000, 0x07000100, 0x08000100, 0x0E000800};
  const uint32_t base = kBases[r.below(sizeof kBases / sizeof kBases[0])];
  return base + (r.below(0x100) << 2) + r.below(4);  // low bits 0-3: misaligned accesses too
}

uint32_t random_psr(Rng& r, bool thumb) {
  return (r.next() & 0xF0000000u) | (r.chance(50) ? 0x80u : 0) | (r.chance(50) ? 0x40u : 0) | (thumb ? 0x20u : 0) |
         kModes[r.below(kModeCount)];
}

// The shift counts every register-specified shift meets in its first states.
constexpr uint32_t kShiftCounts[] = {0, 1, 31, 32, 33, 255, 256};

GuestCpuState random_state(Rng& r, const armv4t::DecodedInsn& d, uint32_t mode, uint64_t index) {
  GuestCpuState s{};
  for (uint32_t& v : s.R) v = random_value(r);
  for (uint32_t& v : s.r13_bank) v = random_value(r);
  for (uint32_t& v : s.r14_bank) v = random_value(r);
  for (uint32_t& v : s.r8_r12_usr) v = random_value(r);
  for (uint32_t& v : s.r8_r12_fiq) v = random_value(r);
  for (uint32_t& v : s.spsr_bank) v = random_psr(r, r.chance(30));
  // Registers that hold addresses point at memory the states may touch; offsets stay small.
  const bool block = d.type == armv4t::kInsnLdm || d.type == armv4t::kInsnStm;
  const bool single = d.type >= armv4t::kInsnLdr && d.type <= armv4t::kInsnLdrsh;
  const bool swap = d.type == armv4t::kInsnSwp || d.type == armv4t::kInsnSwpb;
  if (single && d.mem.rn < 15) s.R[d.mem.rn] = random_address(r);
  if (single && d.mem.reg_offset && d.mem.shift.rm != d.mem.rn && r.chance(80)) s.R[d.mem.shift.rm] = r.below(0x200);
  if (block && d.block.rn < 15) s.R[d.block.rn] = random_address(r);
  if (swap && d.rn < 15) s.R[d.rn] = random_address(r);
  if (d.op2.is_register && d.op2.shift.by_register && d.op2.shift.amount < 15 && index < std::size(kShiftCounts))
    s.R[d.op2.shift.amount] = kShiftCounts[index];
  s.cpsr = (r.next() & 0xF0000000u) | (r.chance(50) ? 0x80u : 0) | (r.chance(50) ? 0x40u : 0) |
           (d.thumb ? 0x20u : 0) | mode;
  s.R[15] = d.pc;
  return s;
}

// ---- the two runs -------------------------------------------------------------------------

struct Harness {
  std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
  std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
  std::vector<uint8_t> rom = std::vector<uint8_t>(kRomSize);
  WriteRecorder writes;

  Harness() {
    velmora::runtime_reset_for_tests();
    bus->io.ppu = ppu.get();
    bus->io.bus = bus.get();
    Rng r{0xD1FF};
    for (uint8_t& b : rom) b = uint8_t(r.next());
    for (uint8_t& b : bus->ewram) b = uint8_t(r.next());
    for (uint8_t& b : bus->iwram) b = uint8_t(r.next());
    for (uint8_t& b : bus->palette) b = uint8_t(r.next());
    for (uint8_t& b : bus->vram) b = uint8_t(r.next());
    for (uint8_t& b : bus->oam) b = uint8_t(r.next());
    gba::bus_attach_rom(*bus, rom.data(), rom.size());
    gba::save_configure_sram(bus->save_chips, 32768);
    for (uint8_t& b : bus->save_chips.sram) b = uint8_t(r.next());
    velmora::runtime_attach_bus(bus.get());
    velmora::runtime_attach_ppu(ppu.get());
    velmora::runtime_cpu_attach(bus.get());
    velmora::RuntimeToolkit toolkit{};
    toolkit.dispatch_miss = record_dispatch;
    velmora::runtime_install_toolkit(toolkit);
    velmora::g_runtime_mem_read_hook = record_read;  // every read through the general path
    bus->observer = &writes;                          // every write too
    velmora::g_runtime_divert_cycles = 1;             // time is counted, the hardware stands still
    velmora::runtime_tick_gate_refresh();
  }
  ~Harness() {
    bus->observer = nullptr;
    velmora::runtime_reset_for_tests();
  }

  void begin(const GuestCpuState& state) {
    g_cpu = state;
    g_log.clear();
    g_dispatched.clear();
    velmora::g_runtime_diverted_cycles = 0;
    velmora::runtime_call_stack_restore(nullptr, 0);
  }

  Outcome end(uint64_t extra_cycles) {
    Outcome o;
    o.cpu = g_cpu;
    o.log = g_log;
    o.cycles = velmora::g_runtime_diverted_cycles + extra_cycles;
    o.call_depth = velmora::runtime_call_stack_depth();
    o.dispatched = g_dispatched;
    return o;
  }

  Outcome run_native(const velmora::DifferentialCase& c, const GuestCpuState& state) {
    begin(state);
    c.fn();
    return end(0);
  }

  // A branch to itself loops inside its function until a yield: a second thread asks for a
  // stop once the loop has run a pass. Every pass is the one pass the interpreter runs, so
  // the time taken is a whole number of the interpreter's.
  Outcome run_native_loop(const velmora::DifferentialCase& c, const GuestCpuState& state) {
    begin(state);
    std::atomic<bool> returned{false};
    // The stop is asked only once a pass has been charged, so at least one pass runs.
    std::thread stopper([&returned] {
      while (!returned.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (std::atomic_ref<uint64_t>(velmora::g_runtime_diverted_cycles).load(std::memory_order_relaxed) != 0)
        {
          std::atomic_ref<bool>(velmora::g_runtime_stop_requested).store(true, std::memory_order_relaxed);
          velmora::runtime_attention_request();  // so the next check reads the request
        }
      }
    });
    c.fn();
    returned = true;
    stopper.join();
    velmora::g_runtime_stop_requested = false;
    velmora::g_runtime_attention.fetch_and(~uint32_t(velmora::kRuntimeAttentionRequest), std::memory_order_relaxed);
    velmora::runtime_attention_refresh();
    return end(0);
  }

  // One instruction as the interpreter bridge runs it: copy in, execute, copy out, then the
  // SWI entry or the exception-return note.
  Outcome run_interpreter(const armv4t::DecodedInsn& d, const GuestCpuState& state) {
    begin(state);
    armv4t::InterpCpu cpu{};
    armv4t::bridge_cpu_to_interpreter(g_cpu, cpu);
    velmora::RuntimeAccessorBus accessors;
    uint32_t cycles = 0;
    const uint8_t r = armv4t::armv4t_interp_execute(cpu, accessors, d, &cycles);
    armv4t::bridge_cpu_from_interpreter(cpu, g_cpu);
    if (r == armv4t::kInterpSwi) {
      g_cpu.R[15] = d.pc + (d.thumb ? 2u : 4u);
      velmora::runtime_swi(d.imm);
      return end(0);
    }
    return end(cycles);
  }
};

std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

std::string describe(const Outcome& o) {
  std::ostringstream out;
  for (int i = 0; i < 16; ++i) out << "r" << i << "=" << hex(o.cpu.R[i]) << (i % 8 == 7 ? "\n" : " ");
  out << "cpsr=" << hex(o.cpu.cpsr) << " cycles=" << o.cycles << " call_depth=" << o.call_depth << "\n";
  for (const Access& a : o.log) out << "  " << a.kind << a.width * 8 << " " << hex(a.address) << " = " << hex(a.value) << "\n";
  return out.str();
}

std::string difference(const Outcome& native, const Outcome& interp) {
  std::ostringstream out;
  for (int i = 0; i < 16; ++i)
    if (native.cpu.R[i] != interp.cpu.R[i]) out << " r" << i;
  if (native.cpu.cpsr != interp.cpu.cpsr) out << " cpsr";
  if (std::memcmp(native.cpu.r13_bank, interp.cpu.r13_bank, sizeof native.cpu.r13_bank) ||
      std::memcmp(native.cpu.r14_bank, interp.cpu.r14_bank, sizeof native.cpu.r14_bank))
    out << " banked r13/r14";
  if (std::memcmp(native.cpu.spsr_bank, interp.cpu.spsr_bank, sizeof native.cpu.spsr_bank)) out << " spsr";
  if (std::memcmp(native.cpu.r8_r12_usr, interp.cpu.r8_r12_usr, sizeof native.cpu.r8_r12_usr) ||
      std::memcmp(native.cpu.r8_r12_fiq, interp.cpu.r8_r12_fiq, sizeof native.cpu.r8_r12_fiq))
    out << " banked r8-r12";
  if (native.log != interp.log) out << " memory";
  if (native.cycles != interp.cycles) out << " cycles";
  if (native.call_depth != interp.call_depth) out << " call-return stack";
  return out.str();
}

TEST(EmitterDifferential, EveryEncodingAgreesWithTheInterpreterFromRandomStates) {
  const uint64_t seed = common::parse_u64_base0(common::env_get("VELMORA_DIFF_SEED").value_or("0x5EED24")).value_or(1);
  const uint64_t states =
      common::parse_u64_base0(common::env_get("VELMORA_DIFF_STATES").value_or("24")).value_or(24);
  ASSERT_GT(velmora::kDifferentialCaseCount, 1000u);
  Harness h;
  ProbeBus probe_bus;
  uint64_t runs = 0, failures = 0, skipped = 0;
  std::vector<bool> covered_type(armv4t::kInsnTypeLast + 1);
  for (uint32_t i = 0; i < velmora::kDifferentialCaseCount; ++i) {
    const velmora::DifferentialCase& c = velmora::kDifferentialCases[i];
    const armv4t::DecodedInsn d =
        c.thumb ? armv4t::armv4t_decode_thumb(uint16_t(c.raw), c.pc) : armv4t::armv4t_decode_arm(c.raw, c.pc);
    for (uint64_t k = 0; k < states; ++k) {
      Rng r{seed ^ (uint64_t(i) << 20) ^ (k * 0x100000001B3ull)};
      const uint32_t mode = kModes[k % kModeCount];
      // Draw until the instruction only touches memory the states may touch.
      GuestCpuState state{};
      bool ok = false;
      for (int attempt = 0; attempt < 40 && !ok; ++attempt) {
        state = random_state(r, d, mode, k);
        armv4t::InterpCpu cpu{};
        armv4t::bridge_cpu_to_interpreter(state, cpu);
        probe_bus.touches.clear();
        uint32_t cycles = 0;
        armv4t::armv4t_interp_execute(cpu, probe_bus, d, &cycles);
        ok = true;
        for (const auto& t : probe_bus.touches) ok = ok && allowed(t);
      }
      if (!ok) {
        ++skipped;
        continue;
      }
      SavedBytes saved;
      saved.save(*h.bus, probe_bus.touches);
      const bool self_loop = d.type == armv4t::kInsnB && d.target == d.pc;
      Outcome native = self_loop ? h.run_native_loop(c, state) : h.run_native(c, state);
      saved.restore();
      const Outcome interp = h.run_interpreter(d, state);
      saved.restore();
      if (self_loop && interp.cycles != 0 && native.cycles % interp.cycles == 0 && native.cycles >= interp.cycles)
        native.cycles = interp.cycles;
      ++runs;
      covered_type[d.type] = true;
      const std::string diff = difference(native, interp);
      if (diff.empty()) continue;
      if (++failures <= 12) {
        armv4t::EmitEnvironment env;
        env.function_start = c.pc;
        env.function_end = c.pc + (c.thumb ? 2 : 4);
        env.function_thumb = c.thumb;
        ADD_FAILURE() << hex(c.pc) << " " << (c.thumb ? "Thumb " : "ARM ") << hex(c.raw) << "  "
                      << armv4t::armv4t_disassemble(d) << "\n differs in:" << diff << "\nfrom state:\n"
                      << describe(Outcome{state, {}, 0, 0, {}}) << "native:\n"
                      << describe(native) << "interpreter:\n"
                      << describe(interp) << "emitted:\n"
                      << armv4t::arm_codegen_emit_instruction(d, env);
      }
    }
  }
  EXPECT_EQ(failures, 0u) << "of " << runs << " runs";
  // Most states of a memory instruction find memory they may touch.
  EXPECT_LT(skipped * 10, runs) << skipped << " states skipped";
  for (uint16_t t = 1; t <= armv4t::kInsnTypeLast; ++t) {
    if (t == armv4t::kInsnBlx) continue;
    EXPECT_TRUE(covered_type[t]) << "no run of " << armv4t::armv4t_mnemonic(t);
  }
  std::printf("differential: %llu runs, %llu states skipped, seed 0x%llX\n", static_cast<unsigned long long>(runs),
              static_cast<unsigned long long>(skipped), static_cast<unsigned long long>(seed));
}

}  // namespace
