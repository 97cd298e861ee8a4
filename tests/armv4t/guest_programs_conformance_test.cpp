// Our own guest test programs (tests/guest), run on the reference interpreter alone. Each
// program records its verdict in guest state: r12 and the word at 0x02000000 (0 = passed,
// else the number of the first failing check) beside a "DONE" marker at 0x02000004.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "guest_harness.h"
#include "test_support.h"

namespace {

constexpr uint32_t kIdleLoop = 0x080000C0;
constexpr uint32_t kDoneMarker = 0x454E4F44;  // "DONE"

struct GuestCase {
  const char* name;
  armv4t_test::SwiHandling swi;
  const char* bios;  // BIOS image built beside the program, or nullptr
};

std::string guest_path(const std::string& file) {
  return std::string(VELMORA_BUILD_DIR) + "/tests/guest/" + file;
}

void PrintTo(const GuestCase& c, std::ostream* os) { *os << c.name; }

class GuestPrograms : public ::testing::TestWithParam<GuestCase> {};

TEST_P(GuestPrograms, PassEveryCheck) {
  const GuestCase& c = GetParam();
  const std::string path = guest_path(std::string(c.name) + ".gba");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "guest program not built: " << path;
  const auto image = test_support::read_binary(path);

  // Cartridge header: an ARM branch at 0, the fixed 0x96 at 0xB2, the game code and the
  // header complement over 0xA0-0xBC.
  ASSERT_GE(image.size(), 0xC0u);
  EXPECT_EQ(image[3], 0xEA);
  EXPECT_EQ(image[0xB2], 0x96);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[0xAC]), 4), "VTST");
  uint8_t sum = 0;
  for (size_t i = 0xA0; i <= 0xBC; ++i) sum = static_cast<uint8_t>(sum + image[i]);
  EXPECT_EQ(static_cast<uint8_t>(-(sum + 0x19)), image[0xBD]);

  auto bus = armv4t_test::make_test_bus();
  ASSERT_TRUE(bus->load_rom(image));
  if (c.bios) {
    ASSERT_TRUE(bus->load_bios(test_support::read_binary(guest_path(c.bios)))) << c.bios;
  }
  armv4t::InterpCpu cpu = armv4t_test::harness_boot_cpu();
  const auto run = armv4t_test::harness_run(*bus, cpu, kIdleLoop, 5'000'000, c.swi);
  ASSERT_TRUE(run.error.empty()) << run.error;
  ASSERT_TRUE(run.reached_idle) << c.name << " stopped at pc 0x" << std::hex << cpu.R[15];

  uint32_t verdict = 0, marker = 0;
  std::memcpy(&verdict, bus->ewram, 4);
  std::memcpy(&marker, bus->ewram + 4, 4);
  EXPECT_EQ(marker, kDoneMarker) << "no verdict recorded";
  EXPECT_EQ(verdict, 0u) << c.name << ": first failing check " << verdict;
  EXPECT_EQ(cpu.R[12], verdict);
}

using armv4t_test::SwiHandling;
INSTANTIATE_TEST_SUITE_P(
    Programs, GuestPrograms,
    ::testing::Values(GuestCase{"arm_data_processing", SwiHandling::kReturnToCaller, nullptr},
                      GuestCase{"arm_multiply", SwiHandling::kReturnToCaller, nullptr},
                      GuestCase{"arm_load_store", SwiHandling::kReturnToCaller, nullptr},
                      GuestCase{"arm_block_transfer", SwiHandling::kReturnToCaller, nullptr},
                      GuestCase{"empty_register_list", SwiHandling::kReturnToCaller, nullptr},
                      GuestCase{"arm_swap", SwiHandling::kReturnToCaller, nullptr},
                      GuestCase{"arm_psr_modes", SwiHandling::kReturnToCaller, nullptr},
                      GuestCase{"interworking", SwiHandling::kReturnToCaller, nullptr},
                      GuestCase{"swi_return", SwiHandling::kReturnToCaller, nullptr},
                      GuestCase{"swi_vector", SwiHandling::kEnterVector, "swi_vector_bios.bin"},
                      GuestCase{"thumb_alu", SwiHandling::kReturnToCaller, nullptr},
                      GuestCase{"thumb_load_store", SwiHandling::kReturnToCaller, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A failing check must reach the verdict with its number, not pass: the data-processing
// program with the operation of its first check changed from "movs r0, #0x80000000" to
// "movs r0, #0x40000000".
TEST(GuestProgramVerdict, FailingCheckReportsItsNumber) {
  const std::string path = guest_path("arm_data_processing.gba");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "guest program not built: " << path;
  auto image = test_support::read_binary(path);
  bool patched = false;
  for (size_t i = 0xC0; i + 4 <= image.size(); i += 4) {
    uint32_t w;
    std::memcpy(&w, &image[i], 4);
    if (w == 0xE3B00102u) {
      w = 0xE3B00101u;
      std::memcpy(&image[i], &w, 4);
      patched = true;
      break;
    }
  }
  ASSERT_TRUE(patched);
  auto bus = armv4t_test::make_test_bus();
  ASSERT_TRUE(bus->load_rom(image));
  armv4t::InterpCpu cpu = armv4t_test::harness_boot_cpu();
  const auto run = armv4t_test::harness_run(*bus, cpu, kIdleLoop, 5'000'000);
  ASSERT_TRUE(run.reached_idle);
  uint32_t verdict = 0;
  std::memcpy(&verdict, bus->ewram, 4);
  EXPECT_EQ(verdict, 1u);
}

}  // namespace
