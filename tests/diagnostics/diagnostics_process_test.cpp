// The diagnostic switches end to end: velmora_run as a real process with each variable set,
// read back through the file or the line it gives (the frame-phase CSV, the write trace,
// demo keys seen by the guest, the exit lines of the phase and sampling profilers, the save
// and flash logs, the interrupt-depth abort, the widescreen probe and sidecar), and the
// sidecar filling a widened view for our own test engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "common/text.h"
#include "host/host_display.h"
#include "session/session_process.h"
#include "support/widescreen_engine_run.h"

namespace {

namespace fs = std::filesystem;
using session_test::count_lines_with;
using session_test::RunResult;

std::string text_of(const std::string& path) {
  const auto bytes = test_support::read_binary(path);
  return std::string(bytes.begin(), bytes.end());
}

class Diagnostics : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(bios_) || !fs::exists(session_test::guest_image("vblank_wait.gba")))
      GTEST_SKIP() << "guest programs not built";
  }
  RunResult run(const std::string& program, int frames, const session_test::Env& env,
                std::vector<std::string> extra = {}) {
    const std::string rom = session_test::guest_image(program);
    auto a = session_test::headless_args(rom, bios_, frames);
    a.insert(a.end(), extra.begin(), extra.end());
    return session_test::run_velmora(dir_.path.string(), a, env);
  }
  std::string file(const std::string& name) const { return dir_.file(name); }
  std::string bios_ = session_test::guest_image("test_bios.bin");
  test_support::ScratchDir dir_{"diagnostics"};
};

// key_echo counts its frames in the word at 0x03000104 after each VBlank: one line a frame.
TEST_F(Diagnostics, WramTraceWritesEveryChangeInTheWindow) {
  const RunResult r = run("key_echo.gba", 6,
                          {{"VELMORA_WRAM_TRACE", "t.jsonl"},
                           {"VELMORA_WRAM_TRACE_LO", "0x03000104"},
                           {"VELMORA_WRAM_TRACE_HI", "0x03000104"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(text_of(file("t.jsonl")),
            "{\"f\":1,\"adr\":\"0x03000104\",\"old\":\"0x01\",\"val\":\"0x02\"}\n"
            "{\"f\":2,\"adr\":\"0x03000104\",\"old\":\"0x02\",\"val\":\"0x03\"}\n"
            "{\"f\":3,\"adr\":\"0x03000104\",\"old\":\"0x03\",\"val\":\"0x04\"}\n"
            "{\"f\":4,\"adr\":\"0x03000104\",\"old\":\"0x04\",\"val\":\"0x05\"}\n"
            "{\"f\":5,\"adr\":\"0x03000104\",\"old\":\"0x05\",\"val\":\"0x06\"}\n");

  // Empty: the default name. A folder that does not exist: one line, and the run goes on.
  ASSERT_EQ(run("key_echo.gba", 2, {{"VELMORA_WRAM_TRACE", ""}}).exit_code, 0);
  EXPECT_TRUE(fs::exists(file("velmora_trace.jsonl")));
  const RunResult bad = run("key_echo.gba", 2, {{"VELMORA_WRAM_TRACE", "missing/t.jsonl"}});
  EXPECT_EQ(bad.exit_code, 0) << bad.err;
  EXPECT_EQ(count_lines_with(bad.err, "[velmora:runtime] could not open WRAM trace missing/t.jsonl; the trace is off"),
            1u)
      << bad.err;
}

// The guest copies KEYINPUT to 0x03000100 each frame: walk holds Right with A on its first
// two frames, then Right alone.
TEST_F(Diagnostics, DemoInputReachesTheGuest) {
  const session_test::Env trace = {{"VELMORA_WRAM_TRACE", "k.jsonl"},
                                   {"VELMORA_WRAM_TRACE_LO", "0x03000100"},
                                   {"VELMORA_WRAM_TRACE_HI", "0x03000101"}};
  session_test::Env env = trace;
  env.emplace_back("VELMORA_DEMO_INPUT", "walk");
  RunResult r = run("key_echo.gba", 8, env);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(text_of(file("k.jsonl")), "{\"f\":2,\"adr\":\"0x03000100\",\"old\":\"0xee\",\"val\":\"0xef\"}\n");
  EXPECT_EQ(r.reg(7), 0x3EFu) << "the last KEYINPUT the guest read";

  r = run("key_echo.gba", 8, trace);  // no demo input: the keys stay released
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(text_of(file("k.jsonl")), "");
  EXPECT_EQ(r.reg(7), 0x3FFu);
}

TEST_F(Diagnostics, PhaseProfilerPrintsItsExitLine) {
  static const std::regex kLine(R"(\[phase\] render_scanline: \d+ ns over (\d+) calls \(avg [0-9.]+ ns/call\)\n)");
  for (const char* value : {"1", ""}) {  // an empty value counts as on
    SCOPED_TRACE(value);
    const RunResult r = run("vblank_wait.gba", 3, {{"VELMORA_PHASE_PROF", value}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, kLine)) << r.err;
    EXPECT_GE(std::stoul(m[1].str()), 3u * 160u) << "every scanline of three frames is timed";
    EXPECT_EQ(count_lines_with(r.err, "[phase] "), 1u);
  }
  const RunResult off = run("vblank_wait.gba", 3, {{"VELMORA_PHASE_PROF", "0"}});
  EXPECT_EQ(off.err.find("[phase]"), std::string::npos) << off.err;
}

TEST_F(Diagnostics, SamplingProfilerReportsAtExit) {
  const RunResult r = run("vblank_wait.gba", 120, {{"VELMORA_SAMPLE", ""}});  // set, even empty
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(std::regex_search(r.err, std::regex(R"(\n\[sample\] exit samples=[1-9]\d* current_pc=0x[0-9A-F]{8} )")))
      << r.err;
  const RunResult off = run("vblank_wait.gba", 5, {});
  EXPECT_EQ(off.err.find("[sample]"), std::string::npos);
}

// vblank_wait stores one byte into save memory each frame after its tenth.
TEST_F(Diagnostics, SaveAndFlashLogsShowTheFirstWrites) {
  RunResult r = run("vblank_wait.gba", 60, {{"VELMORA_SAVE_LOG", "1"}, {"VELMORA_SAVE_TYPE", "sram"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(count_lines_with(r.err, "configure_sram bytes=32768\n"), 1u) << r.err;
  EXPECT_EQ(count_lines_with(r.err, "sram_write "), 40u) << "the first 40 writes of the process";
  EXPECT_NE(r.err.find("\nsram_write off=000000 val=01\nsram_write off=000000 val=02\n"), std::string::npos);

  r = run("vblank_wait.gba", 60, {{"VELMORA_FLASH_LOG", "1"}, {"VELMORA_SAVE_TYPE", "flash512"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(count_lines_with(r.err, "flash_write "), 32u) << r.err;
  EXPECT_NE(r.err.find("\nflash_write off=0000 val=01 state=0\n"), std::string::npos) << r.err;

  r = run("vblank_wait.gba", 20, {{"VELMORA_SAVE_TYPE", "sram"}});
  EXPECT_EQ(r.err.find("sram_write"), std::string::npos);
  EXPECT_EQ(r.err.find("configure_sram"), std::string::npos);
}

TEST_F(Diagnostics, InterruptDepthLimitAbortsWithItsMessage) {
  const RunResult r = run("vblank_wait.gba", 5, {{"VELMORA_ABORT_ON_IRQ_DEPTH", "1"}});
  EXPECT_EQ(r.exit_code, 128 + SIGABRT);
  EXPECT_TRUE(std::regex_search(
      r.err, std::regex(R"(runtime_irq: nesting depth 1 reached \(entries=1\) ret=0x[0-9A-F]{8} cpsr=0x[0-9A-F]{8}\n)")))
      << r.err;
  const RunResult off = run("vblank_wait.gba", 5, {{"VELMORA_ABORT_ON_IRQ_DEPTH", "0"}});
  EXPECT_EQ(off.exit_code, 0) << off.err;
}

TEST_F(Diagnostics, WidescreenSwitchesArmAndReport) {
  // The probe arms in every session; its report needs no draw.
  RunResult r = run("vblank_wait.gba", 2,
                    {{"VELMORA_WS_PROBE_PAINTBLOCK", "0x08000301"}, {"VELMORA_WS_PROBE_DUMP", "probe.txt"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(count_lines_with(r.err, "[ws-probe] armed: PaintBlockAt=0x08000300 panview=0x00000000 "
                                    "staterec=0x00000000 roamloop=0x00000000\n"),
            1u)
      << r.err;
  EXPECT_EQ(count_lines_with(r.err, "[ws-probe] wrote probe.txt (draws=0 alias=0)\n"), 1u) << r.err;
  EXPECT_EQ(text_of(file("probe.txt")).rfind("# widescreen tilemap-provenance report\n", 0), 0u);

  // The sidecar arms only with VELMORA_WS_WIP, and says so when an address is missing.
  r = run("vblank_wait.gba", 2, {{"VELMORA_WS_SIDECAR", "1"}, {"VELMORA_WS_SC_PAINTBLOCK", "0x08000301"}});
  EXPECT_EQ(r.err.find("[ws-sidecar]"), std::string::npos) << r.err;
  r = run("vblank_wait.gba", 2,
          {{"VELMORA_WS_WIP", "1"}, {"VELMORA_WS_SIDECAR", "1"}, {"VELMORA_WS_SC_PAINTBLOCK", "0x08000301"}});
  EXPECT_EQ(count_lines_with(r.err, "[ws-sidecar] NOT armed: need VELMORA_WS_SC_PAINTBLOCK and _TILEMAP_PTRS\n"), 1u)
      << r.err;
}

class DiagnosticsWindowed : public host_test::OnAnyDisplay<Diagnostics> {};

// Frames are timed only where they are presented: a windowed run writes one CSV line per
// frame, a headless one nothing at all.
TEST_F(DiagnosticsWindowed, FramePhaseCsvOfAWindowedRun) {
  session_test::Env env = host_test::display_env();
  env.emplace_back("VELMORA_FRAME_PHASE", "phase.csv");
  const std::string rom = session_test::guest_image("vblank_wait.gba");
  const RunResult r = session_test::run_velmora(
      dir_.path.string(), {"--rom", rom, "--rom-sha1", session_test::sha1_of_file(rom), "--bios", bios_, "--window",
                           "--frames", "4"},
      env);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(count_lines_with(r.err, "[frame-phase] dumped 4 frames -> phase.csv\n"), 1u) << r.err;
  const auto lines = common::split_lines(text_of(file("phase.csv")));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "frame,guest_us,render_us,present_us,audio_us,pump_us,pacer_us,compile_us");
  static const std::regex kRecord(R"((\d+),\d+,\d+,\d+,\d+,\d+,\d+,0)");
  uint64_t previous = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, kRecord)) << lines[i];
    const uint64_t frame = std::stoull(m[1].str());
    if (i > 1) {
      EXPECT_EQ(frame, previous + 1);
    }
    previous = frame;
  }

  const RunResult headless = run("vblank_wait.gba", 4, {{"VELMORA_FRAME_PHASE", "headless.csv"}});
  ASSERT_EQ(headless.exit_code, 0) << headless.err;
  EXPECT_FALSE(fs::exists(file("headless.csv")));
  EXPECT_EQ(headless.err.find("[frame-phase]"), std::string::npos);
}

// ---- The sidecar filling a widened view for our test engine -----------------------------

// On the interpreter bridge (the same run natively, where the engine's own draws are seen
// too, is in tests/native).
TEST_F(Diagnostics, SidecarFillsTheMarginsWithTheEnginesWorld) {
  if (!fs::exists(session_test::guest_image("ws_engine.gba"))) GTEST_SKIP() << "guest programs not built";
  ws_engine_run::check_sidecar_run(dir_, session_test::velmora_run_path());
}

}  // namespace
