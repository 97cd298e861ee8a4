// The tilemap-provenance probe: arming, the owner grid its hook keeps, and the report with
// its alias map and the conclusion it draws only when its counts show it.
#include "diagnostics/widescreen_probe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/text.h"
#include "test_support.h"
#include "widescreen_fixture.h"

namespace {

using namespace ws_test;

// The probe's state, the function-entry hook and the attached bus are global, so the fixture
// resets them around each test. A typical test arms the probe, sends draws through the hook with
// observed_draw, then reads the report back as lines.
class Probe : public ::testing::Test {
 protected:
  void SetUp() override {
    velmora::ws_probe_reset();
    velmora::runtime_attach_bus(bus_.get());
  }
  // The bus is detached here because bus_ is freed once the fixture is destroyed, and the runtime
  // would otherwise keep a dangling pointer.
  void TearDown() override {
    velmora::ws_probe_reset();
    velmora::runtime_attach_bus(nullptr);
  }
  void arm() {
    // The address carries the Thumb bit. The armed line shows it cleared, and draws are recognised
    // even though observed_draw also passes the odd address.
    env_.set("VELMORA_WS_PROBE_PAINTBLOCK", "0x08000401");
    ::testing::internal::CaptureStderr();
    velmora::ws_probe_arm_from_env();
    armed_line_ = ::testing::internal::GetCapturedStderr();
  }
  // Returns the file as lines and leaves the console message in err_. A later call reuses the same
  // path and replaces err_.
  std::vector<std::string> report(int extra) {
    const std::string path = dir_.file("probe.txt");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(velmora::ws_probe_dump_report(path, extra));
    err_ = ::testing::internal::GetCapturedStderr();
    const auto bytes = test_support::read_binary(path);
    return common::split_lines(std::string(bytes.begin(), bytes.end()));
  }
  // The engine's visible rows: metatiles 100.. across map row 0, one per two map columns.
  void draw_central_row() {
    // These 15 draws give map columns 0 to 29 an owner, since one draw covers two columns and two
    // rows. Columns 30 and 31 stay unowned, which the tests below count as untracked.
    for (uint32_t c = 0; c < 30; c += 2) observed_draw(c, int32_t(100 + c / 2), 0);
  }
  // The alias-map rows of a report ("   o  col ...").
  static std::vector<std::string> span_rows(const std::vector<std::string>& lines) {
    std::vector<std::string> rows;
    bool in = false;
    for (const auto& l : lines) {
      // Rows are collected from the line after the table header up to the first blank line.
      if (l.rfind("# o  tmap_col", 0) == 0) in = true;
      else if (in && l.empty()) break;
      else if (in) rows.push_back(l);
    }
    return rows;
  }
  test_support::ScopedUnset clean_{"VELMORA_WS_PROBE_PAINTBLOCK", "VELMORA_WS_PROBE_ROAMLOOP",
                                   "VELMORA_WS_PROBE_STATEREC", "VELMORA_WS_PROBE_PANVIEW"};
  test_support::ScopedEnvs env_;
  std::unique_ptr<gba::GbaBus> bus_ = std::make_unique<gba::GbaBus>();
  test_support::ScratchDir dir_{"ws_probe"};
  std::string armed_line_, err_;
};

TEST_F(Probe, UnarmedWithoutARoutinePrintsAndWritesNothing) {
  // An empty value and zero in either notation all mean that no routine was given.
  for (const char* value : {"", "0", "0x0"}) {
    SCOPED_TRACE(value);
    env_.set("VELMORA_WS_PROBE_PAINTBLOCK", value);
    ::testing::internal::CaptureStderr();
    velmora::ws_probe_arm_from_env();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(velmora::ws_probe_armed());
    EXPECT_FALSE(velmora::ws_probe_dump_report(dir_.file("p.txt"), 0));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("p.txt")));
  }
}

TEST_F(Probe, ArmsAndKeepsTheOwnerGrid) {
  env_.set("VELMORA_WS_PROBE_ROAMLOOP", "0x08000601");
  arm();
  env_.unset("VELMORA_WS_PROBE_ROAMLOOP");
  EXPECT_EQ(armed_line_,
            "[ws-probe] armed: PaintBlockAt=0x08000400 panview=0x00000000 staterec=0x00000000 roamloop=0x08000600\n");
  EXPECT_EQ(velmora::g_runtime_fn_entry_hook, velmora::ws_probe_on_fn_entry);
  // The 2x2 block starting at slot 1023 covers 1023, 1024, 1055 and 1056, which wrap to 1023, 0,
  // 31 and 32. Of 0x12345 the low 16 bits, 0x2345, remain, while -7 keeps its sign.
  observed_draw(1023, 0x12345, -7);  // the sums wrap at 1,024; coordinates keep 16 bits
  const velmora::WsProbe& p = velmora::ws_probe_state();
  for (uint32_t slot : {1023u, 0u, 31u, 32u}) {
    SCOPED_TRACE(slot);
    EXPECT_TRUE(p.owner[slot].valid);
    EXPECT_EQ(p.owner[slot].x, 0x2345);
    EXPECT_EQ(p.owner[slot].y, -7);
  }
  // Slot 1 would be filled if the second row were placed wrongly after the wrap.
  EXPECT_FALSE(p.owner[1].valid);
  velmora::g_runtime_fn_entry_hook(0x08000500);  // another function: not a draw
  EXPECT_EQ(p.draws, 1u);
}

TEST_F(Probe, SpanRowsFollowTheExtraPixels) {
  arm();
  draw_central_row();
  struct Case {
    int extra;
    size_t rows;
    const char* first;
    const char* summary;
  };
  // Extra pixels are added on both sides: 40 gives five more tiles left and right. Offset -5 wraps
  // to map column 27, owned by metatile 113, but that position needs 100 + floor(-5 / 2) = 97,
  // hence wrong. Columns 27 to 29 come up again in the centre and 0 to 2 in the right margin,
  // giving 6 aliases. Columns 30 and 31 appear twice without an owner, giving 4 untracked.
  const Case cases[] = {
      {0, 30, "   0        0   (100,0)  100  green(ok)", "SUMMARY: span=30 tiles  green=30  alias=0  wrong=0  untracked=0"},
      {40, 40, "  -5       27   (113,0)  97  RED(wrong-owner)  <margin>",
       "SUMMARY: span=40 tiles  green=27  alias=6  wrong=3  untracked=4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    const auto lines = report(c.extra);
    const auto rows = span_rows(lines);
    ASSERT_EQ(rows.size(), c.rows);
    EXPECT_EQ(rows.front(), c.first);
    size_t margins = 0;
    for (const auto& r : rows) margins += r.find("<margin>") != std::string::npos;
    EXPECT_EQ(margins, c.rows - 30);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.summary), lines.end());
    EXPECT_EQ(err_, "[ws-probe] wrote " + dir_.file("probe.txt") + " (draws=15 alias=" +
                        std::to_string(c.extra ? 6 : 0) + ")\n");
  }
}

TEST_F(Probe, ColumnsPastThe32ndAreAtBestAliases) {
  arm();
  // Unlike draw_central_row, this fills all 32 columns, so no row is untracked.
  for (uint32_t c = 0; c < 32; c += 2) observed_draw(c, int32_t(100 + c / 2), 0);
  const auto rows = span_rows(report(24));  // 36 columns
  ASSERT_EQ(rows.size(), 36u);
  // Row i shows the same map column as row i - 32. Row 32 is offset 29, a central tile with the
  // right owner, yet it is an alias because column 29 was already listed at offset -3.
  for (size_t i = 32; i < rows.size(); ++i) EXPECT_NE(rows[i].find("YELLOW(alias)"), std::string::npos) << rows[i];
}

// The four-line conclusion stands only on counts that show it: every central tile correct
// and every margin tile a seam.
TEST_F(Probe, ConclusionOnlyWhenTheCountsShowIt) {
  arm();
  draw_central_row();
  auto lines = report(16);  // margins: map columns 30, 31 untracked, then listed again
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "  central(30 tiles): correct=30 incorrect=0   margins(4 tiles): seam(alias|wrong|untracked)=4"),
            lines.end());
  // 272 is the 240-pixel view plus 16 pixels on both sides.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "  ring cannot supply a 272-px span. Step C extended-tilemap injection is"),
            lines.end());

  lines = report(40);  // the left margin lists map columns 27-29 first: the centre aliases them
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "  central(30 tiles): correct=27 incorrect=3   margins(10 tiles): seam(alias|wrong|untracked)=10"),
            lines.end());
  // With three central tiles counted as incorrect, the conclusion must be absent, and the last
  // line has to say so.
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "  central correct + margin seam confirms: the central 240px view is"),
            lines.end());
  EXPECT_NE(lines.back().find("no conclusion"), std::string::npos) << lines.back();
}

TEST_F(Probe, ReportsTheEngineRecordsFromWorkRam) {
  env_.set("VELMORA_WS_PROBE_STATEREC", "0x03000220");
  env_.set("VELMORA_WS_PROBE_ROAMLOOP", "0x08000600");
  // The report prints twelve halfwords, but from 0x03007FF0 only eight fit before IWRAM ends at
  // 0x03008000. The other four read as 0.
  env_.set("VELMORA_WS_PROBE_PANVIEW", "0x03007FF0");  // its last words lie past IWRAM: 0
  arm();
  // The addresses are taken when the probe is armed, so the report below still uses them after the
  // variables are gone.
  for (const char* v : {"VELMORA_WS_PROBE_STATEREC", "VELMORA_WS_PROBE_ROAMLOOP", "VELMORA_WS_PROBE_PANVIEW"})
    env_.unset(v);
  // The stored callback has the Thumb bit and the configured address does not. The report prints
  // the stored value as it is and still says roaming=YES, so the comparison ignores that bit.
  put32(*bus_, 0x03000224, 0x08000601);
  for (uint32_t w = 0; w < 8; ++w) put16(*bus_, 0x03007FF0 + 2 * w, uint16_t(0x1000 + w));
  // HOFS 0x108 is 264 pixels, or tile 33, which wraps to column 1 of the 32-tile map. VOFS 0x20 is
  // 32 pixels, tile row 4.
  set_scroll(*bus_, 1, 0x108, 0x20);
  const auto lines = report(0);
  // Guards the fixed indices below, the highest of which is 8.
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(lines[0], "# widescreen tilemap-provenance report");
  EXPECT_EQ(lines[1], "PaintBlockAt=0x08000400  draws_recorded=0  extra_px=0");
  EXPECT_EQ(lines[3], "BG0 HOFS=0 VOFS=0 (tilecol=0 tilerow=0)");
  EXPECT_EQ(lines[4], "BG1 HOFS=264 VOFS=32 (tilecol=1 tilerow=4)");
  EXPECT_EQ(lines[7], "gStateRec.stepHook=0x08000601  roaming=YES");
  EXPECT_EQ(lines[8], "gPanView @0x03007FF0: 1000 1001 1002 1003 1004 1005 1006 1007 0000 0000 0000 0000");
}

}  // namespace
