// The offline generator on small hand-assembled images: the seeds it adds to the finder's
// (call return points, constants loaded into LR, the IRQ handler a program installs), the
// entries it leaves out, and the form of what it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "guest_generator.h"
#include "support/child_process.h"
#include "test_support.h"

namespace {

using guest_generator::GeneratedFunction;
using guest_generator::GeneratorOptions;

constexpr uint32_t kBase = 0x08000000;

std::vector<uint8_t> arm_image(const std::vector<std::pair<uint32_t, uint32_t>>& words, size_t size = 0x100) {
  std::vector<uint8_t> image(size, 0);
  for (const auto& [address, word] : words)
    for (int b = 0; b < 4; ++b) image[address - kBase + b] = uint8_t(word >> (8 * b));
  return image;
}

uint32_t arm_branch(uint32_t from, uint32_t to, bool link) {
  return (link ? 0xEB000000u : 0xEA000000u) | (((to - from - 8) >> 2) & 0xFFFFFFu);
}

const GeneratedFunction* at(const std::vector<GeneratedFunction>& fs, uint32_t start) {
  for (const GeneratedFunction& f : fs)
    if (f.found.start == start) return &f;
  return nullptr;
}

TEST(Generator, CallReturnPointsAndConstantsLoadedIntoLrBecomeFunctionEntries) {
  const std::vector<uint8_t> image = arm_image({
      {0x08000000, arm_branch(0x08000000, 0x08000040, true)},  // BL sub
      {0x08000004, 0xE3A00001},                                // MOV r0, #1
      {0x08000008, 0xE1A0E00F},                                // MOV lr, pc
      {0x0800000C, 0xE12FFF11},                                // BX r1
      {0x08000010, 0xE3A00002},                                // MOV r0, #2 (the return of MOV lr, pc)
      {0x08000014, 0xEAFFFFFE},                                // B .
      {0x08000040, 0xE12FFF1E},                                // sub: BX lr
  });
  GeneratorOptions o;
  o.name = "calls";
  std::vector<std::string> skipped;
  const auto fs = guest_generator::generator_discover(image, o, &skipped);
  ASSERT_NE(at(fs, 0x08000000), nullptr);
  EXPECT_EQ(at(fs, 0x08000000)->found.end, 0x08000004u) << "the extent runs past the call's return point";
  ASSERT_NE(at(fs, 0x08000004), nullptr) << "the ARM call's return point is no entry";
  EXPECT_NE(at(fs, 0x08000010), nullptr) << "the return point of MOV lr, pc is no entry";
  EXPECT_NE(at(fs, 0x08000040), nullptr);
}

TEST(Generator, TheIrqHandlerAProgramInstallsIsSeeded) {
  const std::vector<uint8_t> image = arm_image({
      {0x08000000, 0xE59F0008},  // LDR r0, [pc, #8]: 0x03007FFC
      {0x08000004, 0xE28F1010},  // ADD r1, pc, #16: the handler at 0x0800001C
      {0x08000008, 0xE5801000},  // STR r1, [r0]
      {0x0800000C, 0xEAFFFFFE},  // B .
      {0x08000010, 0x03007FFC},
      {0x0800001C, 0xE3A02005},  // handler: MOV r2, #5
      {0x08000020, 0xE12FFF1E},  // BX lr
  });
  GeneratorOptions o;
  o.name = "handler";
  const auto fs = guest_generator::generator_discover(image, o, nullptr);
  ASSERT_NE(at(fs, 0x0800001C), nullptr) << "the handler stored at 0x03007FFC was not found";
  EXPECT_EQ(at(fs, 0x0800001C)->found.end, 0x08000024u);
}

TEST(Generator, AnEmptyExtentIsLeftOutSoItsAddressTakesTheMissPath) {
  const std::vector<uint8_t> image = arm_image({
      {0x08000000, arm_branch(0x08000000, 0x08000020, false)},  // B 0x08000020
      {0x08000020, 0xE7F000F0},                                // undefined: an empty extent
  });
  GeneratorOptions o;
  o.name = "empty";
  std::vector<std::string> skipped;
  const auto fs = guest_generator::generator_discover(image, o, &skipped);
  EXPECT_EQ(at(fs, 0x08000020), nullptr);
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_NE(skipped[0].find("0x08000020: empty extent"), std::string::npos) << skipped[0];

  // The branch to it is then a dispatch, not a call of a function that does not exist.
  guest_generator::GeneratedSet set;
  std::string error;
  ASSERT_TRUE(guest_generator::generator_build(image, o, set, error)) << error;
  EXPECT_NE(set.function_files[0].find("VELMORA_TAIL_DISPATCH(0x08000020u);"), std::string::npos);
  EXPECT_EQ(set.tables.find("0x08000020u, 0x000u"), std::string::npos);
}

TEST(Generator, BiosSetsCarryResumeRowsAndSwitchesAndTheProductFormHasNoNamespace) {
  // A BIOS of three vectors: reset branches to a three-instruction routine.
  std::vector<uint8_t> bios(0x4000, 0);
  auto put = [&](uint32_t a, uint32_t w) {
    for (int b = 0; b < 4; ++b) bios[a + b] = uint8_t(w >> (8 * b));
  };
  for (uint32_t v = 0; v < 0x20; v += 4) put(v, 0xEAFFFFFE);  // B .
  put(0x00, 0xEA000006);                                     // B 0x20
  put(0x20, 0xE3A00001);
  put(0x24, 0xE3A01002);
  put(0x28, 0xEAFFFFFC);                                     // B 0x20: a loop
  GeneratorOptions o;
  o.name = "mini_bios";
  o.bios = true;
  o.wrap_namespace = false;
  guest_generator::GeneratedSet set;
  std::string error;
  ASSERT_TRUE(guest_generator::generator_build(bios, o, set, error)) << error;
  EXPECT_NE(set.tables.find("const DispatchEntry kBiosDispatchTable[] = {"), std::string::npos);
  EXPECT_NE(set.tables.find("{0x00000024u, 0x100u, afunc_00000020},"), std::string::npos) << set.tables;
  EXPECT_NE(set.tables.find("{0x00000028u, 0x100u, afunc_00000020},"), std::string::npos);
  EXPECT_EQ(set.tables.find("namespace gen_"), std::string::npos);
  EXPECT_EQ(set.tables.find("GeneratedSet"), std::string::npos);
  const std::string& text = set.function_files[0];
  EXPECT_NE(text.find("        case 0x00000024u: goto L_00000024;\n"), std::string::npos);
  EXPECT_NE(text.find("L_00000028:\n    /* 00000028"), std::string::npos);
  EXPECT_NE(text.find("    {\n    g_cpu.R[15] = 0x00000024u;\n"), std::string::npos) << "units are not in blocks";
}

// The program as a developer runs it: --help is the usage (not an unknown argument), and a
// run that succeeds says what it wrote.
TEST(Generator, TheProgramSaysWhatItWroteAndAnswersHelp) {
  test_support::ScratchDir dir("gen_guest");
  const std::string program = std::string(VELMORA_BUILD_DIR) + "/bin/gen_guest";
  const auto run = [&](std::vector<std::string> args) {
    test_support::ChildLaunch launch;
    launch.program = program;
    launch.argv = {program};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.working_folder = dir.path.string();
    launch.stdout_path = dir.file("out.txt");
    launch.stderr_path = dir.file("err.txt");
    return test_support::run_child(launch, 60);
  };
  const test_support::ChildResult help = run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("usage: gen_guest IMAGE", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");

  const std::vector<uint8_t> image = arm_image({{kBase, arm_branch(kBase, kBase + 8, true)},
                                                {kBase + 4, arm_branch(kBase + 4, kBase + 4, false)},
                                                {kBase + 8, 0xE12FFF1E}});  // bx lr
  test_support::write_binary(dir.file("prog.gba"), image);
  const test_support::ChildResult made = run({"prog.gba", "--name", "prog", "--out", ".", "--files", "2"});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  EXPECT_EQ(made.out.rfind("gen_guest: prog: ", 0), 0u) << made.out;
  EXPECT_NE(made.out.find(" functions, "), std::string::npos) << made.out;
  EXPECT_NE(made.out.find("wrote ./prog_functions.h, ./prog_functions_0.cpp .. _1.cpp, ./prog_tables.cpp\n"),
            std::string::npos)
      << made.out;
  for (const char* name : {"prog_functions.h", "prog_functions_0.cpp", "prog_functions_1.cpp", "prog_tables.cpp"})
    EXPECT_TRUE(std::filesystem::exists(dir.path / name)) << name;

  // An output folder that does not exist yet is made; one that cannot be made is named.
  const test_support::ChildResult nested = run({"prog.gba", "--name", "prog", "--out", "gen2/deeper"});
  ASSERT_EQ(nested.exit_code, 0) << nested.err;
  EXPECT_TRUE(std::filesystem::exists(dir.path / "gen2/deeper/prog_tables.cpp"));
  const test_support::ChildResult blocked = run({"prog.gba", "--name", "prog", "--out", "prog.gba/sub"});
  EXPECT_EQ(blocked.exit_code, 1);
  EXPECT_EQ(blocked.err.rfind("gen_guest: cannot create the output folder prog.gba/sub: ", 0), 0u) << blocked.err;
}

}  // namespace
