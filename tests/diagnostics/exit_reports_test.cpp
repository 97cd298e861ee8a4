// End-of-session reports: file names from the game code, the discard target, memory dumps
// and their success lines, and the rotating session-diagnostics folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "diagnostics/exit_reports.h"
#include "diagnostics/session_diagnostics.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace velmora;

// Bytes outside ASCII letters and digits are dropped one at a time: the two-byte UTF-8 letter in
// "a\xC3\xA9z" disappears and leaves "az". If nothing remains, the token becomes "unknown", so a
// file name built from it has no empty part.
TEST(ExitReports, GameTokenKeepsLettersAndDigitsOnly) {
  const struct {
    const char* code;
    const char* token;
  } cases[] = {{"KW7E", "KW7E"}, {"A-1B", "A1B"}, {"-._!", "unknown"}, {"", "unknown"}, {"a\xC3\xA9z", "az"}};
  for (const auto& c : cases) EXPECT_EQ(diag_sanitize_game_code(c.code), c.token) << c.code;
}

// The context holds raw pointers into these vectors, which must keep their storage while a report
// is written. Each memory has its own fill byte, so a dump taken from the wrong one differs in
// content as well as in size. old_cwd is captured during construction, before SetUp changes the
// directory.
struct ReportsFixture : ::testing::Test {
  test_support::ScratchDir dir{"reports"};
  std::vector<uint8_t> iwram = std::vector<uint8_t>(32768, 0x11), vram = std::vector<uint8_t>(98304, 0x22),
                       palette = std::vector<uint8_t>(1024, 0x33), ewram = std::vector<uint8_t>(262144, 0x44);
  std::vector<std::string> proposal_paths, coverage_paths;
  ExitReportContext ctx;
  fs::path old_cwd = fs::current_path();
  // The default names are used when these variables are absent, so a value inherited from the
  // shell would change what the tests see.
  test_support::ScopedUnset clean_{"VELMORA_MISS_FRAG", "VELMORA_COVERAGE_JSON", "VELMORA_FP_SAVE",
                                   "VELMORA_IRQ_LOG",   "VELMORA_SWI_LOG",       "VELMORA_IWRAM_DUMP",
                                   "VELMORA_VRAM_DUMP", "VELMORA_PAL_DUMP",      "VELMORA_EWRAM_DUMP"};

  void SetUp() override {
    // The default names and most test paths are relative, so this keeps the output inside the
    // scratch folder.
    fs::current_path(dir.path);
    // The dash makes the expected file names show that the code goes through the sanitiser.
    ctx.game_code = "A-1B";
    ctx.iwram = iwram.data();
    ctx.vram = vram.data();
    ctx.palette = palette.data();
    ctx.ewram = ewram.data();
    ctx.writers.write_proposal = [this](const char* p) { proposal_paths.push_back(p); };
    ctx.writers.write_coverage = [this](const char* p) {
      coverage_paths.push_back(p);
      return true;
    };
  }
  // This runs before the members are destroyed, so the process has left the scratch folder by the
  // time its owner goes away.
  void TearDown() override { fs::current_path(old_cwd); }
};

// The path vectors grow across calls: index 0 belongs to the run with no variables set, index 1 to
// the run with overrides. A variable that is set but empty counts as an override and does not
// bring the default name back.
TEST_F(ReportsFixture, DefaultNamesAndTheDiscardTarget) {
  EXPECT_TRUE(diag_write_exit_reports(ctx));
  ASSERT_EQ(proposal_paths.size(), 1u);
  EXPECT_EQ(proposal_paths[0], "vantrel_master_misses_A1B.toml.frag");
  EXPECT_EQ(coverage_paths[0], "vantrel_coverage_A1B.json");

  test_support::ScopedEnv frag("VELMORA_MISS_FRAG", "NUL");
  // Used as given: the writer reports it cannot open it.
  test_support::ScopedEnv coverage("VELMORA_COVERAGE_JSON", "");
  EXPECT_TRUE(diag_write_exit_reports(ctx));
  EXPECT_EQ(proposal_paths[1], "/dev/null");
  EXPECT_EQ(coverage_paths[1], "");
}

TEST_F(ReportsFixture, MemoryDumpsWriteWholeMemoriesAndReportFailures) {
  test_support::ScopedEnv iwram_dump("VELMORA_IWRAM_DUMP", "iwram.bin");
  test_support::ScopedEnv ewram_dump("VELMORA_EWRAM_DUMP", "NUL");
  test_support::ScopedEnv pal_dump("VELMORA_PAL_DUMP", "pal.bin");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(diag_write_exit_reports(ctx));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(test_support::read_binary("iwram.bin"), iwram);
  EXPECT_EQ(test_support::read_binary("pal.bin"), palette);
  EXPECT_NE(out.find("iwram_dump_saved path=\"iwram.bin\" bytes=32768\n"), std::string::npos);
  EXPECT_NE(out.find("pal_dump_saved path=\"pal.bin\" bytes=1024\n"), std::string::npos);
  // The success line shows the path as the user gave it, not the device it was mapped to, and
  // still reports the full size.
  EXPECT_NE(out.find("ewram_dump_saved path=\"NUL\" bytes=262144\n"), std::string::npos);
  EXPECT_FALSE(fs::exists("NUL"));
  // Fails if the dump were to replace the device with a regular file, for instance by renaming a
  // finished file over it.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  // A folder in the way stays a folder; an unwritable path leaves no partial file.
  fs::create_directory("vram_dir");
  test_support::ScopedEnv vram_dump("VELMORA_VRAM_DUMP", "vram_dir");
  // The IWRAM and EWRAM dumps stay enabled, so the false result below comes from the two bad
  // paths. Both messages are expected from one call: the VRAM failure must not stop the palette
  // attempt.
  pal_dump.set("missing/pal.bin");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(diag_write_exit_reports(ctx));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("could not write VRAM dump \"vram_dir\""), std::string::npos);
  EXPECT_NE(err.find("could not write palette dump \"missing/pal.bin\""), std::string::npos);
  EXPECT_TRUE(fs::is_directory("vram_dir"));
  EXPECT_FALSE(fs::exists("missing"));
}

TEST_F(ReportsFixture, LogWritersGetTheirPathsAndCountsArePrinted) {
  test_support::ScopedEnv irq_log("VELMORA_IRQ_LOG", "irq.csv");
  // The count depends on the path, so records=7 in the output shows both that the writer received
  // "irq.csv" and that its return value was printed.
  ctx.writers.irq_log = [](const char* p) { return std::string(p) == "irq.csv" ? 7u : 0u; };
  testing::internal::CaptureStdout();
  diag_write_exit_reports(ctx);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("irq_log_saved path=\"irq.csv\" records=7\n"),
            std::string::npos);
}

TEST(SessionDiagnostics, WritesOnlyWithAHookAndTheSwitchAndKeepsTheNewestEight) {
  test_support::ScratchDir dir("diag");
  const fs::path old = fs::current_path();
  fs::current_path(dir.path);
  SessionDiagnosticsSource options;
  test_support::ScopedEnv diagnostics("VELMORA_SESSION_DIAGNOSTICS", "1");
  EXPECT_EQ(session_diagnostics_write(options, "exit", 3), "") << "no hook";

  // The hook passes its context back to append untouched, with an explicit length: {"hp":9} is 8
  // bytes.
  options.game_report = [](auto append, void* context) { append(context, "{\"hp\":9}", 8); };
  for (const char* off : {"0", "00", ""}) {
    diagnostics.set(off);
    EXPECT_EQ(session_diagnostics_write(options, "exit", 3), "") << "switch '" << off << "'";
  }
  diagnostics.set("yes");
  fs::create_directories("diagnostics");
  // Each temporary stream creates an empty file and closes it at once. Together with the report
  // written below there are ten sessions, so pruning has to remove some.
  for (int i = 0; i < 9; ++i) std::ofstream("diagnostics/session-100000000" + std::to_string(i) + "-1-exit.json");
  // This name has the session prefix but the wrong extension, and notes.json has the reverse.
  // Pruning must match both parts to leave the two alone.
  std::ofstream("diagnostics/session-1.json.tmp");
  std::ofstream("diagnostics/notes.json");
  const std::string path = session_diagnostics_write(options, "background", 42);
  ASSERT_FALSE(path.empty());
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  EXPECT_NE(line.find("{\"reason\":\"background\",\"unix_time\":"), std::string::npos) << line;
  // The hook's text is embedded as a JSON object, not as a quoted string, so the line ends with
  // two braces: one closes the game data, the other the record.
  EXPECT_NE(line.find(",\"frame\":42,\"touch\":null,\"game\":{\"hp\":9}}"), std::string::npos) << line;

  size_t sessions = 0;
  for (const auto& e : fs::directory_iterator("diagnostics")) {
    const std::string name = e.path().filename().string();
    if (name.rfind("session-", 0) == 0 && e.path().extension() == ".json") ++sessions;
  }
  EXPECT_EQ(sessions, kSessionDiagnosticsKeep);
  EXPECT_TRUE(fs::exists("diagnostics/session-1.json.tmp"));
  EXPECT_TRUE(fs::exists("diagnostics/notes.json"));
  EXPECT_TRUE(fs::exists(path)) << "the newest file survives the pruning";
  // Leaves the scratch folder before dir is destroyed.
  fs::current_path(old);
}

}  // namespace
