// The failed-heal line: why a PC has no code image, the cap on the lines, and the line's form.
#include "recompiler/heal_failure.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/scoped_env.h"

namespace {

using namespace armv4t;

// Checks the three parts of failed-heal reporting: the reason chosen for a PC, the rule for which
// failures print, and the exact text written. The first two are tested as tables of inputs and
// results. The last writes failures to a temporary file and compares what comes back. The failure
// count outlives a single report, so the text test resets it before each run and once more at the
// end.
TEST(HealFailure, EachPcWithoutACodeImageGetsItsReason) {
  HealImageFacts cart;
  cart.bus = true;
  cart.rom_size = 0x10000;
  cart.bios = true;
  HealImageFacts no_bios = cart;
  no_bios.bios = false;
  HealImageFacts ram_on = cart;
  ram_on.ram_heal = true;
  // Built from defaults, not copied from cart, so that bus is not set; the ROM row then expects
  // the missing bus as its reason.
  HealImageFacts no_bus;
  no_bus.bios = true;
  const struct {
    uint32_t pc;
    // A reference, so the facts objects must outlive the table, and a later change to one would
    // alter its rows.
    const HealImageFacts& facts;
    const char* reason;  // empty: the PC has an image
  } rows[] = {
      {0x00000128u, cart, ""},
      {0x00000128u, no_bios, "no BIOS image was loaded, so BIOS code cannot be healed"},
      {0x08000000u, cart, ""},
      {0x0800FFFEu, cart, ""},
      {0x08010000u, cart, "the PC lies past the cartridge ROM's 65536 bytes (or in a mirror of it)"},
      {0x0A000100u, cart, "the PC lies past the cartridge ROM's 65536 bytes (or in a mirror of it)"},
      {0x08000100u, no_bus, "no console bus is attached"},
      {0x030001A8u, cart, "code in IWRAM is healed only with VELMORA_RAM_OVERLAY_HEAL=1"},
      {0x02010000u, cart, "code in EWRAM is healed only with VELMORA_RAM_OVERLAY_HEAL=1"},
      {0x030001A8u, ram_on, ""},
      {0x0203FFFCu, ram_on, ""},
      {0x02040000u, ram_on, "code in a mirror of EWRAM is not healed"},
      {0x03008000u, ram_on, "code in a mirror of IWRAM is not healed"},
      {0x06014248u, ram_on, "code in VRAM is not healed"},
      {0x07000000u, cart, "code in OAM is not healed"},
      {0x05000000u, cart, "code in palette RAM is not healed"},
      {0x04000000u, cart, "code in the I/O registers is not healed"},
      {0x0E000000u, cart, "code in the save chip's region is not healed"},
      {0x10000000u, cart, "code in unmapped memory is not healed"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << row.pc);
    EXPECT_EQ(heal_failure_no_image_reason(row.pc, row.facts), row.reason);
  }
}

TEST(HealFailure, LinesPrintAtPowerOfTwoCountsUnlessVerbose) {
  // Count 1024 is due and 1023 is not. Verbose makes 3 and 5 due as well, and 0 is not due
  // although a plain n & (n - 1) test would pass it.
  const struct {
    uint64_t count;
    bool verbose, due;
  } rows[] = {{1, false, true},   {2, false, true},  {3, false, false}, {4, false, true},
              {5, false, false},  {7, false, false}, {8, false, true},  {1024, false, true},
              {1023, false, false}, {3, true, true}, {5, true, true},   {0, false, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.count << (row.verbose ? " verbose" : ""));
    EXPECT_EQ(heal_failure_line_due(row.count, row.verbose), row.due);
  }
}

// Failure i uses address 0x030001A8 + 4 * i; even i is an ARM "heal", odd i a Thumb "compile". For
// i = 3 that gives 0x030001B4, thumb, "why 3".
std::string report_lines(int failures) {
  std::FILE* out = std::tmpfile();
  for (int i = 0; i < failures; ++i)
    heal_failure_report(out, i % 2 ? "compile" : "heal", 0x030001A8u + 4u * uint32_t(i), i % 2 != 0, "why " + std::to_string(i));
  // The stream turns from writing to reading here, which C allows only after a flush or a
  // reposition.
  std::rewind(out);
  std::string text;
  for (int c; (c = std::fgetc(out)) != EOF;) text += char(c);
  std::fclose(out);
  return text;
}

TEST(HealFailure, EachLineNamesThePcTheModeAndWhy) {
  {
    test_support::ScopedEnv quiet{"VELMORA_SELFHEAL_VERBOSE", nullptr};
    heal_failure_reset_for_tests();
    // Five failures have counts 1 to 5, and only 1, 2 and 4 print, which are i = 0, 1 and 3. The
    // first line carries no note about the cap.
    EXPECT_EQ(report_lines(5),
              "self_heal: heal FAILED for 0x030001A8 (arm): why 0 - staying on the interpreter bridge this session.\n"
              "self_heal: compile FAILED for 0x030001AC (thumb): why 1 - staying on the interpreter bridge this "
              "session. (failed heal 2: without VELMORA_SELFHEAL_VERBOSE=1 only power-of-two counts are printed)\n"
              "self_heal: compile FAILED for 0x030001B4 (thumb): why 3 - staying on the interpreter bridge this "
              "session. (failed heal 4: without VELMORA_SELFHEAL_VERBOSE=1 only power-of-two counts are printed)\n");
    // Failures that print no line still count.
    EXPECT_EQ(heal_failure_count(), 5u);
  }
  test_support::ScopedEnv verbose{"VELMORA_SELFHEAL_VERBOSE", "1"};
  heal_failure_reset_for_tests();
  const std::string all = report_lines(3);
  // i = 2 is the third failure, at 0x030001A8 + 8, which the quiet run left out.
  EXPECT_NE(all.find("self_heal: heal FAILED for 0x030001B0 (arm): why 2 - staying on the interpreter bridge this "
                     "session.\n"),
            std::string::npos)
      << all;
  EXPECT_EQ(all.find("(failed heal"), std::string::npos) << all;
  // Leaves no count behind for later tests in the same process.
  heal_failure_reset_for_tests();
}

}  // namespace
