/*
 * Checks the runtime's diagnostics: the ring of trace events with its dump and abort triggers,
 * symbol lookup, the per-instruction fingerprint log and the cycle probe. Events and fingerprints
 * take register values from g_cpu at the moment of recording, and fingerprints and the probe take
 * their time from g_runtime_cycles, so the tests set those globals first and then record.
 * Environment variables choose whether tracing is on and what aborts; a test that changes them
 * calls runtime_trace_reset afterwards to bring the trace state in line. Results are read back as
 * ring entries, file bytes, CSV lines or captured stderr.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/env.h"
#include "guest_fixture.h"
#include "runtime/cpu_state.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "test_support.h"

using namespace velmora;

namespace {

// A variable that can switch tracing on or arm an abort belongs here; otherwise a setting in the
// developer's shell could change a result or end the test process.
const char* const kTraceVars[] = {
    "VELMORA_RUNTIME_TRACE",          "VELMORA_TRACE_ON_DISPATCH_MISS",
    "VELMORA_ABORT_ON_BIOS_WRITE",    "VELMORA_ABORT_ON_MEM_WRITE_ADDR",
    "VELMORA_ABORT_ON_MEM_WRITE_VALUE", "VELMORA_ABORT_ON_MEM_WRITE_MIN_FRAME",
    "VELMORA_ABORT_ON_MEM_READ_HIGH", "VELMORA_ABORT_AFTER_BRANCHES",
    "VELMORA_ABORT_ON_BRANCH_PC",     "VELMORA_TRACE_DUMP_DEPTH",
    "VELMORA_INSN_TRACE",
};

// The clean_ member is constructed before SetUp runs, so fixture::reset() already works with the
// listed variables unset.
class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override { fixture::reset(); }
  test_support::ScopedUnset clean_{kTraceVars};
};

TEST_F(TraceTest, EnvironmentDecidesWhetherTracingIsOn) {
  struct Case {
    const char* var;
    const char* value;
    bool on;
  };
  // VELMORA_RUNTIME_TRACE goes by its value: 0, 0x1 and an empty string leave tracing off. The
  // dispatch-miss and branch-pc triggers turn it on by being set at all, even to nothing. The
  // write value alone does not, as it only narrows the write address trigger.
  const Case cases[] = {
      {"VELMORA_RUNTIME_TRACE", "0", false},   {"VELMORA_RUNTIME_TRACE", "0x1", false},
      {"VELMORA_RUNTIME_TRACE", "", false},    {"VELMORA_RUNTIME_TRACE", "1", true},
      {"VELMORA_RUNTIME_TRACE", "yes", true},  {"VELMORA_ABORT_ON_MEM_WRITE_ADDR", "0x100", true},
      {"VELMORA_ABORT_ON_MEM_WRITE_VALUE", "5", false}, {"VELMORA_TRACE_ON_DISPATCH_MISS", "", true},
      {"VELMORA_ABORT_ON_BRANCH_PC", "", true},
  };
  for (const Case& c : cases) {
    test_support::ScopedEnv set(c.var, c.value);
    // Asks the environment directly first; g_runtime_trace_enabled, the flag that recording goes
    // by, is compared only after the reset has refreshed it.
    EXPECT_EQ(runtime_trace_env_enabled(), c.on) << c.var << "=" << c.value;
    runtime_trace_reset();
    EXPECT_EQ(g_runtime_trace_enabled != 0, c.on);
  }
}

TEST_F(TraceTest, RingKeepsTheNewestEventsOldestFirst) {
  g_runtime_trace_enabled = 1;
  // Sequence numbers start at 1, so event i carries i as seq, pc and r0 alike, and a misplaced
  // entry shows in each field. The newest ten of 5000 are 4991 to 5000.
  for (uint32_t i = 1; i <= 5000; ++i) {
    g_cpu.R[0] = i;
    runtime_trace_event(RUNTIME_TRACE_DISPATCH, i, 0, 0, 0);
  }
  RuntimeTraceEntry out[10];
  ASSERT_EQ(runtime_trace_window(out, 10), 10u);
  for (uint32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(out[i].seq, 4991u + i);
    EXPECT_EQ(out[i].pc, 4991u + i);
    EXPECT_EQ(out[i].r0, 4991u + i);
  }
  // Room for more entries than the ring holds, so the count returned is the ring's limit and not
  // the buffer's.
  std::vector<RuntimeTraceEntry> all(6000);
  EXPECT_EQ(runtime_trace_window(all.data(), 6000), kTraceRingSize);
  EXPECT_EQ(all[0].seq, 5000u - kTraceRingSize + 1);
  EXPECT_EQ(runtime_trace_window(nullptr, 10), 0u);
  EXPECT_EQ(runtime_trace_window(out, 0), 0u);
  // Switching off hides the window but keeps the ring: once on again, the newest entry is still
  // 5000, which also proves that the event sent meanwhile took no sequence number.
  g_runtime_trace_enabled = 0;
  EXPECT_EQ(runtime_trace_window(out, 10), 0u);
  runtime_trace_event(RUNTIME_TRACE_DISPATCH, 1, 0, 0, 0);  // off: not recorded
  g_runtime_trace_enabled = 1;
  EXPECT_EQ(runtime_trace_window(out, 1), 1u);
  EXPECT_EQ(out[0].seq, 5000u);
}

TEST_F(TraceTest, DumpFormatsEachEventOnOneLine) {
  g_runtime_trace_enabled = 1;
  g_cpu.cpsr = 0x1F;
  g_cpu.R[13] = 0x03007F00;
  runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000010u, 0x03000000u, 0x42u, 4u);
  // An event kind without a name is still recorded and printed, as "unknown".
  runtime_trace_event(99, 1, 2, 3, 4);
  testing::internal::CaptureStderr();
  runtime_trace_dump(5);
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_NE(text.find("runtime_trace: last 2 event(s)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  #1 mem_w    pc=0x08000010 cpsr=0x0000001F addr=0x03000000 value=0x00000042 "
                      "aux=0x4 r0=0x00000000"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("sp=0x03007F00 lr=0x00000000\n"), std::string::npos);
  EXPECT_NE(text.find("  #2 unknown  pc=0x00000001"), std::string::npos);
}

TEST_F(TraceTest, SymbolsPrintOnlyWhenATableHoldsThem) {
  EXPECT_EQ(runtime_code_symbol(0x08000000u, nullptr), nullptr);
  static const RuntimeCodeSymbol code[] = {{0x08000000u, "main"}, {0x08000100u, "irq"}};
  static const RuntimeDataSymbol data[] = {{0x03000000u, 0, "counters"}, {0x03000100u, 8, "pair"}};
  runtime_set_symbol_tables(nullptr, 0, code, 2, data, 2);
  // Starts at a value no lookup here returns, so an offset left unwritten would show.
  uint32_t off = 99;
  // A code entry has no size and reaches up to the next one: 0x080000F0 is main + 0xF0. An address
  // below the first entry finds nothing and sets the offset to 0.
  EXPECT_STREQ(runtime_code_symbol(0x080000F0u, &off), "main");
  EXPECT_EQ(off, 0xF0u);
  EXPECT_EQ(runtime_code_symbol(0x07FFFFFFu, &off), nullptr);
  EXPECT_EQ(off, 0u);
  EXPECT_STREQ(runtime_code_symbol(0x100u, &off), nullptr);  // below every entry
  EXPECT_STREQ(runtime_data_symbol(0x0300001Fu, &off), "counters");  // size 0 means 32
  EXPECT_EQ(runtime_data_symbol(0x03000020u, &off), nullptr);
  EXPECT_STREQ(runtime_data_symbol(0x03000107u, &off), "pair");
  EXPECT_EQ(runtime_data_symbol(0x03000108u, &off), nullptr);
}

TEST_F(TraceTest, FingerprintFileHoldsTheRecordsOldestFirst) {
  test_support::ScratchDir dir("gfp");
  EXPECT_EQ(runtime_insn_fp_save(dir.file("none.gfp").c_str()), 0u);
  for (uint32_t i = 0; i < 2; ++i) {
    g_runtime_cycles = 1000 + i;
    g_cpu.cpsr = 0x3F;
    // Each value names its record and register: R3 of the second record is 0x103.
    for (uint32_t r = 0; r < 16; ++r) g_cpu.R[r] = (i << 8) | r;
    runtime_insn_fp();
  }
  EXPECT_EQ(runtime_insn_fp_count(), 2u);
  const std::string path = dir.file("run.gfp");
  ASSERT_EQ(runtime_insn_fp_save(path.c_str()), 2u);
  const std::vector<uint8_t> bytes = test_support::read_binary(path);
  // A 16-byte header, then two records of 80 bytes. Within a record the cycles are at 0, pc at 8,
  // cpsr at 12 and R0 to R15 from 16 on, which puts R15 at 16 + 4 * 15 = 76.
  ASSERT_EQ(bytes.size(), 16u + 160u);
  auto u32 = [&](size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
  };
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "GFP1");
  EXPECT_EQ(u32(4), 80u);
  EXPECT_EQ(u32(8), 2u);
  EXPECT_EQ(u32(12), 0u);
  EXPECT_EQ(u32(16), 1000u);               // first record's cycles
  EXPECT_EQ(u32(16 + 8), 0x0Fu);           // pc (R15)
  EXPECT_EQ(u32(16 + 12), 0x3Fu);          // cpsr
  EXPECT_EQ(u32(16 + 80 + 16 + 4 * 3), 0x103u);  // second record's R3
  EXPECT_EQ(u32(16 + 80 + 76), 0x10Fu);    // second record's R15

  // A folder cannot be written as a file.
  EXPECT_EQ(runtime_insn_fp_save(dir.path.string().c_str()), 0u);
  EXPECT_EQ(runtime_insn_fp_save(nullptr), 0u);

  uint64_t stamps[4];
  // Looks records up by pc: only the second has R15 = 0x10F, and it was taken at cycle 1001. A
  // capacity of 0 yields no match.
  EXPECT_EQ(runtime_insn_fp_cycles_at(0x10Fu, 4, stamps), 1u);
  EXPECT_EQ(stamps[0], 1001u);
  EXPECT_EQ(runtime_insn_fp_cycles_at(0x10Fu, 0, stamps), 0u);
  runtime_insn_fp_clear();
  EXPECT_EQ(runtime_insn_fp_save(path.c_str()), 0u);
}

TEST_F(TraceTest, FingerprintCsvWritesTheNewestRecords) {
  test_support::ScratchDir dir("fpcsv");
  for (uint32_t i = 0; i < 100; ++i) {
    g_runtime_cycles = i;
    g_cpu.R[15] = 0x08000000u + 2 * i;
    runtime_insn_fp();
  }
  const std::string path = dir.file("tail.csv");
  EXPECT_EQ(runtime_insn_fp_write_csv(path.c_str(), 16384), 100u);
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "idx,cycles,pc,cpsr,r0,r1,r2,r3,r4,r5,r6,r7,r8,r9,r10,r11,r12,sp,lr,r15");
  int lines = 0;
  std::string first;
  while (std::getline(in, line)) {
    if (lines == 0) first = line;
    ++lines;
  }
  EXPECT_EQ(lines, 100);
  EXPECT_EQ(first.rfind("0,0,0x08000000,0x00000000,0x00000000", 0), 0u) << first;
  // With a limit of 10 the oldest row kept is record 90, at pc 0x08000000 + 2 * 90 = 0x080000B4,
  // while idx counts from 0 within the file.
  EXPECT_EQ(runtime_insn_fp_write_csv(path.c_str(), 10), 10u);
  std::ifstream again(path);
  std::getline(again, line);
  std::getline(again, line);
  EXPECT_EQ(line.rfind("0,90,0x080000B4", 0), 0u) << line;
}

TEST_F(TraceTest, CycleProbePrintsInsideItsWindowOnly) {
  test_support::ScopedEnv lo("VELMORA_CYC_LO", "100");
  test_support::ScopedEnv hi("VELMORA_CYC_HI", "200");
  g_runtime_cycles = 150;
  g_cpu.R[15] = 0x08000010u;
  testing::internal::CaptureStderr();
  runtime_cycle_probe_note("tick", 3);
  g_runtime_cycles = 201;
  runtime_cycle_probe_note("tick", 3);
  const std::string text = testing::internal::GetCapturedStderr();
  // Comparing the whole text proves that the note at 201 printed nothing. The clock range is the
  // current cycle and the same plus the charge: 150 + 3 = 153.
  EXPECT_EQ(text, "[cycprobe] tick         [gen] +3  clk=150->153  pc=08000010 cpsr=00000000\n");
}

using TraceDeathTest = TraceTest;

TEST_F(TraceDeathTest, AbortTriggers) {
  // Each block runs in a child process, started afresh in this style, so its variables and trace
  // state do not reach the next block.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        test_support::ScopedEnv budget("VELMORA_ABORT_AFTER_BRANCHES", "3");
        runtime_trace_reset();
        for (uint32_t i = 0; i < 3; ++i) runtime_trace_event(RUNTIME_TRACE_BRANCH, 0x100 + i, 0x200, 0, 0);
        std::fprintf(stderr, "three branches survived\n");
        runtime_trace_event(RUNTIME_TRACE_BRANCH, 0x180, 0x280, 0, 0);
      },
      "three branches survived\nruntime_trace: branch abort at pc=0x00000180 target=0x00000280\n"
      "runtime_trace: last 4 event\\(s\\)");
  // Address and value must both match. The first two writes miss on one each and pass; the pc in
  // the message shows that the third one aborted.
  EXPECT_DEATH(
      {
        test_support::ScopedEnv address("VELMORA_ABORT_ON_MEM_WRITE_ADDR", "0x03001000");
        test_support::ScopedEnv value("VELMORA_ABORT_ON_MEM_WRITE_VALUE", "7");
        runtime_trace_reset();
        runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000000, 0x03001000, 6, 4);  // other value
        runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000000, 0x03001004, 7, 4);  // other address
        runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000004, 0x03001000, 7, 2);
      },
      "runtime_trace: mem-write-addr abort pc=0x08000004 addr=0x03001000 value=0x00000007 width=2 "
      "\\(vblanks=0\\)");
  // The limit is inclusive at 0x0E000000: a read one byte below passes. An empty value is enough
  // to arm the trigger.
  EXPECT_DEATH(
      {
        test_support::ScopedEnv high("VELMORA_ABORT_ON_MEM_READ_HIGH", "");
        runtime_trace_reset();
        runtime_trace_event(RUNTIME_TRACE_MEM_READ, 0x08000000, 0x0DFFFFFF, 0, 1);
        runtime_trace_event(RUNTIME_TRACE_MEM_READ, 0x08000000, 0x0E000000, 0xFF, 1);
      },
      "runtime_trace: high mem-read abort pc=0x08000000 addr=0x0E000000 value=0x000000FF width=1");
}

}  // namespace
