// The launcher's run loop: pointer conversion, same-frame key taps, the debug script, and
// whole runs of the launcher test host and of the game under a private X server (smoke
// frames, script timing, boot-timing markers, Play with a remembered ROM and BIOS, the BIOS
// prompt, screenshots checked against the theme).
#include "launcher/window/run_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "host/host_display.h"
#include "launcher/launcher_model.h"
#include "launcher/synthetic_media.h"
#include "launcher/window/debug_script.h"
#include "launcher/window/launcher_process.h"
#include "launcher/window/screenshot.h"
#include "launcher/window/theme.h"

namespace launcher_test {
namespace {

TEST(LauncherRunLoop, PointerEventsAreDividedByTheRatio) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 151;
  e.motion.y = 300;
  e.motion.xrel = -3;
  e.motion.yrel = 7;
  launcher_scale_pointer_event(&e, 1.5f);
  EXPECT_EQ(e.motion.x, 100);  // truncated
  EXPECT_EQ(e.motion.y, 200);
  EXPECT_EQ(e.motion.xrel, -2);
  EXPECT_EQ(e.motion.yrel, 4);
  e = SDL_Event{};
  e.type = SDL_MOUSEBUTTONUP;
  e.button.x = 30;
  e.button.y = 31;
  launcher_scale_pointer_event(&e, 2.0f);
  EXPECT_EQ(e.button.x, 15);
  EXPECT_EQ(e.button.y, 15);
  launcher_scale_pointer_event(&e, 1.0f);
  EXPECT_EQ(e.button.x, 15);
}

// The idle launcher rests between events; anything that moves keeps the full frame rate.
TEST(LauncherRunLoop, FrameWaitRestsOnlyWhenNothingMoves) {
  const FrameActivity idle{false, false, false, false, false, false, kSettleFrames};
  struct Row {
    const char* name;
    void (*change)(FrameActivity&);
    Uint32 wait;
  };
  const Row rows[] = {
      {"idle", [](FrameActivity&) {}, kIdleWaitMs},
      {"online page", [](FrameActivity& a) { a.online = true; }, kOnlineWaitMs},
      {"capture", [](FrameActivity& a) { a.capture = true; }, kFrameWaitMs},
      {"job", [](FrameActivity& a) { a.job = true; }, kFrameWaitMs},
      {"script", [](FrameActivity& a) { a.scripted = true; }, kFrameWaitMs},
      {"typing", [](FrameActivity& a) { a.text_input = true; }, kFrameWaitMs},
      {"mouse held", [](FrameActivity& a) { a.mouse_down = true; }, kFrameWaitMs},
      {"just after input", [](FrameActivity& a) { a.frames_since_input = kSettleFrames - 1; },
       kFrameWaitMs},
      {"online and busy", [](FrameActivity& a) { a.online = a.job = true; }, kFrameWaitMs},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FrameActivity a = idle;
    row.change(a);
    EXPECT_EQ(launcher_frame_wait_ms(a), row.wait);
  }
  EXPECT_LE(kFrameWaitMs, 16u);
  EXPECT_GE(kOnlineWaitMs, 1000u) << "an idle online page draws at most once a second";
  EXPECT_GT(kIdleWaitMs, kOnlineWaitMs);
}

TEST(LauncherRunLoop, SameFrameKeyTapHoldsItsKeyUpBack) {
  FrameTaps taps;
  frame_taps_begin(&taps);
  SDL_Event down{}, up{};
  down.type = SDL_KEYDOWN;
  down.key.keysym.scancode = SDL_SCANCODE_SPACE;
  up = down;
  up.type = SDL_KEYUP;
  EXPECT_FALSE(frame_taps_hold(&taps, up)) << "released a key pressed in an earlier frame";
  EXPECT_FALSE(frame_taps_hold(&taps, down));
  EXPECT_TRUE(frame_taps_hold(&taps, up));
  frame_taps_begin(&taps);
  EXPECT_FALSE(frame_taps_hold(&taps, up));
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  EXPECT_FALSE(frame_taps_hold(&taps, text));
}

TEST(LauncherRunLoop, ScriptParsingAndBadInput) {
  auto model = std::make_unique<LauncherModel>();
  std::memset(model.get(), 0, sizeof *model);
  DebugScript* script = &model->window.script;
  testing::internal::CaptureStderr();
  debug_script_load_text(script, "");
  EXPECT_FALSE(debug_script_active(script));
  std::string seventy;
  for (int i = 0; i < 70; ++i) seventy += "wait:0;";
  debug_script_load_text(script, seventy.c_str());
  EXPECT_EQ(debug_script_command_count(script), 64);
  debug_script_load_text(script, "  wait:1; ; ;quit;");
  EXPECT_EQ(debug_script_command_count(script), 2) << "empty commands skipped";
  debug_script_load_text(script, ("key:" + std::string(2100, 'x') + ";quit").c_str());
  EXPECT_EQ(debug_script_command_count(script), 1) << "text past 2047 characters is cut";
  const std::string loaded = testing::internal::GetCapturedStderr();
  EXPECT_EQ(loaded, "[dbg] script: 64 commands\n[dbg] script: 2 commands\n[dbg] script: 1 commands\n");

  // Commands step one per frame; a platform without a window ignores window commands.
  LauncherPlatform platform{};
  debug_script_load_text(
      script,
      "bogus;key:nosuchkey;wait:abc;player:99;view:settings;click:10,x;size:0x5;view:nowhere;"
      "shot:;quit;view:dashboard");
  testing::internal::CaptureStderr();
  for (int frame = 0; frame < 20 && model->exit_request == kExitNone; ++frame)
    debug_script_step(&platform, model.get());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[dbg] unknown command: bogus\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[dbg] unknown key: nosuchkey\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[dbg] shot FAILED -> \n"), std::string::npos) << err;
  EXPECT_EQ(model->current_player, 7);
  EXPECT_EQ(model->view, kViewSettings) << "an unknown view name is ignored; quit stops the rest";
  EXPECT_EQ(model->exit_request, kExitQuit);
}

// ---- whole runs under Xvfb -------------------------------------------------------------

// The main bar: the body ends 92 pixels above the content's bottom (880 less the 24-pixel
// padding), and the bar follows after the item spacing of 8.
constexpr float kBarTop = 880.0f - 24.0f - 92.0f + 8.0f;

ThemeColor mix(const ThemeColor& a, const ThemeColor& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1.0f};
}
ThemeColor over(const ThemeColor& under, const ThemeColor& top, float alpha) {
  return mix(under, top, alpha);
}

void expect_near(const Rgb& got, const ThemeColor& want, int tolerance, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_NEAR(got.r, want.r * 255.0f, tolerance);
  EXPECT_NEAR(got.g, want.g * 255.0f, tolerance);
  EXPECT_NEAR(got.b, want.b * 255.0f, tolerance);
}

class LauncherRunLoopProcess : public host_test::OnPrivateDisplay<> {
 protected:
  static inline bool hidden_readable_ = false;

  static void SetUpTestSuite() {
    OnPrivateDisplay::SetUpTestSuite();
    if (!on_private_display()) return;
    // Early: can a hidden window be read back? Otherwise the runs use visible windows.
    test_support::ScratchDir probe("launcher_probe");
    const std::string host = install_program("launcher_host", probe.path);
    run_process(host, {}, probe.path,
                {{"ZPH_TEST_HIDDEN", "1"}, {"ZPH_SCRIPT", "wait:1;shot:" + probe.file("p.png")}});
    const Png png = read_png(probe.file("p.png"));
    hidden_readable_ = png.width > 0 && (png.at(550, 400).r + png.at(550, 400).g + png.at(550, 400).b) > 0;
  }
  test_support::ScratchDir dir{"launcher_run"};
  std::string host;
  UiTheme theme{};

  void SetUp() override {
    ASSERT_ON_PRIVATE_DISPLAY();
    host = install_program("launcher_host", dir.path);
    theme_for_system(&theme, "gba");
  }

  ProcessResult run_host(const std::vector<std::string>& args, ProcessEnv env) {
    if (hidden_readable_) env.emplace_back("ZPH_TEST_HIDDEN", "1");
    ProcessResult r = run_process(host, args, dir.path, env);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;  // under the sanitizers: no error, no leak
    return r;
  }

  // A verified synthetic ROM and the accepted BIOS, remembered beside the host.
  std::string remember_rom_and_bios(bool bios_accepted) {
    const std::string rom = dir.file("game.gba");
    const std::vector<uint8_t> bytes = synthetic_rom();
    std::ofstream(rom, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::ofstream(dir.file("bios_ok.bin"), std::ios::binary) << std::string(16384, 'B');
    std::ofstream(dir.file("bios_other.bin"), std::ios::binary) << std::string(16384, 'O');
    std::ofstream(dir.file("rom.cfg")) << rom << "\n";
    std::ofstream(dir.file("bios.cfg")) << dir.file(bios_accepted ? "bios_ok.bin" : "bios_other.bin") << "\n";
    return rom;
  }

  std::vector<std::string> markers(const std::string& err) {
    std::vector<std::string> labels;
    static const std::regex kLine(R"(\[boot-timing\] \+ *[0-9.]+ ms  total +[0-9.]+ ms  (\S+))");
    for (auto it = std::sregex_iterator(err.begin(), err.end(), kLine); it != std::sregex_iterator(); ++it)
      labels.push_back((*it)[1].str());
    return labels;
  }
};

// The pictures the build ships are drawn: with the assets folder beside the program the
// pad picture's box in the player card and the brand mark's box in the header are mostly
// covered by coloured pixels unlike the card and window backgrounds; without it they are
// not. (Areas in the 1100 x 880 window.)
TEST_F(LauncherRunLoopProcess, ShippedPicturesAreDrawn) {
  struct Box {
    const char* name;
    int x0, y0, x1, y1;
  };
  const Box boxes[] = {{"pad picture", 700, 172, 816, 246}, {"brand mark", 30, 36, 62, 64}};
  auto covered = [](const Png& png, const Box& b) {
    // The background around the box, taken at its left edge's middle, just outside it.
    const Rgb bg = png.at(b.x0 - 3, (b.y0 + b.y1) / 2);
    int differing = 0, total = 0;
    for (int y = b.y0; y < b.y1; ++y)
      for (int x = b.x0; x < b.x1; ++x, ++total) {
        const Rgb p = png.at(x, y);
        // Coloured, unlike the grey-white title text that takes the place of a missing mark.
        const int chroma = std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b});
        if (std::abs(p.r - bg.r) + std::abs(p.g - bg.g) + std::abs(p.b - bg.b) > 60 && chroma > 50)
          ++differing;
      }
    return float(differing) / float(total);
  };
  const std::string bare = dir.file("bare.png"), shipped = dir.file("shipped.png");
  run_host({}, {{"ZPH_SCRIPT", "wait:3;shot:" + bare}});
  std::filesystem::copy(std::filesystem::path(VELMORA_BUILD_DIR) / "bin" / "assets",
                        dir.path / "assets", std::filesystem::copy_options::recursive);
  run_host({}, {{"ZPH_SCRIPT", "wait:3;shot:" + shipped}});
  const Png without = read_png(bare), with = read_png(shipped);
  ASSERT_EQ(without.width, 1100);
  ASSERT_EQ(with.width, 1100);
  for (const Box& b : boxes) {
    SCOPED_TRACE(b.name);
    EXPECT_LT(covered(without, b), 0.02f);
    EXPECT_GT(covered(with, b), 0.35f);
  }
}

TEST_F(LauncherRunLoopProcess, SmokeFramesEndAsIfTheWindowClosed) {
  ProcessResult r = run_host({}, {{"ZPH_SMOKE_FRAMES", "3"}});
  EXPECT_EQ(output_value(r.out, "result"), "1") << r.out << r.err;
  EXPECT_EQ(output_value(r.out, "media"), "");
  EXPECT_EQ(output_value(r.out, "volume"), "80") << "settings copied back";
  r = run_host({"--in-game"}, {{"ZPH_SMOKE_FRAMES", "3"}});
  EXPECT_EQ(output_value(r.out, "result"), "0") << "closing resumes the game\n" << r.err;
}

TEST_F(LauncherRunLoopProcess, WaitTwoThenQuitQuitsOnTheFourthFrame) {
  // In a running game a window close resumes (0) while the script's quit quits (1): four
  // frames reach the quit, three do not.
  ProcessResult r = run_host({"--in-game"}, {{"ZPH_SMOKE_FRAMES", "4"}, {"ZPH_SCRIPT", "wait:2;quit"}});
  EXPECT_EQ(output_value(r.out, "result"), "1") << r.err;
  EXPECT_NE(r.err.find("[dbg] script: 2 commands\n"), std::string::npos);
  r = run_host({"--in-game"}, {{"ZPH_SMOKE_FRAMES", "3"}, {"ZPH_SCRIPT", "wait:2;quit"}});
  EXPECT_EQ(output_value(r.out, "result"), "0") << r.err;
  r = run_host({}, {{"ZPH_SCRIPT", "view:settings"}});
  EXPECT_EQ(output_value(r.out, "result"), "1") << "the script's end quits";
}

TEST_F(LauncherRunLoopProcess, LongScriptsAndBadCommandsGoOn) {
  std::string script;
  for (int i = 0; i < 69; ++i) script += "wait:0;";
  script += "bogus";
  ProcessResult r = run_host({}, {{"ZPH_SCRIPT", script}});
  EXPECT_NE(r.err.find("[dbg] script: 64 commands\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("unknown command"), std::string::npos) << "the 70th was cut";
  EXPECT_EQ(output_value(r.out, "result"), "1");
  r = run_host({}, {{"ZPH_SCRIPT", "frobnicate;key:nosuchkey;shot:/nonexistent/dir/x.png;wait:1"}});
  EXPECT_NE(r.err.find("[dbg] unknown command: frobnicate\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[dbg] unknown key: nosuchkey\n"), std::string::npos);
  EXPECT_NE(r.err.find("[dbg] shot FAILED -> /nonexistent/dir/x.png\n"), std::string::npos);
  EXPECT_EQ(output_value(r.out, "result"), "1");
}

TEST_F(LauncherRunLoopProcess, BootTimingMarkers) {
  const std::vector<std::string> expected = {
      "hkt:run_window:enter",  "hkt:platform_open:begin", "hkt:platform_open:window+gl_ready",
      "hkt:model+binds_ready", "hkt:backend_run:begin",   "hkt:imgui_gl_ready",
      "hkt:textures_loaded",   "hkt:fonts_built",         "hkt:first_swap",
      "hkt:action_requested",  "hkt:input_closed",        "hkt:backend_closed",
      "hkt:platform_closed"};
  ProcessResult r = run_host({}, {{"ZPH_SMOKE_FRAMES", "2"}, {"ZPH_BOOT_TIMING", "1"}});
  EXPECT_EQ(markers(r.err), expected) << r.err;
  r = run_host({}, {{"ZPH_SMOKE_FRAMES", "2"}, {"ZPH_BOOT_TIMING", "0"}, {"PSX_LAUNCHER_BOOT_TIMING", "1"}});
  EXPECT_EQ(markers(r.err), expected) << "the alias wins";
  r = run_host({}, {{"ZPH_SMOKE_FRAMES", "2"}, {"ZPH_BOOT_TIMING", "0"}});
  EXPECT_TRUE(markers(r.err).empty()) << r.err;
}

TEST_F(LauncherRunLoopProcess, PlayWithTheRememberedRomAndBios) {
  const std::string rom = remember_rom_and_bios(true);
  const std::string shot = dir.file("ready.png");
  ProcessResult r = run_host({"--bios-accept", dir.file("bios_ok.bin")},
                             {{"ZPH_SCRIPT", "wait:2;shot:" + shot + ";key:backspace;key:space;wait:2"}});
  EXPECT_EQ(output_value(r.out, "result"), "0") << r.out << r.err;
  EXPECT_EQ(output_value(r.out, "media"), rom);
  EXPECT_EQ(output_value(r.out, "bios_path"), dir.file("bios_ok.bin"));

  // The screenshot: the window's size, upright, the GBA theme's backdrop and enabled PLAY.
  const Png png = read_png(shot);
  ASSERT_EQ(png.width, 1100);
  ASSERT_EQ(png.height, 880);
  const float t_bg = (400.5f - 0.42f * 880.0f) / (0.58f * 880.0f);
  expect_near(png.at(550, 400), mix(theme.sidebar_bg, theme.window_bg, t_bg), 3, "backdrop");
  const float play_top = kBarTop + 1.5f + (92.0f - 1.5f - 46.0f) / 2.0f;
  const float t_play = (818.5f - play_top) / 46.0f;
  expect_near(png.at(886, 818), mix(theme.accent, theme.accent_dim, t_play), 4, "enabled PLAY");
  expect_near(png.at(886, 62), mix(theme.sidebar_bg, theme.window_bg, 0.0f), 40, "no PLAY at the top");
}

TEST_F(LauncherRunLoopProcess, FailingBiosOpensThePromptAndQuitReturnsOne) {
  remember_rom_and_bios(false);
  const std::string shot = dir.file("prompt.png");
  const std::string disabled = dir.file("disabled.png");
  ProcessResult r = run_host({"--bios-accept", dir.file("bios_ok.bin")},
                             {{"ZPH_SCRIPT", "wait:2;key:backspace;key:space;wait:3;shot:" + shot + ";quit"}});
  EXPECT_EQ(output_value(r.out, "result"), "1") << r.out << r.err;
  EXPECT_EQ(output_value(r.out, "media"), "");
  const Png prompt = read_png(shot);
  ASSERT_EQ(prompt.width, 1100);
  // The modal dims the window behind it: the backdrop is darker than without the prompt.
  const Rgb behind = prompt.at(100, 400);
  const float t_bg = (400.5f - 0.42f * 880.0f) / (0.58f * 880.0f);
  const ThemeColor plain = mix(theme.sidebar_bg, theme.window_bg, t_bg);
  EXPECT_NE(behind.r + behind.g + behind.b,
            int(std::lround(plain.r * 255) + std::lround(plain.g * 255) + std::lround(plain.b * 255)));

  // Without a ROM PLAY is disabled, and looks it: a flat control tone (dimmed by Dear ImGui's
  // disabled alpha) over the backdrop, with none of the accent of the pressable button.
  std::filesystem::remove(dir.file("rom.cfg"));
  r = run_host({}, {{"ZPH_SCRIPT", "wait:2;shot:" + disabled}});
  const Png off = read_png(disabled);
  ASSERT_EQ(off.width, 1100);
  const float a = 0.6f;  // Dear ImGui's disabled alpha
  const ThemeColor backdrop =
      mix(theme.sidebar_bg, theme.window_bg, (818.5f - 0.42f * 880.0f) / (0.58f * 880.0f));
  expect_near(off.at(886, 818), over(backdrop, theme.control_bg, a), 5, "disabled PLAY");
  const Rgb p = off.at(886, 818);
  EXPECT_LT(p.b, int(theme.accent_dim.b * 255.0f * a)) << "no accent in the disabled button";
}

TEST_F(LauncherRunLoopProcess, TheGameOpensTheLauncher) {
  const std::string game = install_program("lumetide", dir.path);
  ProcessEnv env = {{"ZPH_SMOKE_FRAMES", "3"}};
#if defined(__SANITIZE_ADDRESS__)
  // The GL driver that the launcher's SDL shutdown unloads leaves allocations the leak
  // checker cannot attribute; launcher_host runs the same code with the driver kept loaded.
  env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
#endif
  if (hidden_readable_) env.emplace_back("ZPH_TEST_HIDDEN", "1");
  ProcessResult r = run_process(game, {}, dir.path, env);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("[launcher] SDL runtime"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("no launcher available"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.file("config.ini"))) << "quitting writes no settings";

  env.emplace_back("VELMORA_NO_LAUNCHER", "1");
  r = run_process(game, {}, dir.path, env);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err.find("[launcher] SDL runtime"), std::string::npos) << "launcher skipped";
  EXPECT_NE(r.err.find("[lmt] Retail GBA BIOS required"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace launcher_test
