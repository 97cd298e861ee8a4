// The session's view: resize-driven layouts applied to the picture unit, the window and the
// frame buffer; the game's margins hook heard once; the view hook called with the view at
// start-up, at every frame end and after each change (in-process runs of a guest program).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gba/bus.h"
#include "gba/ppu.h"
#include "runtime/scheduler.h"
#include "session/config/game_config.h"
#include "session/run_game.h"
#include "session/session_view.h"
#include "session_process.h"
#include "session_test_util.h"
#include "test_support.h"

using namespace velmora;

namespace {

struct Console;

// A window that reports a chosen drawable size and records what the session asks of it.
struct FakeWindow {
  int32_t drawable_w = 0, drawable_h = 0;
  // Makes resize_frame return false before it records anything, so resizes holds accepted sizes
  // only.
  bool refuse_resize = false;
  std::vector<std::pair<int32_t, int32_t>> resizes;
  // Starts at 9, which no layout here produces, so a margin set to 0 can be told from one never
  // set.
  uint32_t margins[4] = {9, 9, 9, 9};
  // -1 until the session reports an anchor, then 1 for on and 0 for off.
  int anchor = -1;

  SessionWindowSeams seams;

  // The console's view contexts use these seams from now on.
  void install(Console& con);
};

// The hooks and contexts hold this object's address, so it must stay in place and outlive each
// context made from it.
struct Console {
  std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
  std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
  GameConfig cfg;
  RunOptions options;
  ViewGeometry view;
  // Sized for the native picture at three bytes per pixel, 115200 bytes, so a change of layout
  // shows up as a change of size.
  std::vector<uint8_t> frame_buffer = std::vector<uint8_t>(240 * 160 * 3);
  std::vector<ViewDescriptor> published;
  std::vector<std::pair<int, int>> margin_reports;
  const SessionWindowSeams* window_seams = nullptr;

  // Every context shares the same picture unit, buffer and options; only flags such as window and
  // resize_enabled belong to one copy. The two recording hooks are set again on each call, while a
  // view_policy_hook set by a test is left alone.
  SessionViewContext context() {
    options.resize_view_capable = true;
    options.resize_view_max_width = 400;
    options.resize_view_max_height = 400;
    options.view_hook = [this](const ViewDescriptor& d) { published.push_back(d); };
    options.view_margins_hook = [this](int l, int r) { margin_reports.emplace_back(l, r); };
    SessionViewContext ctx;
    ctx.options = &options;
    // Copied at this point, so install() has to run before context() or the session gets no window
    // seams.
    ctx.window_seams = window_seams;
    ctx.cfg = &cfg;
    ctx.ppu = ppu.get();
    ctx.bus = bus.get();
    ctx.view = &view;
    ctx.frame_buffer = &frame_buffer;
    ctx.window = true;
    ctx.resize_enabled = true;
    ctx.quiet = true;
    return ctx;
  }
};

// The lambdas capture this window and the console keeps a pointer to its seams, so the window must
// outlive any call made through them. Sizes are read at call time, which lets a test change
// drawable_w between calls.
void FakeWindow::install(Console& con) {
  seams.drawable_size = [this](int32_t* w, int32_t* h) {
    *w = drawable_w;
    *h = drawable_h;
    // A width of 0, the default, reports that no size is known.
    return drawable_w > 0;
  };
  seams.resize_frame = [this](int32_t w, int32_t h) {
    if (refuse_resize) return false;
    resizes.emplace_back(w, h);
    return true;
  };
  seams.set_view_margins = [this](uint32_t l, uint32_t r, uint32_t t, uint32_t b) {
    margins[0] = l;
    margins[1] = r;
    margins[2] = t;
    margins[3] = b;
  };
  seams.set_portrait_top_anchor = [this](bool on) { anchor = on ? 1 : 0; };
  seams.px_per_mm = [] { return 4.0f; };
  con.window_seams = &seams;
}

TEST(ResizeDrivenView, DrawableSizeSetsMarginsOnPictureUnitWindowAndFrameBuffer) {
  struct Case {
    int32_t w, h;
    uint32_t width, height, left, right, top, bottom;
  } const cases[] = {
      {1920, 1080, 284, 160, 22, 22, 0, 0},   // wider than 3:2: wider view
      {1080, 1920, 240, 400, 0, 0, 120, 120},  // taller: higher view, kept at the maximum height
      {480, 320, 240, 160, 0, 0, 0, 0},        // 3:2 keeps the native view: nothing changes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    // A fresh console per case, so each starts from the native 240x160 and changed can be judged
    // against that size.
    Console con;
    FakeWindow window;
    window.drawable_w = c.w;
    window.drawable_h = c.h;
    window.install(con);
    SessionViewContext ctx = con.context();
    const bool changed = session_resize_view(ctx);
    // Worked sizes: 1920x1080 at 160 lines gives 160 * 1920 / 1080 = 284.4, so 284 columns and
    // (284 - 240) / 2 = 22 each side. 1080x1920 at 240 columns would need 426 lines; the limit of
    // 400 leaves (400 - 160) / 2 = 120 above and below.
    EXPECT_EQ(changed, c.width != 240 || c.height != 160);
    EXPECT_EQ(gba::ppu_frame_width(*con.ppu), c.width);
    EXPECT_EQ(gba::ppu_frame_height(*con.ppu), c.height);
    EXPECT_EQ(con.ppu->margin_left, c.left);
    EXPECT_EQ(con.ppu->margin_right, c.right);
    EXPECT_EQ(con.ppu->margin_top, c.top);
    EXPECT_EQ(con.ppu->margin_bottom, c.bottom);
    EXPECT_EQ(con.frame_buffer.size(), size_t(c.width) * c.height * 3);
    if (changed) {
      ASSERT_EQ(window.resizes.size(), 1u);
      EXPECT_EQ(window.resizes[0], std::make_pair(int32_t(c.width), int32_t(c.height)));
      EXPECT_EQ(window.margins[0], c.left);
      EXPECT_EQ(window.margins[1], c.right);
      EXPECT_EQ(window.margins[2], c.top);
      EXPECT_EQ(window.margins[3], c.bottom);
      EXPECT_EQ(con.cfg.view_width, int32_t(c.width));
      EXPECT_EQ(con.view.width, c.width);
      EXPECT_EQ(con.view.bottom, c.bottom);
      ASSERT_EQ(con.published.size(), 1u);
      EXPECT_EQ(con.published[0].width, c.width);
      EXPECT_EQ(con.published[0].height, c.height);
    } else {
      EXPECT_TRUE(window.resizes.empty());
      EXPECT_TRUE(con.published.empty());
    }
  }
}

// The three attempts share one console, so the closing checks on size and hooks cover all of them:
// none may leave a trace.
TEST(ResizeDrivenView, ChangesOnlyWithAWindowThatAcceptsTheSize) {
  Console con;
  FakeWindow window;
  window.drawable_w = 1920;
  window.drawable_h = 1080;
  window.install(con);

  SessionViewContext no_window = con.context();
  no_window.window = false;
  EXPECT_FALSE(session_resize_view(no_window));

  SessionViewContext off = con.context();
  off.resize_enabled = false;
  EXPECT_FALSE(session_resize_view(off));
  EXPECT_EQ(window.anchor, 0) << "the view policy reaches the window even with the resize-driven view off";

  // A refused size must leave the picture unit and frame buffer at the old layout, or frames would
  // no longer match the window.
  window.refuse_resize = true;
  SessionViewContext refused = con.context();
  EXPECT_FALSE(session_resize_view(refused));
  EXPECT_EQ(gba::ppu_frame_width(*con.ppu), 240u);
  EXPECT_EQ(con.frame_buffer.size(), size_t(240 * 160 * 3));
  EXPECT_TRUE(con.published.empty());
  EXPECT_TRUE(con.margin_reports.empty());
}

TEST(ResizeDrivenView, PolicyKeepsFaithfulViewAndAnchorsTop) {
  Console con;
  FakeWindow window;
  window.drawable_w = 1920;
  window.drawable_h = 1080;
  window.install(con);
  SessionViewContext ctx = con.context();
  // Widens the view first, so the policy below has something to undo.
  ASSERT_TRUE(session_resize_view(ctx));
  ASSERT_EQ(gba::ppu_frame_width(*con.ppu), 284u);

  // The context points at con.options, so the existing ctx picks up this hook without being
  // rebuilt.
  con.options.view_policy_hook = [](ViewPolicy& p) {
    p.keep_faithful_view = 1;
    p.anchor_top = 1;
  };
  // Going back to the native view counts as a change too, although the drawable size is the same
  // as before.
  EXPECT_TRUE(session_resize_view(ctx));
  EXPECT_EQ(window.anchor, 1);
  EXPECT_EQ(gba::ppu_frame_width(*con.ppu), 240u);
  EXPECT_EQ(con.ppu->margin_left + con.ppu->margin_right, 0u);
  EXPECT_EQ(con.frame_buffer.size(), size_t(240 * 160 * 3));
  EXPECT_EQ(window.resizes.back(), std::make_pair(240, 160));
}

TEST(ResizeDrivenView, MarginsHookHearsOnceAndViewHookEveryChange) {
  Console con;
  FakeWindow window;
  window.install(con);
  SessionViewContext ctx = con.context();
  // Marker values, to show that the descriptor carries this console's frame number and registers.
  con.ppu->frame_count = 77;
  con.bus->io.regs[0] = 0x45;

  // Each size gives a different layout from the one before it: 284, 320, 356, then 284 columns. A
  // repeated neighbour would return false.
  const int32_t sizes[][2] = {{1920, 1080}, {1600, 800}, {2400, 1080}, {1920, 1080}};
  for (const auto& s : sizes) {
    window.drawable_w = s[0];
    window.drawable_h = s[1];
    EXPECT_TRUE(session_resize_view(ctx)) << s[0] << "x" << s[1];
  }
  ASSERT_EQ(con.margin_reports.size(), 1u);
  // The one report is from the first change; the later margins of 40 and 58 reach the view hook
  // only.
  EXPECT_EQ(con.margin_reports[0], std::make_pair(22, 22));
  ASSERT_EQ(con.published.size(), 4u);
  const ViewDescriptor& d = con.published[2];  // 2400x1080: W0 = 356
  EXPECT_EQ(d.frame, 77u);
  EXPECT_EQ(d.width, 356u);
  EXPECT_EQ(d.left, 58u);
  EXPECT_EQ(d.right, 58u);
  EXPECT_EQ(d.height, 160u);
  EXPECT_EQ(d.top, 0u);
  EXPECT_EQ(d.bottom, 0u);
  // Compares addresses: the descriptor points at the bus registers themselves and holds no copy.
  EXPECT_EQ(d.io, con.bus->io.regs);
  EXPECT_EQ(d.io[0], 0x45);
  EXPECT_EQ(d.io_size, 1024u);
  EXPECT_EQ(d.state_loads, session_state_load_count());
}

// One in-process session of the VBlank guest program on the test BIOS, in a scratch folder.
struct InProcessRun {
  // Lives as long as this object, so files the run wrote can still be read after run() returns.
  test_support::ScratchDir dir{"view_hook"};
  int exit_code = -1;
  int run(std::vector<std::string> extra, const RunOptions& options, int frames) {
    const std::string rom = session_test::guest_image("vblank_wait.gba");
    const std::string bios = session_test::guest_image("test_bios.bin");
    std::vector<std::string> args = session_test::headless_args(rom, bios, frames);
    // Extra arguments go after the standard headless ones.
    args.insert(args.end(), extra.begin(), extra.end());
    exit_code = session_test::run_game_in(dir.path.string(), args, options);
    return exit_code;
  }
};

TEST(ViewHookRun, PublishedAtStartAndEveryFrameEndWithTheExtendedView) {
  std::vector<ViewDescriptor> seen;
  std::vector<uint8_t> dispstat;  // the registers live only as long as the session
  std::vector<std::pair<int, int>> margins;
  RunOptions options;
  options.title = "view_hook";
  options.extended_view_max_width = 320;
  options.view_hook = [&](const ViewDescriptor& d) {
    seen.push_back(d);
    // Byte 4 is the low half of DISPSTAT. The 0xFF for missing registers has bit 3 set, so it
    // would fail the start-up check below.
    dispstat.push_back(d.io ? d.io[4] : 0xFF);
  };
  options.view_margins_hook = [&](int l, int r) { margins.emplace_back(l, r); };

  InProcessRun r;
  // The requested 400 columns are held to the option's maximum of 320, which leaves (320 - 240) /
  // 2 = 40 on each side.
  ASSERT_EQ(r.run({"--view-width", "400", "--dump-bmp", "final.bmp", "--quiet"}, options, 4), 0);

  ASSERT_EQ(margins.size(), 1u);
  EXPECT_EQ(margins[0], std::make_pair(40, 40));
  // Start-up, then one per finished frame.
  ASSERT_EQ(seen.size(), 5u);
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    // Start-up is frame 0 and the four finished frames are 1 to 4, so the index equals the frame
    // number.
    EXPECT_EQ(seen[i].frame, i);
    EXPECT_EQ(seen[i].width, 320u);
    EXPECT_EQ(seen[i].left, 40u);
    EXPECT_EQ(seen[i].right, 40u);
    EXPECT_EQ(seen[i].height, 160u);
    // Test the pointer only; the registers it refers to are gone once the session has ended.
    EXPECT_NE(seen[i].io, nullptr);
    EXPECT_EQ(seen[i].io_size, 1024u);
    EXPECT_EQ(seen[i].state_loads, 0u);
  }
  // The guest asks for VBlank interrupts in DISPSTAT after start-up: the hook sees the live registers.
  EXPECT_EQ(dispstat.front() & 0x08, 0);
  // Bit 3 of DISPSTAT enables the VBlank interrupt.
  EXPECT_EQ(dispstat.back() & 0x08, 0x08);
  EXPECT_FALSE(g_runtime_frame_end_hook) << "the frame-end hook is removed when the session ends";

  // The final frame has the margins too: 320 columns.
  const std::vector<uint8_t> bmp = test_support::read_binary(r.dir.file("final.bmp"));
  // A BMP's file header and basic info header take 14 + 40 bytes; width is at offset 18 and height
  // at 22, little-endian. The low two bytes are enough here: 320 is 0x40 then 0x01.
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp[18] | (bmp[19] << 8), 320);
  EXPECT_EQ(bmp[22] | (bmp[23] << 8), 160);
}

TEST(ViewHookRun, NoHookNoFrameEndHook) {
  RunOptions options;
  options.title = "view_hook";
  bool installed_during_run = false;
  options.touch_mapper_hook = [&](const TouchSnapshot*) -> uint16_t {
    // Sampled from inside the run, because the frame-end hook is removed at session end and a
    // check afterwards would prove nothing. One sighting keeps the flag set.
    installed_during_run = installed_during_run || static_cast<bool>(g_runtime_frame_end_hook);
    return 0x3FF;
  };
  InProcessRun r;
  ASSERT_EQ(r.run({"--quiet"}, options, 2), 0);
  EXPECT_FALSE(installed_during_run);
}

}  // namespace
