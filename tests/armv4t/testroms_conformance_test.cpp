// The public CPU test programs, run on the reference interpreter alone through the test bus.
// Each verdict is read from the guest's own registers and memory after it reaches its idle loop.
#include <gtest/gtest.h>

#include <string>

#include "guest_harness.h"
#include "test_support.h"

namespace {

using armv4t_test::harness_boot_cpu;
using armv4t_test::harness_run;

// One program and how to judge it: `idle_pc` is where the run must end, and `result_register`
// indexes `cpu.R`, which holds zero on success or else the number of the first failing test.
struct ResultRegisterCase {
  const char* file;
  uint32_t idle_pc;
  int result_register;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it a failing parameter prints as raw bytes.
void PrintTo(const ResultRegisterCase& c, std::ostream* os) { *os << c.file; }

class ResultRegisterPrograms : public ::testing::TestWithParam<ResultRegisterCase> {};

TEST_P(ResultRegisterPrograms, FinishWithResultZero) {
  VELMORA_REQUIRE_TESTROMS(roms);
  const ResultRegisterCase& c = GetParam();
  const auto image = test_support::read_binary(roms + "/" + c.file);
  ASSERT_FALSE(image.empty()) << c.file;
  auto bus = armv4t_test::make_test_bus();
  ASSERT_TRUE(bus->load_rom(image));
  armv4t::InterpCpu cpu = harness_boot_cpu();
  const auto run = harness_run(*bus, cpu, c.idle_pc, 50'000'000);
  ASSERT_TRUE(run.error.empty()) << run.error;
  // This has to stop the test before the register is read: a program halted elsewhere could hold
  // zero there and seem to pass.
  ASSERT_TRUE(run.reached_idle) << c.file << " stopped at pc 0x" << std::hex << cpu.R[15];
  EXPECT_EQ(cpu.R[c.result_register], 0u) << c.file << ": first failing test " << std::dec
                                          << cpu.R[c.result_register];
}

INSTANTIATE_TEST_SUITE_P(GbaTests, ResultRegisterPrograms,
                         ::testing::Values(ResultRegisterCase{"gba-tests/arm.gba", 0x08001EC4, 12},
                                           ResultRegisterCase{"gba-tests/thumb.gba", 0x08000AAC, 7}),
                         [](const auto& info) {
                           // Suffixes must be unique and may not contain the slash or dot of
                           // `file`. A third case would also become "thumb" and clash, so extend
                           // this choice with the list.
                           return std::string(info.param.idle_pc == 0x08001EC4 ? "arm" : "thumb");
                         });

class FuzzPrograms : public ::testing::TestWithParam<const char*> {};

TEST_P(FuzzPrograms, ReachEndLoopWithoutFailureRecord) {
  VELMORA_REQUIRE_TESTROMS(roms);
  const auto image = test_support::read_binary(roms + "/fuzzarm/" + GetParam());
  ASSERT_FALSE(image.empty()) << GetParam();
  auto bus = armv4t_test::make_test_bus();
  ASSERT_TRUE(bus->load_rom(image));
  armv4t::InterpCpu cpu = harness_boot_cpu();
  const auto run = harness_run(*bus, cpu, 0x080000F0, 100'000'000);
  ASSERT_TRUE(run.error.empty()) << run.error;
  // A failure record starts with "AAAA" or "TTTT" followed by the instruction text.
  const std::string tag(reinterpret_cast<const char*>(bus->ewram), 4);
  // Readable copy for the messages below: it ends at a zero byte or after 64 bytes, and
  // unprintable bytes become dots, so 41 41 0A gives "AA.".
  std::string record;
  for (int i = 0; i < 64 && bus->ewram[i]; ++i) {
    const char ch = static_cast<char>(bus->ewram[i]);
    record += (ch >= 32 && ch < 127) ? ch : '.';
  }
  // EWRAM starts zeroed in a new bus, so either tag can only have been written by the guest.
  EXPECT_NE(tag, "AAAA") << "failure record: " << record;
  EXPECT_NE(tag, "TTTT") << "failure record: " << record;
  // Checked last, so a run that stops early still reports its failure record first.
  EXPECT_TRUE(run.reached_idle) << GetParam() << " stopped at pc 0x" << std::hex << cpu.R[15];
}

INSTANTIATE_TEST_SUITE_P(Fuzz, FuzzPrograms,
                         ::testing::Values("ARM_DataProcessing.gba", "THUMB_DataProcessing.gba"),
                         [](const auto& info) {
                           // The first letter of the file name picks the suffix, so a second name
                           // starting with 'A' would clash.
                           return std::string(info.param[0] == 'A' ? "arm" : "thumb");
                         });

}  // namespace
