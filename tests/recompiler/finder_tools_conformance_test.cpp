// The finder's developer tools as processes: find_functions prints functions and "[jt]"
// lines for an image and seeds; finder_coverage runs a program through the session on the
// interpreter and finds every executed address inside a found function.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "finder_fixture.h"

namespace {

// Runs the built command-line tools as child processes and judges them by exit code and by text
// found in their output. run_tool puts the command line together, reads what the tool prints and
// returns both results. The tests take guest images and symbol addresses from the finder fixture,
// so expected lines are built from labels, not fixed addresses. Failed checks print the captured
// output.
struct ToolRun {
  int exit_code = -1;
  std::string out;  // standard output and error together
};

// args reaches the shell unquoted, so its spaces separate arguments. exit_code stays -1 when popen
// fails and is -1 when the shell does not exit normally.
ToolRun run_tool(const std::string& tool, const std::string& args) {
  const std::string command = std::string(VELMORA_BUILD_DIR) + "/bin/" + tool + " " + args + " 2>&1";
  ToolRun r;
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // The pipe is read to its end first, because pclose closes it and a tool still writing would
  // then fail.
  const int status = ::pclose(p);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

TEST(FindFunctionsTool, PrintsFunctionsAndJumpTableLines) {
  FINDER_REQUIRE_GUEST(g, "finder_cases");
  const std::string image = finder_test::guest_file("finder_cases.gba");
  const ToolRun r = run_tool("find_functions", image + " --seed " + hex(g.at("case_switch_bhi")) + ":thumb:dispatch");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string base = hex(g.at("table_six"));
  EXPECT_NE(r.out.find("[jt] base=" + base + " site=" + hex(g.at("case_switch_bhi+0xC")) +
                       " MOVpc  bound=yes  want=6 got=6 -> EMIT\n"),
            std::string::npos)
      << r.out;
  // The range ends at +0xE, just past the two-byte MOV to pc at +0xC.
  EXPECT_NE(r.out.find("dispatch thumb " + hex(g.at("case_switch_bhi")) + "-" + hex(g.at("case_switch_bhi+0xE"))),
            std::string::npos)
      << r.out;
  char entry[64];
  // Entries are numbered from 0, so suffix 05 is the last of the table's six.
  std::snprintf(entry, sizeof entry, "autojt_%08X_05 thumb 0x%08X-0x%08X", g.at("table_six"), g.at("tcase_5"),
                g.at("tcase_5+4"));
  EXPECT_NE(r.out.find(entry), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("jump_tables=1\n"), std::string::npos) << r.out;
}

TEST(FindFunctionsTool, RejectsBadArguments) {
  // Bad usage must exit with 2 and print the usage text; the well-formed call below, naming an
  // absent image, exits with 1.
  for (const char* args : {"", "--seed", "image.gba --seed nowhere", "image.gba --copy 1:2", "a.gba b.gba"}) {
    SCOPED_TRACE(args);
    const ToolRun r = run_tool("find_functions", args);
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_NE(r.out.find("usage: find_functions"), std::string::npos) << r.out;
  }
  const ToolRun missing = run_tool("find_functions", "/nonexistent/image.gba");
  EXPECT_EQ(missing.exit_code, 1) << missing.out;
}

TEST(FinderCoverageTool, InterruptProgramOnItsBiosIsFullyCovered) {
  FINDER_REQUIRE_GUEST(g, "vblank_wait");
  const std::string bios = finder_test::guest_file("test_bios.bin");
  const ToolRun r = run_tool("finder_coverage", finder_test::guest_file("vblank_wait.gba") + " --bios " + bios +
                                                    " --scan-bios --frames 40 --seed 0x08000000 --seed " +
                                                    hex(g.at("irq_handler")));
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // find stops at the first "executed=", so the counts are read there even though the bios line
  // holds the same word.
  const size_t at = r.out.find("executed=");
  ASSERT_NE(at, std::string::npos) << r.out;
  unsigned executed = 0, uncovered = 99;
  ASSERT_EQ(std::sscanf(r.out.c_str() + at, "executed=%u uncovered=%u", &executed, &uncovered), 2) << r.out;
  EXPECT_GT(executed, 60u);  // the handler and the wait loop ran
  EXPECT_EQ(uncovered, 0u) << r.out;
  EXPECT_NE(r.out.find("  bios      executed="), std::string::npos) << r.out;
}

}  // namespace
