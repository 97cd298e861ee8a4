// The function finder against the reference interpreter on our own guest programs: every
// instruction address the interpreter executes must lie inside a function the finder found
// from the cartridge entry (and, for a program on its own BIOS, from the BIOS vectors).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "armv4t/guest_harness.h"
#include "finder_fixture.h"
#include "recompiler/finder.h"
#include "test_support.h"

namespace {

using armv4t_test::SwiHandling;

// Address given to harness_run as the stopping point. The test insists on reached_idle, so a
// program added to the list has to end up here within the 5,000,000 limit.
constexpr uint32_t kIdleLoop = 0x080000C0;

// swi and bios go together: the one case that enters the SWI vector brings its own BIOS image,
// while the cases that return to the caller pass nullptr and load none.
struct CoverageCase {
  const char* name;
  SwiHandling swi;
  const char* bios;  // BIOS image built beside the program, or nullptr
};

// gtest picks this overload up by argument type; without it a failing parameter would be printed
// as raw bytes.
void PrintTo(const CoverageCase& c, std::ostream* os) { *os << c.name; }

// Functions of one image found from the given seeds.
armv4t::EmitContext find_functions(const std::vector<uint8_t>& image, uint32_t base,
                                   const std::vector<uint32_t>& arm_seeds) {
  armv4t::EmitContext ctx = armv4t::emit_context_init(image.data(), image.size(), base);
  // A log line counts as a test failure, but a non-fatal one, so the run goes on and the coverage
  // result is still reported.
  ctx.log = [](const std::string& line) { ADD_FAILURE() << "finder: " << line; };
  ctx.jump_table_report = false;
  // Seeds are ARM only (thumb 0). Thumb code therefore counts as covered only if the finder
  // reaches it by itself from these ARM entries.
  for (uint32_t pc : arm_seeds) armv4t::finder_add_seed(ctx, finder_test::seed(pc, 0));
  armv4t::finder_run(ctx, 1u << 20);
  return ctx;
}

class GuestCoverage : public ::testing::TestWithParam<CoverageCase> {};

// Runs the program in the interpreter first, recording each executed address, then runs the finder
// separately on the same bytes and looks up each recorded address in its result.
TEST_P(GuestCoverage, EveryExecutedInstructionLiesInAFoundFunction) {
  const CoverageCase& c = GetParam();
  const std::string path = finder_test::guest_file(std::string(c.name) + ".gba");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "guest program not built: " << path;
  const std::vector<uint8_t> rom = test_support::read_binary(path);
  std::vector<uint8_t> bios;
  auto bus = armv4t_test::make_test_bus();
  ASSERT_TRUE(bus->load_rom(rom));
  if (c.bios) {
    bios = test_support::read_binary(finder_test::guest_file(c.bios));
    ASSERT_TRUE(bus->load_bios(bios));
  }

  // The CPU state is part of the key because one address can run as ARM and as Thumb, and each
  // needs its own function. The set also folds loop iterations into one entry.
  std::set<std::pair<uint32_t, bool>> executed;
  armv4t::InterpCpu cpu = armv4t_test::harness_boot_cpu();
  const auto run = armv4t_test::harness_run(*bus, cpu, kIdleLoop, 5'000'000, c.swi,
                                            [&](uint32_t pc, bool thumb) { executed.insert({pc, thumb}); });
  // These three checks keep the coverage result meaningful: a run that stopped early would record
  // few addresses and could pass without proving much.
  ASSERT_TRUE(run.error.empty()) << run.error;
  ASSERT_TRUE(run.reached_idle);
  ASSERT_GT(executed.size(), 20u);

  const armv4t::EmitContext cart = find_functions(rom, 0x08000000, {0x08000000});
  armv4t::EmitContext bios_ctx;
  // Reset, SWI and IRQ exception vectors. Without a BIOS, bios_ctx stays empty, so an address
  // executed below 0x4000 has no function to lie in.
  if (c.bios) bios_ctx = find_functions(bios, 0, {0x00, 0x08, 0x18});
  std::vector<std::string> uncovered;
  for (const auto& [pc, thumb] : executed) {
    const armv4t::EmitContext& ctx = pc < 0x4000 ? bios_ctx : cart;
    if (armv4t::finder_covers(ctx, pc, thumb ? 1 : 0)) continue;
    char text[32];
    std::snprintf(text, sizeof text, "0x%08X %s", pc, thumb ? "T" : "A");
    // The set is ordered by address, so uncovered[0] in the message is the lowest address missed,
    // not the first one executed.
    uncovered.push_back(text);
  }
  EXPECT_TRUE(uncovered.empty()) << uncovered.size() << " of " << executed.size()
                                 << " executed addresses outside every function, first "
                                 << (uncovered.empty() ? "" : uncovered[0]);
}

// Each name serves twice, as the stem of the .gba file and as the gtest case name, so it may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Programs, GuestCoverage,
    ::testing::Values(CoverageCase{"arm_data_processing", SwiHandling::kReturnToCaller, nullptr},
                      CoverageCase{"arm_multiply", SwiHandling::kReturnToCaller, nullptr},
                      CoverageCase{"arm_load_store", SwiHandling::kReturnToCaller, nullptr},
                      CoverageCase{"arm_block_transfer", SwiHandling::kReturnToCaller, nullptr},
                      CoverageCase{"empty_register_list", SwiHandling::kReturnToCaller, nullptr},
                      CoverageCase{"arm_swap", SwiHandling::kReturnToCaller, nullptr},
                      CoverageCase{"arm_psr_modes", SwiHandling::kReturnToCaller, nullptr},
                      CoverageCase{"interworking", SwiHandling::kReturnToCaller, nullptr},
                      CoverageCase{"swi_return", SwiHandling::kReturnToCaller, nullptr},
                      CoverageCase{"swi_vector", SwiHandling::kEnterVector, "swi_vector_bios.bin"},
                      CoverageCase{"thumb_alu", SwiHandling::kReturnToCaller, nullptr},
                      CoverageCase{"thumb_load_store", SwiHandling::kReturnToCaller, nullptr},
                      CoverageCase{"tone", SwiHandling::kReturnToCaller, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
