// A session host taking the session over, through the session's own entry (run_game in
// process): this game's launch options carry no host, so no launch of the game reaches it.
// The host is called with the record of the checked BIOS and ROM and the run's settings, and
// run_game returns what it returns; every refusal is one "[velmora:netplay]" line and exit
// code 1 without a call. Also the gyro calibration line of start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "session/run_game.h"
#include "session/session_host_handoff.h"
#include "session_process.h"
#include "session_test_util.h"
#include "support/scoped_env.h"
#include "test_support.h"

using namespace velmora;
namespace fs = std::filesystem;

namespace {

// A host that copies what it was handed and answers with a chosen value.
struct RecordingHost : SessionHost {
  int calls = 0;
  int answer = 0;
  HostedSession seen;
  size_t rom_size = 0;
  std::string bios_sha1;
  fs::path folder_at_call;

  static int run(SessionHost* host, HostedSession* session) {
    auto* self = static_cast<RecordingHost*>(host);
    ++self->calls;
    self->seen = *session;
    self->rom_size = session->rom ? session->rom->size() : 0;
    self->bios_sha1 = session->bios ? session->bios->sha1 : "";
    self->folder_at_call = fs::current_path();
    return self->answer;
  }
};

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

struct HostRun {
  int exit_code = -1;
  std::string out, err;
};

// The VBlank program copied into the scratch folder, so the battery save beside it is the
// test's own.
std::string rom_in(const test_support::ScratchDir& dir) {
  const std::string rom = dir.file("vblank_wait.gba");
  fs::copy_file(session_test::guest_image("vblank_wait.gba"), rom, fs::copy_options::overwrite_existing);
  return rom;
}

// One in-process run of the VBlank program on the test BIOS in a scratch folder, with
// standard output and error captured.
HostRun run_with(const std::vector<std::string>& extra, const RunOptions& options, const test_support::ScratchDir& dir) {
  const std::string rom = rom_in(dir);
  const std::string bios = session_test::guest_image("test_bios.bin");
  // --bios-sha1: the test BIOS passes the resolution without a mismatch notice.
  std::vector<std::string> args = {"--rom",  rom,  "--rom-sha1",  session_test::sha1_of_file(rom),
                                   "--bios", bios, "--bios-sha1", session_test::sha1_of_file(bios)};
  args.insert(args.end(), extra.begin(), extra.end());
  HostRun r;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  r.exit_code = session_test::run_game_in(dir.path.string(), args, options);
  r.err = testing::internal::GetCapturedStderr();
  r.out = testing::internal::GetCapturedStdout();
  return r;
}

// The test BIOS stands in for the retail one while the object lives.
struct RetailBiosStandIn {
  std::string sha1 = session_test::sha1_of_file(session_test::guest_image("test_bios.bin"));
  RetailBiosStandIn() { session_host_set_retail_bios_sha1_for_tests(sha1.c_str()); }
  ~RetailBiosStandIn() { session_host_set_retail_bios_sha1_for_tests(nullptr); }
};

class SessionHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(session_test::guest_image("vblank_wait.gba"))) GTEST_SKIP() << "guest programs not built";
    host = std::make_shared<RecordingHost>();
    host->takeover = 1;
    host->run_session = &RecordingHost::run;
    rom_sha1 = session_test::sha1_of_file(session_test::guest_image("vblank_wait.gba"));
    expected = upper(rom_sha1);  // the digest is compared without regard to letter case
    options.session_host = host;
    options.expected_rom_sha1 = expected.c_str();
  }
  test_support::ScopedEnv save_type{"VELMORA_SAVE_TYPE", nullptr};
  test_support::ScratchDir dir{"session_host"};
  std::shared_ptr<RecordingHost> host;
  std::string rom_sha1, expected;
  RunOptions options;
};

TEST_F(SessionHostTest, TheHostGetsTheCheckedSessionAndItsResultIsTheExitCode) {
  RetailBiosStandIn retail;
  save_type.set("sram");
  host->answer = 7;
  options.show_fps_in_title = true;
  const HostRun r = run_with({"--frames", "5", "--scale", "2", "--volume", "40", "--screen", "frontlit",
                              "--fullscreen=1", "--linear-filter", "1", "--affine-filter", "1"},
                             options, dir);
  EXPECT_EQ(r.exit_code, 7) << r.err;
  ASSERT_EQ(host->calls, 1) << r.err;
  const HostedSession& h = host->seen;
  EXPECT_EQ(host->bios_sha1, retail.sha1);
  EXPECT_EQ(host->rom_size, fs::file_size(dir.file("vblank_wait.gba")));
  EXPECT_EQ(h.expected_rom_sha1, expected);
  EXPECT_EQ(h.title, "GBA");  // no title in the launch options
  EXPECT_EQ(h.screen, "frontlit");
  EXPECT_EQ(h.save.type, 1u);  // SRAM, from the environment
  EXPECT_EQ(h.save.size, 32768u);
  // The ROM path with ".sav", resolved but not created or loaded.
  EXPECT_EQ(h.save_path, fs::path(dir.file("vblank_wait.sav")));
  EXPECT_FALSE(fs::exists(h.save_path));
  EXPECT_EQ(h.program_folder, host->folder_at_call);  // argv[0] has no folder of its own
  EXPECT_TRUE(h.program_folder.is_absolute());
  EXPECT_EQ(h.rom_path, fs::path(dir.file("vblank_wait.gba")));
  EXPECT_EQ(h.bios_path, fs::path(session_test::guest_image("test_bios.bin")));
  EXPECT_EQ(h.scale, 2);
  EXPECT_EQ(h.fullscreen, 1);
  EXPECT_EQ(h.volume, 40);
  EXPECT_EQ(h.frame_limit, 5);
  EXPECT_EQ(h.linear_filter, 1);
  EXPECT_EQ(h.sharp_filter, 0);
  EXPECT_EQ(h.show_fps_in_title, 1);
  EXPECT_EQ(h.affine_filter, 1);
  // The session built no console of its own: nothing past the checks was reported.
  EXPECT_EQ(r.out.find("bios_loaded"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("cpu_backend="), std::string::npos) << r.err;
}

TEST_F(SessionHostTest, WithoutAFrameLimitTheHostGetsNoneAndTheTitleOfTheLaunchOptions) {
  RetailBiosStandIn retail;
  options.title = "Lumetide";
  const HostRun r = run_with({}, options, dir);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(host->calls, 1);
  EXPECT_EQ(host->seen.frame_limit, 0);  // a plain run gets no default frame limit here
  EXPECT_EQ(host->seen.title, "Lumetide");
}

TEST_F(SessionHostTest, EveryRefusalIsOneNetplayLineAndExitCodeOne) {
  const std::string wrong_digest(40, 'a');
  struct Row {
    const char* name;
    bool retail_bios;
    bool entry;
    const char* expected_rom_sha1;  // "ok": the ROM's own digest
    std::vector<std::string> extra;
    const char* save_type;
    const char* line;
  };
  const std::string identity = "[velmora:netplay] netplay requires this build's original ROM and retail BIOS\n";
  const Row rows[] = {
      {"no entry to call", true, false, "ok", {}, nullptr, identity.c_str()},
      {"no expected digest in the launch options", true, true, nullptr, {}, nullptr, identity.c_str()},
      {"another ROM digest in the launch options", true, true, wrong_digest.c_str(), {}, nullptr, identity.c_str()},
      {"a BIOS other than the retail one", false, true, "ok", {}, nullptr, identity.c_str()},
      {"a frame limit of 0", true, true, "ok", {"--frames", "0"}, nullptr,
       "[velmora:netplay] invalid netplay frame limit\n"},
      {"a save type nobody knows", true, true, "ok", {}, "tape",
       "[velmora:netplay] unknown VELMORA_SAVE_TYPE=\"tape\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    host->calls = 0;
    host->run_session = row.entry ? &RecordingHost::run : nullptr;
    options.expected_rom_sha1 = row.expected_rom_sha1 && std::string(row.expected_rom_sha1) == "ok"
                                    ? expected.c_str()
                                    : row.expected_rom_sha1;
    save_type.set(row.save_type ? std::optional<std::string>(row.save_type) : std::nullopt);
    std::unique_ptr<RetailBiosStandIn> retail;
    if (row.retail_bios) retail = std::make_unique<RetailBiosStandIn>();
    const HostRun r = run_with(row.extra, options, dir);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(host->calls, 0);
    EXPECT_EQ(r.err.rfind(row.line, 0), 0u) << r.err;  // the first and only line
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST_F(SessionHostTest, AHostWithoutTheTakeoverFlagLeavesTheSessionToRun) {
  RetailBiosStandIn retail;
  host->takeover = 0;
  const HostRun r = run_with({"--no-window", "--frames", "2", "--quiet"}, options, dir);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(host->calls, 0);
  EXPECT_NE(r.err.find("cpu_backend="), std::string::npos) << r.err;
}

// The calibration line: only for a game that offers the gyro, only when the factor in force
// is not 1 (a factor that is not finite or not above 0 counts as 1).
TEST(GyroCalibrationLine, PrintedOnceAtStartWhenTheGameScalesThePlayersSensitivity) {
  if (!fs::exists(session_test::guest_image("vblank_wait.gba"))) GTEST_SKIP() << "guest programs not built";
  struct Row {
    bool offered;
    float calibration;
    const char* line;  // nullptr: no line
  };
  const Row rows[] = {
      {true, 1.5f, "gyro_sensitivity: user=2.00x calibration=1.50 effective=3.00x\n"},
      {true, 0.5f, "gyro_sensitivity: user=2.00x calibration=0.50 effective=1.00x\n"},
      {true, 1.0f, nullptr},
      {true, -2.0f, nullptr},
      {true, std::nanf(""), nullptr},
      {false, 1.5f, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.offered) + " " + std::to_string(row.calibration));
    test_support::ScratchDir dir("gyro_line");
    RunOptions options;
    options.gyro_offered = row.offered;
    options.gyro_calibration = row.calibration;
    const HostRun r = run_with({"--no-window", "--frames", "1", "--quiet", "--gyro-sensitivity", "2"}, options, dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    if (row.line) {
      EXPECT_EQ(session_test::count_lines_with(r.err, row.line), 1u) << r.err;
    } else {
      EXPECT_EQ(r.err.find("gyro_sensitivity:"), std::string::npos) << r.err;
    }
  }
}

}  // namespace
