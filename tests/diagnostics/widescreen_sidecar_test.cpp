// The widescreen sidecar on a stand-in engine: arming, the native draws of the active update
// and what they leave behind, the margin provider's arithmetic, the passive capture and the
// verify report.
#include "diagnostics/widescreen_sidecar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/env.h"
#include "common/text.h"
#include "diagnostics/widescreen_probe.h"
#include "gba/widescreen.h"
#include "runtime/call_stack.h"
#include "runtime/runtime_reset.h"
#include "test_support.h"
#include "widescreen_fixture.h"

namespace {

using namespace ws_test;
using velmora::ws_sidecar_state;

// Names handed to the fixture's clean_ member, so that a value exported in the developer's shell
// cannot change a default or arm something a test expects to be off. A setting that a new test
// depends on belongs in this list too.
const char* const kVariables[] = {
    "VELMORA_WS_SIDECAR",     "VELMORA_WS_SC_PAINTBLOCK", "VELMORA_WS_SC_TILEMAP_PTRS", "VELMORA_WS_SC_MAPHEADER",
    "VELMORA_WS_SC_STATEREC", "VELMORA_WS_SC_ROAMLOOP",   "VELMORA_WS_SC_ACTIVE",       "VELMORA_WS_SC_LOGDM",
    "VELMORA_WS_SC_CURCOORDS", "VELMORA_WS_SC_CENTERX",   "VELMORA_WS_SC_CENTERY",      "VELMORA_WS_SC_C2X",
    "VELMORA_WS_SC_C2Y",      "VELMORA_WS_PROBE_PAINTBLOCK"};

std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

class Sidecar : public ::testing::Test {
 protected:
  void SetUp() override {
    velmora::ws_sidecar_reset();
    velmora::ws_probe_reset();
    gba::widescreen_reset();
    engine() = &engine_;
    lay_out_records(engine_);
    velmora::runtime_attach_bus(engine_.bus.get());
    velmora::RuntimeToolkit toolkit{};
    toolkit.dispatch_miss = paint_block;
    velmora::runtime_install_toolkit(toolkit);
  }
  // Runs before the fixture's members are destroyed, so the global bus and engine pointers are
  // cleared while engine_ still exists. Left set, they would dangle into the next test.
  void TearDown() override {
    velmora::ws_sidecar_reset();
    velmora::ws_probe_reset();
    velmora::runtime_attach_bus(nullptr);
    engine() = nullptr;
  }
  // Every setting the active update needs.
  void arm(bool active = true) {
    // The two code addresses are passed with bit 0 set, as Thumb function pointers are stored, so
    // the tests that use this helper also go through the masking of that bit. With active false
    // the switch is merely not set, not removed, so arm(false) after arm(true) in one test would
    // still find it on.
    env_.set("VELMORA_WS_SIDECAR", "1");
    env_.set("VELMORA_WS_SC_PAINTBLOCK", hex(kPaint | 1));
    env_.set("VELMORA_WS_SC_TILEMAP_PTRS", hex(kTable));
    env_.set("VELMORA_WS_SC_MAPHEADER", hex(kMapHeader));
    env_.set("VELMORA_WS_SC_STATEREC", hex(kStateRec));
    env_.set("VELMORA_WS_SC_ROAMLOOP", hex(kRoam | 1));
    env_.set("VELMORA_WS_SC_CURCOORDS", hex(kCamera));
    if (active) env_.set("VELMORA_WS_SC_ACTIVE", "1");
    ::testing::internal::CaptureStderr();
    velmora::ws_sidecar_arm_from_env();
    armed_line_ = ::testing::internal::GetCapturedStderr();
  }
  gba::GbaBus& bus() { return *engine_.bus; }
  // Declared before env_, hence constructed first and destroyed last: the variables are cleared
  // before a test sets its own, and the test's settings are undone before this member goes.
  test_support::ScopedUnset clean_{kVariables};
  test_support::ScopedEnvs env_;
  Engine engine_;
  std::string armed_line_;
};

TEST_F(Sidecar, ArmsOnlyWithTheSwitchAndBothAddresses) {
  struct Case {
    const char* master;  // nullptr: unset
    const char* paint;
    const char* table;
    const char* expected;  // standard error
  };
  // An empty or "0" switch stays silent, while a switch that is on with an address missing or zero
  // gives the NOT armed line. The last row shows that "0x1" counts as on and that 0x08000401 is
  // reported as 0x08000400, with bit 0 dropped.
  const Case cases[] = {
      {nullptr, "0x08000400", "0x03000200", ""},
      {"0", "0x08000400", "0x03000200", ""},
      {"", "0x08000400", "0x03000200", ""},
      {"1", nullptr, "0x03000200", "[ws-sidecar] NOT armed: need VELMORA_WS_SC_PAINTBLOCK and _TILEMAP_PTRS\n"},
      {"1", "0x08000400", "0", "[ws-sidecar] NOT armed: need VELMORA_WS_SC_PAINTBLOCK and _TILEMAP_PTRS\n"},
      {"0x1", "0x08000401", "0x03000200",
       "[ws-sidecar] armed: PaintBlockAt=0x08000400 tilemap_ptrs=0x03000200 cache=64x32\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.master ? c.master : "(unset)") + " " + (c.paint ? c.paint : "-") + " " + c.table);
    // Needed for each row, because an armed sidecar ignores further arming calls and would carry
    // its hooks into the next case.
    velmora::ws_sidecar_reset();
    if (c.master) env_.set("VELMORA_WS_SIDECAR", c.master); else env_.unset("VELMORA_WS_SIDECAR");
    if (c.paint) env_.set("VELMORA_WS_SC_PAINTBLOCK", c.paint); else env_.unset("VELMORA_WS_SC_PAINTBLOCK");
    env_.set("VELMORA_WS_SC_TILEMAP_PTRS", c.table);
    ::testing::internal::CaptureStderr();
    velmora::ws_sidecar_arm_from_env();
    velmora::ws_sidecar_arm_from_env();  // once armed, later calls do nothing
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The closing bracket in the search text matters: "NOT armed:" also contains "armed:", but
    // there the bracket is followed by " NOT".
    const bool armed = std::string(c.expected).find("] armed:") != std::string::npos;
    EXPECT_EQ(err, c.expected) << "one line at most";
    EXPECT_EQ(velmora::ws_sidecar_armed(), armed);
    EXPECT_EQ(velmora::g_runtime_fn_entry_hook == velmora::ws_sidecar_on_fn_entry, armed);
    EXPECT_EQ(gba::g_widescreen.tile_provider == velmora::ws_sidecar_tile_hook, armed);
  }
}

// Zero and the empty string both leave a default in place, here 14 and 9, so a centre of 0 cannot
// be requested this way. C2X is read as hexadecimal, 0x10 giving 16, and C2Y is left unset to show
// its own default of 14.
TEST_F(Sidecar, SettingsKeepTheirDefaultsUnlessANumberOtherThanZero) {
  env_.set("VELMORA_WS_SC_CENTERX", "0");
  env_.set("VELMORA_WS_SC_CENTERY", "");
  env_.set("VELMORA_WS_SC_C2X", "0x10");
  arm();
  const velmora::WsSidecarSettings& st = ws_sidecar_state().settings;
  EXPECT_EQ(st.center_x, 14);
  EXPECT_EQ(st.center_y, 9);
  EXPECT_EQ(st.c2x, 16);
  EXPECT_EQ(st.c2y, 14);
  EXPECT_EQ(st.roam_loop, kRoam) << "bit 0 cleared";
  EXPECT_TRUE(ws_sidecar_state().active);
}

TEST_F(Sidecar, RefreshDrawsTheBlocksJustOutsideTheView) {
  arm();
  set_camera(engine_, 20, 15);
  velmora::ws_sidecar_refresh();
  const velmora::WsSidecar& s = ws_sidecar_state();
  // The view's top left world tile is twice the camera metatile minus the centre setting: 2 x 20 -
  // 14 = 26 and 2 x 15 - 9 = 21.
  EXPECT_EQ(s.x0, 26);
  EXPECT_EQ(s.y0, 21);
  EXPECT_TRUE(s.state_valid);
  std::set<std::pair<int32_t, int32_t>> expected;
  // The view is 30 tiles wide from column 26, which is metatiles 13 to 27, so the margins are the
  // four metatiles before it and the five after it. Rows 21 to 40 touch metatiles 10 to 20, and
  // one more is drawn above and below. That makes 13 rows x 9 columns = 117 calls.
  for (int32_t my = 9; my <= 21; ++my)
    for (int32_t mx : {9, 10, 11, 12, 28, 29, 30, 31, 32}) expected.insert({mx, my});
  EXPECT_EQ(engine_.calls, expected);
  EXPECT_EQ(s.active_calls, 117u);
  EXPECT_EQ(engine_.divert_seen, 1u) << "the clock is diverted during the sidecar's own calls";
  EXPECT_EQ(s.draws, 0u) << "its own calls are not observed draws";
  // Each block lands in the cache by world tile, tagged with it, for all three layers.
  for (int32_t wy : {18, 19, 42, 43})
    for (int32_t wx : {18, 25, 56, 65}) {
      SCOPED_TRACE(std::to_string(wx) + "," + std::to_string(wy));
      ASSERT_TRUE(s.cache_valid[wy & 31][wx & 63]);
      // The slot alone does not identify a tile, since the cache wraps at 64 columns and 32 rows:
      // world column 65 sits in slot 1, just as column 1 would. The tag records which world tile
      // the slot really holds.
      EXPECT_EQ(s.cache_tag[wy & 31][wx & 63], velmora::ws_cache_tag(wy, wx));
      for (int k = 0; k < 3; ++k) EXPECT_EQ(s.cache[k][wy & 31][wx & 63], engine_entry(k, wx, wy));
    }
  EXPECT_FALSE(s.cache_valid[20 & 31][30 & 63]) << "the visible metatiles are not drawn";

  engine_.calls.clear();
  velmora::ws_sidecar_refresh();
  EXPECT_TRUE(engine_.calls.empty()) << "every tag matches: no native call";
  EXPECT_EQ(s.active_calls, 117u);
}

// The guest sees nothing of the sidecar's calls, however they end.
TEST_F(Sidecar, RefreshPutsEverythingBackOnEveryWayOut) {
  arm();
  for (Ending ending : {Ending::kReturn, Ending::kYield, Ending::kThrow}) {
    SCOPED_TRACE(int(ending));
    engine_.ending = ending;
    engine_.calls.clear();
    // Empties the cache so that each ending starts with the same 117 blocks to draw. Without it
    // the tags left by the kReturn pass would match, and the later endings would never be reached.
    velmora::ws_sidecar_reset();
    arm();
    // A varying pattern over 3 x 0x800 bytes makes a restore that merely clears the area, or
    // leaves drawn tiles behind, show up in the comparison below.
    for (uint32_t i = 0; i < 3 * 0x800; ++i) bus().vram[0xC000 + i] = uint8_t(i * 7 + 1);
    velmora::g_cpu.R[0] = 0x1234;
    velmora::g_cpu.R[14] = 0x08000123;
    velmora::g_cpu.R[15] = 0x08000200;
    velmora::g_cpu.cpsr = 0x1F;
    const velmora::GuestCpuState cpu = velmora::g_cpu;
    std::vector<uint8_t> vram(bus().vram, bus().vram + sizeof bus().vram);
    std::vector<uint8_t> iwram(bus().iwram, bus().iwram + sizeof bus().iwram);
    // A value other than zero, so that setting the counter back to 0 instead of to its earlier
    // value would be noticed.
    velmora::g_runtime_diverted_cycles = 55;
    // Gives the call stack an entry that belongs to the guest, so the depth check covers entries
    // that must survive as well as those the sidecar adds. The matching cancel at the end of the
    // loop keeps the entry from piling up in the next pass.
    velmora::runtime_call_push_return(0x08000777);
    const uint32_t depth = velmora::g_runtime_call_depth;

    velmora::ws_sidecar_refresh();

    EXPECT_EQ(std::memcmp(&velmora::g_cpu, &cpu, sizeof cpu), 0);
    EXPECT_EQ(std::vector<uint8_t>(bus().vram, bus().vram + sizeof bus().vram), vram);
    EXPECT_EQ(std::vector<uint8_t>(bus().iwram, bus().iwram + sizeof bus().iwram), iwram);
    EXPECT_EQ(get32(bus(), kTable + 4), kBuffers[1]);
    EXPECT_EQ(velmora::g_runtime_divert_cycles, 0u);
    EXPECT_EQ(velmora::g_runtime_diverted_cycles, 55u);
    EXPECT_EQ(velmora::g_runtime_call_depth, depth);
    EXPECT_FALSE(ws_sidecar_state().calling);
    // A routine that stopped part-way left no whole block: nothing is cached, no more calls.
    EXPECT_EQ(engine_.calls.size(), ending == Ending::kReturn ? 117u : 1u);
    int filled = 0;
    for (const auto& row : ws_sidecar_state().cache_valid)
      for (bool v : row) filled += v;
    // A block is 2 x 2 tiles, and 117 blocks cover 18 columns by 26 rows without sharing a slot,
    // so 468 slots are filled. A yield or a throw ends the refresh after its first call with none.
    EXPECT_EQ(filled, ending == Ending::kReturn ? 117 * 4 : 0);
    velmora::runtime_call_cancel_return(0x08000777);
  }
}

TEST_F(Sidecar, OutsideRoamingModeThePillarboxIsOnAndNothingIsDrawn) {
  arm();
  velmora::ws_sidecar_refresh();
  ASSERT_TRUE(ws_sidecar_state().state_valid);
  engine_.calls.clear();
  put32(bus(), kStateRec + 4, 0x08000700 | 1);  // another frame callback
  // The camera has to move here: at the old position the tags would already match, and an empty
  // call list would prove nothing about the mode check.
  set_camera(engine_, 40, 40);
  velmora::ws_sidecar_refresh();
  EXPECT_EQ(gba::g_widescreen.pillarbox, 1);
  EXPECT_TRUE(engine_.calls.empty());
  EXPECT_TRUE(ws_sidecar_state().state_valid) << "keeps its last value";
  // Written without bit 0, although the setting was given with it, and still recognised as the
  // roaming callback.
  put32(bus(), kStateRec + 4, kRoam);
  velmora::ws_sidecar_refresh();
  EXPECT_EQ(gba::g_widescreen.pillarbox, 0);
  // A zero map pointer switches the update off for the frame.
  put32(bus(), kMapHeader, 0);
  velmora::ws_sidecar_refresh();
  EXPECT_FALSE(ws_sidecar_state().state_valid);
}

// Camera (15, 15): X0 = 16, Y0 = 21; the cache holds world columns 8-15 and 46-55 of rows
// 18-43. BG1 scrolled to match: HOFS 32, VOFS 56.
TEST_F(Sidecar, ProviderMapsMarginPixelsToWorldTiles) {
  arm();
  velmora::ws_sidecar_refresh();
  set_scroll(bus(), 1, 32, 56);
  set_scroll(bus(), 2, 248, 56);  // map column 31: brought within 16 of X0 (43 - 32 = 11)
  struct Case {
    int layer, x, y;
    int result;
    int32_t wx, wy;
  };
  // These rows rest on a map-to-world offset of 12 columns and 14 rows: HOFS 32 is map column 4,
  // giving X0 = 16, and VOFS 56 is map row 7, giving Y0 = 21. Pixel 240 is then floor(272 / 8) +
  // 12 = 46, and pixel 448 is 60 + 12 = 72, whose slot is 72 - 64 = 8.
  const Case cases[] = {
      {1, -1, 0, 1, 15, 21},     // left of the view: the column before X0
      {1, -64, 0, 1, 8, 21},
      {1, -65, 0, 0, 0, 0},      // floor((-65 + 32) / 8) = -5: column 7, not cached (truncation would give 8)
      {1, 240, 0, 1, 46, 21},    // right margin
      {1, 240, -1, 1, 46, 20},   // a row above the view
      {1, 448, 0, 0, 0, 0},      // column 72 shares the slot of column 8: another world tile
      {0, -1, 0, 0, 0, 0},       // layer 0 is never answered
      {2, -1, 0, 1, 10, 21},     // BG2: floor(247 / 8) - 31 + 11
      {3, -1, 0, 0, 0, 0},       // BG3 unscrolled: column 11 is cached, row 14 is not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.layer) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
    uint16_t entry = 0xDEAD;
    const int result = velmora::ws_sidecar_tile_hook(c.layer, c.x, c.y, &entry);
    EXPECT_EQ(result, c.result);
    if (c.result == 1) {
      // Background layers 1 to 3 map to cache layers 0 to 2, hence the minus one.
      EXPECT_EQ(entry, engine_entry(c.layer - 1, c.wx, c.wy));
    }
  }
  EXPECT_EQ(ws_sidecar_state().provider_calls, std::size(cases));
  EXPECT_EQ(ws_sidecar_state().provider_hits, 5u);
}

TEST_F(Sidecar, ObservedDrawsOwnFourSlotsAndFeedThePassiveCapture) {
  arm(false);
  env_.set("VELMORA_WS_SC_LOGDM", "1");
  // Settings are read while arming and an armed sidecar ignores further calls, so the log switch
  // takes effect only after a reset and a new arm.
  velmora::ws_sidecar_reset();
  arm(false);
  ::testing::internal::CaptureStderr();
  observed_draw(1023, 7, -2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[ws-dm] off=1023 col=31 row=31 mtx=7 mty=-2 wtileTL=(14,-4)\n");
  const velmora::WsSidecar& s = ws_sidecar_state();
  const struct {
    uint32_t slot;
    int16_t x, y;
  } owned[] = {{1023, 14, -4}, {0, 15, -4}, {31, 14, -3}, {32, 15, -3}};
  // The four slots are the drawn one plus 0, 1, 32 and 33, modulo 1024: from 1023 that is 1023, 0,
  // 31 and 32. The right neighbour therefore runs on to slot 0 and does not wrap within row 31.
  // World tiles are twice the metatile, so (7, -2) starts at (14, -4).
  for (const auto& o : owned) {
    SCOPED_TRACE(o.slot);
    EXPECT_TRUE(s.owner[o.slot].valid);
    EXPECT_EQ(s.owner[o.slot].x, o.x);
    EXPECT_EQ(s.owner[o.slot].y, o.y);
  }
  EXPECT_EQ(s.draws, 1u);

  // The engine's own buffers hold the block at the slots it drew: copied by world tile.
  for (int k = 0; k < 3; ++k) put16(bus(), kBuffers[k] + 2 * 32, uint16_t(0x100 + k));
  // The entries were written at byte offset 2 x 32, which is slot 32, owned by world tile (15,
  // -3). The capture has to turn that owner into cache row -3 & 31 = 29 and column 15.
  velmora::ws_sidecar_capture_tilemaps();
  EXPECT_EQ(s.syncs, 1u);
  EXPECT_TRUE(s.cache_valid[-3 & 31][15 & 63]);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(s.cache[k][-3 & 31][15 & 63], 0x100 + k);
  EXPECT_EQ(s.cache_tag[-3 & 31][15 & 63], velmora::kWsEmptyTag) << "a capture writes no tag";
}

TEST_F(Sidecar, ProbeHookIsReplacedWithAWarning) {
  env_.set("VELMORA_WS_PROBE_PAINTBLOCK", hex(kPaint));
  ::testing::internal::CaptureStderr();
  // The probe must be armed first, so that the sidecar finds a hook already in place when it
  // installs its own.
  velmora::ws_probe_arm_from_env();
  ::testing::internal::GetCapturedStderr();
  arm();
  // Searching backwards from position 0 can match only at the start, so this checks the warning
  // and its order before the armed line without fixing the addresses that follow.
  EXPECT_EQ(armed_line_.rfind("[ws-sidecar] WARNING: fn-entry hook already installed by another probe; sidecar "
                              "overriding\n[ws-sidecar] armed: ",
                              0),
            0u)
      << armed_line_;
  observed_draw(5, 1, 1);
  EXPECT_EQ(velmora::ws_probe_state().draws, 0u) << "the probe's grid stops changing";
  EXPECT_EQ(ws_sidecar_state().draws, 1u);
}

class SidecarReport : public Sidecar {
 protected:
  // Writes the report, then returns it split into lines, keeping standard error in err_ for the
  // caller. The same path is used each time, so a second report in a test replaces the first.
  std::vector<std::string> report(int extra, bool* ok = nullptr) {
    const std::string path = dir_.file("sc.txt");
    ::testing::internal::CaptureStderr();
    const bool written = velmora::ws_sidecar_dump_report(path, extra);
    err_ = ::testing::internal::GetCapturedStderr();
    if (ok) *ok = written;
    const auto bytes = test_support::read_binary(path);
    return common::split_lines(std::string(bytes.begin(), bytes.end()));
  }
  static bool has(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  test_support::ScratchDir dir_{"ws_sidecar"};
  std::string err_;
};

TEST_F(SidecarReport, WithoutAnOwnedSlotOnlyTheRegisters) {
  bool ok = false;
  EXPECT_FALSE(velmora::ws_sidecar_dump_report(dir_.file("none.txt"), 0)) << "unarmed";
  EXPECT_FALSE(std::filesystem::exists(dir_.file("none.txt")));
  arm(false);
  const auto lines = report(40, &ok);
  EXPECT_TRUE(ok);
  // Three header lines, DISPCNT, one line for each of the four backgrounds and the closing notice.
  // The report succeeds in this short form but does not print the "wrote" line that the full one
  // does.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "# widescreen sidecar verify report");
  EXPECT_EQ(lines[1], "draws=0 syncs=0 active_calls=0 cache_filled=0/2048 extra_px=40");
  EXPECT_EQ(lines[2], "provider_calls=0 provider_hits=0 pillarbox=0");
  EXPECT_EQ(lines[3], "DISPCNT=0x0000 mode=0");
  EXPECT_EQ(lines[4], "BG0CNT=0x0000 prio=0 charBase=0(0x00000) scrBase=0(0x00000) size=0(256x256)");
  EXPECT_EQ(lines[8], "central slot not owned yet (no field draw seen)");
  EXPECT_EQ(err_, "");
}

// The claim of an alias-free span is made only when every tile of the span sits in the
// cache under its own world tile's tag.
TEST_F(SidecarReport, NoAliasClaimOnlyWhenTheTagsShowIt) {
  arm();
  // Refreshes at x = 31, 27, 23 and 19 leave world columns 16-47 of rows 18-43 cached, the
  // last of them on top; columns 70-79 sit in the slots of 6-15.
  for (int16_t x : {31, 27, 23, 19}) {
    // The cameras must go from right to left. At x = 31 the right margin is columns 78-87, which
    // puts 80-87 in slots 16-23; the last refresh, at x = 19, draws columns 16-23 over them. In
    // the opposite order those slots would end up with the wrong world tiles.
    set_camera(engine_, x, 15);
    velmora::ws_sidecar_refresh();
  }
  observed_draw(0, 8, 10);  // map slot 0 owns world tile (16, 20): BG1 unscrolled finds it
  auto lines = report(0);
  EXPECT_TRUE(has(lines, "BG1 hofs=0 vofs=0  world_origin(scan)=(16,20)"));
  EXPECT_TRUE(has(lines, "SUMMARY: span=30  resolved_from_cache=30  world_tiles_consecutive(no-alias)=YES"));
  EXPECT_TRUE(has(lines, "  resolved==span AND consecutive == sidecar supplies the TRUE extended world"));
  EXPECT_TRUE(has(lines, "   0  (16,30)  YES  0x0F10"));
  EXPECT_EQ(err_.rfind("[ws-sidecar] wrote ", 0), 0u) << err_;

  // Five tiles more on each side: 11-15 hold 75-79 (an alias), 48-50 nothing.
  lines = report(40);
  // With 40 extra pixels the span runs from column 11 to 50. Columns 16-47 carry their own tags,
  // which is 32; 11-15 are filled but tagged 75-79, making 37 resolved. The entry 0x0F4B shows the
  // alias, as its low byte is 75 where column 11 was asked for.
  EXPECT_TRUE(has(lines, "SUMMARY: span=40  resolved_from_cache=37  world_tiles_consecutive(no-alias)=NO  "
                         "(tag_verified=32/40)"));
  EXPECT_FALSE(has(lines, "TRUE extended world"));
  EXPECT_TRUE(has(lines, "  -5  (11,30)  YES  0x0F4B  <margin>"));
}

TEST_F(SidecarReport, PassiveCapturesAreNotVerified) {
  arm(false);
  observed_draw(0, 8, 10);
  // Fifteen blocks side by side at metatile row 15 cover world columns 16-45 of row 30, the row
  // the report samples, ten below the origin row 20. All 30 tiles are thus found, yet a capture
  // writes no tags, so the verdict is UNVERIFIED and neither YES nor NO.
  for (uint32_t slot = 0; slot < 30; slot += 2) observed_draw(slot + 10 * 32, 8 + slot / 2, 15);
  velmora::ws_sidecar_capture_tilemaps();
  const auto lines = report(0);
  EXPECT_TRUE(has(lines, "world_tiles_consecutive(no-alias)=UNVERIFIED  (tag_verified=0/30)"));
  EXPECT_FALSE(has(lines, "TRUE extended world"));
}

}  // namespace
