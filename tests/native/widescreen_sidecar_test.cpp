// The widescreen sidecar on generated code: velmora_run_native runs our test engine
// (tests/guest/ws_engine.inc) from its generated set, whose functions call the runtime's entry
// hook, so the sidecar sees the engine's own metatile draws as well as making its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "native_fixture.h"
#include "session/session_process.h"
#include "support/widescreen_engine_run.h"

namespace {

using native_test::native_driver;

// The engine draws its view once: metatile rows 10-19 by columns 13-27, four map slots each,
// and the view's top-left world tile is (26, 20) by the owner scan and by the centre slot.
constexpr const char* kEngineDrawsSeen =
    "BG1 hofs=112 vofs=48  world_origin(scan)=(26,20)\n"
    "owner_slots=600/1024  center_slot(rc=29,rr=16) owned=YES ref_world=(41,30)\n"
    "world_origin(center-sample)=(26,20)  == scan\n";

TEST(NativeWidescreen, SidecarSeesTheEnginesDrawsAndFillsTheMargins) {
  if (!std::filesystem::exists(native_test::guest("ws_engine.gba"))) GTEST_SKIP() << "guest programs not built";
  test_support::ScratchDir dir("native_ws");
  const ws_engine_run::SidecarOutcome o = ws_engine_run::check_sidecar_run(dir, native_driver());
  // The whole run, the sidecar's own draw calls included, on generated code.
  EXPECT_NE(o.run.out.find("native_sets game=ws_engine bios=test_bios"), std::string::npos) << o.run.out;
  EXPECT_NE(o.run.out.find("self_heal_coverage=FULLY_STATIC dispatch_misses=0"), std::string::npos) << o.run.out;
  EXPECT_NE(o.report.find("draws=150 syncs=0 active_calls=117 "), std::string::npos) << o.report;
  EXPECT_NE(o.report.find(kEngineDrawsSeen), std::string::npos) << o.report;
}

// Watching only (VELMORA_WS_SC_ACTIVE unset): each frame the sidecar copies the engine's map
// entries at the slots it saw drawn into its cache by world tile, so the report's middle row
// (world row 30) holds what the engine drew there: tile ((x + 3 y) & 7) + 1.
TEST(NativeWidescreen, PassiveCaptureCopiesTheEnginesDrawnSlots) {
  if (!std::filesystem::exists(native_test::guest("ws_engine.gba"))) GTEST_SKIP() << "guest programs not built";
  test_support::ScratchDir dir("native_ws_passive");
  session_test::Env env = {{"VELMORA_WS_WIP", "1"},
                           {"VELMORA_WIDESCREEN", "40"},
                           {"VELMORA_WS_SIDECAR", "1"},
                           {"VELMORA_WS_SC_PAINTBLOCK", ws_engine_run::hex(ws_engine_run::symbol("paint_block") | 1)},
                           {"VELMORA_WS_SC_TILEMAP_PTRS", "0x03000200"},
                           {"VELMORA_WS_SC_DUMP", "sc.txt"}};
  const auto args = session_test::headless_args(native_test::guest("ws_engine.gba"),
                                                native_test::guest("test_bios.bin"), 10);
  const session_test::RunResult r = session_test::run_velmora(dir.path.string(), args, env, native_driver());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string report = session_test::slurp(dir.file("sc.txt"));
  EXPECT_NE(report.find("draws=150 syncs="), std::string::npos) << report;
  EXPECT_NE(report.find(" active_calls=0 cache_filled=600/2048 extra_px=40\n"), std::string::npos) << report;
  EXPECT_NE(report.find(kEngineDrawsSeen), std::string::npos) << report;
  for (int column = 0; column < 30; ++column) {
    const int wx = 26 + column;
    char line[64];
    std::snprintf(line, sizeof line, "\n%4d  (%d,30)  YES  0x%04X\n", column, wx, ((wx + 3 * 30) & 7) + 1);
    EXPECT_NE(report.find(line), std::string::npos) << line << report;
  }
}

}  // namespace
