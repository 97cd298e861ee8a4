// The function finder on malformed and hostile images: random bytes, images that end inside
// an instruction, an image at the top of the address space, and the inputs kept from fuzzing
// (tests/recompiler/finder_fuzz_cases). Each must end with bounded work and no read outside the
// image (the readers stop the program on one; the sanitizer build checks the rest).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "recompiler/finder.h"
#include "support/finder_fuzz_input.h"
#include "test_support.h"

namespace {

armv4t::EmitContext quiet_context(const std::vector<uint8_t>& image, uint32_t base) {
  armv4t::EmitContext ctx = armv4t::emit_context_init(image.data(), image.size(), base);
  ctx.jump_table_report = true;
  ctx.log = [](const std::string&) {};
  return ctx;
}

bool well_formed(const armv4t::EmitContext& ctx) {
  for (size_t i = 0; i < ctx.functions.size(); ++i) {
    const armv4t::FoundFunction& f = ctx.functions[i];
    if (i > 0 && ctx.functions[i - 1].start > f.start) return false;
    if (f.end < f.start) return false;
  }
  return true;
}

TEST(FinderHostile, RandomImagesEndWithBoundedWork) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 40; ++round) {
    std::vector<uint8_t> image(1 + rng() % 8192);
    for (uint8_t& b : image) b = static_cast<uint8_t>(rng());
    armv4t::EmitContext ctx = quiet_context(image, 0x08000000);
    ctx.pointer_code_low = 0x08000000;
    ctx.pointer_code_high = 0x08000000 + static_cast<uint32_t>(image.size());
    for (int s = 0; s < 4; ++s) {
      armv4t::FinderSeed seed;
      seed.thumb = static_cast<uint8_t>(s & 1);
      seed.pc = (0x08000000 + rng() % image.size()) & (seed.thumb ? ~1u : ~3u);
      seed.strict = s == 3;
      armv4t::finder_add_seed(ctx, seed);
    }
    armv4t::finder_run(ctx, 512);
    EXPECT_TRUE(well_formed(ctx)) << "round " << round;
  }
}

TEST(FinderHostile, ImageEndingInsideAnInstruction) {
  // ARM words of MOV r0, r0 with the last word cut short: the scan stops before it.
  for (size_t size : {5u, 6u, 7u}) {
    std::vector<uint8_t> image(size, 0);
    image[0] = 0x00, image[1] = 0x00, image[2] = 0xA0, image[3] = 0xE1;
    image[4] = 0x00;
    armv4t::EmitContext ctx = quiet_context(image, 0x08000000);
    armv4t::finder_add_seed(ctx, armv4t::FinderSeed{0x08000000, 0, "", 0, false, false});
    armv4t::finder_add_seed(ctx, armv4t::FinderSeed{0x08000004, 1, "", 0, false, false});
    armv4t::finder_run(ctx, 16);
    ASSERT_GE(ctx.functions.size(), 1u);
    EXPECT_EQ(ctx.functions[0].end, 0x08000004u) << size;
  }
}

TEST(FinderHostile, ImageAtTheTopOfTheAddressSpace) {
  // B to itself repeated, and BL pairs whose targets and return points pass 0xFFFFFFFF.
  std::vector<uint8_t> image(0x100);
  for (size_t i = 0; i < image.size(); i += 4) {
    const uint32_t w = (i & 4) ? 0xF7FFF7FFu : 0x1AFFFFFEu;
    for (int b = 0; b < 4; ++b) image[i + b] = static_cast<uint8_t>(w >> (8 * b));
  }
  armv4t::EmitContext ctx = quiet_context(image, 0xFFFFFF00u);
  armv4t::finder_add_seed(ctx, armv4t::FinderSeed{0xFFFFFF00u, 0, "", 0, false, false});
  armv4t::finder_add_seed(ctx, armv4t::FinderSeed{0xFFFFFFF0u, 1, "", 0, false, false});
  armv4t::finder_add_seed(ctx, armv4t::FinderSeed{0xFFFFFFFCu, 0, "", 0, false, false});
  armv4t::finder_run(ctx, 1024);
  EXPECT_TRUE(well_formed(ctx));
  // The last word cannot be part of a function: its exclusive end would pass 2^32.
  const armv4t::FoundFunction* last = armv4t::finder_function_at(ctx, 0xFFFFFFFCu, 0);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->end, last->start);
}

TEST(FinderHostile, KeptFuzzInputs) {
  const std::filesystem::path dir = std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/recompiler/finder_fuzz_cases";
  size_t cases = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".bin") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::vector<uint8_t> input = test_support::read_binary(entry.path().string());
    finder_fuzz::run_one(input.data(), input.size());
    ++cases;
  }
  EXPECT_GT(cases, 0u);
}

}  // namespace
