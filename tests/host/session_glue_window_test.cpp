// Windowed sessions through the host glue under a private X server: velmora_run opens its
// window, presents the asked number of frames and ends cleanly; the presented picture read
// back from the renderer is the session's composed frame; the resize-driven view sizes the
// frames from the window's drawable size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_mixer.h"
#include "host/session_host_glue.h"
#include "host_display.h"
#include "renderer_read_back.h"
#include "session/run_game.h"
#include "session/view_geometry.h"
#include "session/session_process.h"
#include "session/session_test_util.h"
#include "test_support.h"

using namespace velmora;

#if defined(__SANITIZE_ADDRESS__)
// The leak checker's tracer has crashed at this binary's exit, after its tests had passed,
// when many test processes ran at once: it met a dynamic-TLS block of a library the in-process
// X sessions had loaded and let go ("Tracer caught signal 11", DTLS at 0x10dd). The address
// checks stay; leaks of the same session code are checked in the child velmora_run of
// VelmoraRunPresentsTheAskedFramesAndEndsCleanly and in the other host tests.
extern "C" int __lsan_is_turned_off() { return 1; }
#endif

namespace {

class SessionGlueWindow : public host_test::OnAnyDisplay<> {};

using host_test::Picture;

// A 24-bit BMP as the frame dump writes it (bottom-up rows, blue first).
Picture read_bmp(const std::string& path) {
  const std::vector<uint8_t> f = test_support::read_binary(path);
  Picture p;
  if (f.size() < 54) return p;
  auto u32 = [&](size_t at) { return uint32_t(f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (uint32_t(f[at + 3]) << 24)); };
  const uint32_t offset = u32(10);
  p.w = int(u32(18));
  p.h = int(u32(22));
  const size_t row = (size_t(p.w) * 3 + 3) & ~size_t(3);
  if (p.w <= 0 || p.h <= 0 || f.size() < offset + row * size_t(p.h)) return Picture{};
  p.rgb.resize(size_t(p.w) * p.h * 3);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      const uint8_t* s = &f[offset + size_t(p.h - 1 - y) * row + size_t(x) * 3];
      uint8_t* d = &p.rgb[(size_t(y) * p.w + x) * 3];
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  return p;
}

// One in-process windowed session in `dir`, with the SDL host layer.
int run_windowed(const test_support::ScratchDir& dir, const std::string& rom, const std::string& bios,
                 const std::vector<std::string>& extra, RunOptions options) {
  session_host_glue_install(options.seams);
  return session_test::run_game_in(dir.path.string(), session_test::windowed_args(rom, bios, extra), options);
}

TEST_F(SessionGlueWindow, VelmoraRunPresentsTheAskedFramesAndEndsCleanly) {
  test_support::ScratchDir dir("glue_window_process");
  const std::string rom = session_test::guest_image("vblank_wait.gba");
  const std::string bios = session_test::guest_image("test_bios.bin");
  session_test::Env env = host_test::display_env();
  // Under the leak checker the child keeps the system display libraries' caches too.
  {
    std::ofstream supp(dir.file("lsan.supp"));
    supp << "leak:libdbus-1.so\nleak:libX11.so\n";
  }
  env.emplace_back("LSAN_OPTIONS", "suppressions=" + dir.file("lsan.supp"));
  env.emplace_back("VELMORA_SAVE_TYPE", "sram");
  env.emplace_back("VELMORA_EWRAM_DUMP", "ewram.bin");
  const session_test::RunResult r = session_test::run_velmora(
      dir.path.string(),
      {"--rom", rom, "--rom-sha1", session_test::sha1_of_file(rom), "--bios", bios, "--window", "--frames", "30",
       "--scale", "2", "--save", "game.sav"},
      env);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("host_window: renderer="), std::string::npos) << "the window opened";
  EXPECT_NE(r.out.find("frames_presented=30\n"), std::string::npos) << r.out;
  ASSERT_EQ(r.regs.size(), 17u) << r.out;

  // The guest's own verdict: its VBlank waits passed while the window ran.
  const std::vector<uint8_t> ewram = test_support::read_binary(dir.file("ewram.bin"));
  ASSERT_EQ(ewram.size(), 262144u);
  EXPECT_EQ(ewram[0] | ewram[1] | ewram[2] | ewram[3], 0) << "failed check " << int(ewram[0]);
  EXPECT_EQ(std::string(ewram.begin() + 4, ewram.begin() + 8), "DONE");
  // Shutdown flushed the battery save after the last frame.
  const std::vector<uint8_t> save = test_support::read_binary(dir.file("game.sav"));
  ASSERT_EQ(save.size(), 32768u);
  EXPECT_EQ(save[0], ewram[12]);
  EXPECT_GE(ewram[12], 1);
}

TEST_F(SessionGlueWindow, NoVideoDriverRefusesTheStartWithOneLine) {
  test_support::ScratchDir dir("glue_window_refused");
  const std::string rom = session_test::guest_image("vblank_wait.gba");
  const session_test::RunResult r = session_test::run_velmora(
      dir.path.string(),
      {"--rom", rom, "--rom-sha1", session_test::sha1_of_file(rom), "--bios", session_test::guest_image("test_bios.bin"),
       "--window", "--frames", "3"},
      {{"SDL_VIDEODRIVER", "no_such_driver"}, {"SDL_AUDIODRIVER", "dummy"}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(session_test::count_lines_with(r.err, "host_window: SDL_InitSubSystem(VIDEO) failed"), 1u) << r.err;
  EXPECT_EQ(r.out.find("final_pc="), std::string::npos) << "no session ran";
}

TEST_F(SessionGlueWindow, PresentedPictureIsTheComposedFrame) {
  VELMORA_REQUIRE_TESTROMS(roms);
  test_support::ScratchDir dir("glue_window_shot");
  Picture shown;
  int presents = 0;
  session_host_glue_on_open([&](HostWindow& w) {
    w.before_present = [&](HostWindow& hw) {
      shown = host_test::renderer_read_back(hw.renderer);
      ++presents;
    };
  });
  RunOptions options;
  options.title = "glue_shot";
  const int rc = run_windowed(dir, roms + "/gba-tests/ppu/stripes.gba", roms + "/free-bios/bios.bin",
                              {"--frames", "6", "--scale", "2", "--bios-skip-intro", "--dump-bmp", "final.bmp"},
                              options);
  session_host_glue_on_open({});
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(presents, 6);
  EXPECT_EQ(session_host_glue_window(), nullptr) << "the window is closed when the session ends";

  const Picture frame = read_bmp(dir.file("final.bmp"));
  ASSERT_EQ(frame.w, 240);
  ASSERT_EQ(frame.h, 160);
  ASSERT_EQ(shown.w, 480);
  ASSERT_EQ(shown.h, 320);
  std::vector<uint32_t> colours;
  int mismatches = 0;
  for (int y = 0; y < shown.h; ++y)
    for (int x = 0; x < shown.w; ++x) {
      const uint8_t* s = shown.at(x, y);
      const uint8_t* f = frame.at(x / 2, y / 2);
      if (s[0] != f[0] || s[1] != f[1] || s[2] != f[2]) ++mismatches;
      const uint32_t c = uint32_t(f[0]) << 16 | f[1] << 8 | f[2];
      if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
    }
  EXPECT_EQ(mismatches, 0) << "every window pixel is the frame's pixel at scale 2";
  EXPECT_GE(colours.size(), 2u) << "the guest drew its stripes";
}

TEST_F(SessionGlueWindow, ResizeDrivenViewFollowsTheDrawableSize) {
  test_support::ScratchDir dir("glue_window_resize");
  test_support::ScopedEnv forced("VELMORA_FORCE_DRAWABLE", std::string("1920x1080"));
  host_window_reset_forced_drawable();
  int presents = 0;
  int view_w = 0, view_h = 0;
  session_host_glue_on_open([&](HostWindow& w) {
    w.before_present = [&](HostWindow& hw) {
      ++presents;
      view_w = hw.view_w;
      view_h = hw.view_h;
    };
  });
  std::vector<uint32_t> hook_widths;
  RunOptions options;
  options.title = "glue_resize";
  options.resize_view_capable = true;
  options.resize_view_max_width = 400;
  options.view_hook = [&](const ViewDescriptor& d) { hook_widths.push_back(d.width); };
  const int rc = run_windowed(dir, session_test::guest_image("vblank_wait.gba"),
                              session_test::guest_image("test_bios.bin"),
                              {"--frames", "3", "--resize-view", "--dump-bmp", "final.bmp"}, options);
  session_host_glue_on_open({});
  host_window_reset_forced_drawable();
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(presents, 3);
  EXPECT_EQ(view_w, 284) << "1920x1080 is wider than 3:2: the view widens to 284 columns";
  EXPECT_EQ(view_h, 160);
  ASSERT_FALSE(hook_widths.empty());
  EXPECT_EQ(hook_widths.front(), 240u);
  EXPECT_EQ(hook_widths.back(), 284u);
  const Picture frame = read_bmp(dir.file("final.bmp"));
  EXPECT_EQ(frame.w, 284);
  EXPECT_EQ(frame.h, 160);
}

// The per-frame pump: held keys reach KEYINPUT, the window's close request ends the run
// cleanly, and each frame's sound is post-mixed once before it is queued.
TEST_F(SessionGlueWindow, PumpCarriesKeysQuitAndPostMixedSound) {
  test_support::ScratchDir dir("glue_window_pump");
  struct Counts {
    uint64_t streamed = 0;
  } counts;
  HostMixer& mixer = HostMixer::instance();
  mixer.stream = [](void* user, int16_t*, size_t wanted) {
    static_cast<Counts*>(user)->streamed += wanted;
    return wanted;
  };
  mixer.stream_user = &counts;
  mixer.stream_enabled = true;
  mixer.stream_active = true;

  int presents = 0;
  std::vector<std::pair<uint64_t, uint64_t>> queued;  // (post-mixed, written to the output) per present
  session_host_glue_on_open([&](HostWindow& w) {
    w.input.key_down = [](int scancode) { return scancode == SDL_SCANCODE_X; };  // the A button
    w.before_present = [&](HostWindow& hw) {
      SDL_LockMutex(hw.audio_mutex);
      queued.emplace_back(counts.streamed, hw.resampler.write_count);
      SDL_UnlockMutex(hw.audio_mutex);
      if (++presents == 4) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
      }
    };
  });
  std::vector<uint16_t> keyinput;
  RunOptions options;
  options.title = "glue_pump";
  options.view_hook = [&](const ViewDescriptor& d) { keyinput.push_back(uint16_t(d.io[0x130] | d.io[0x131] << 8)); };
  const int rc = run_windowed(dir, session_test::guest_image("vblank_wait.gba"),
                              session_test::guest_image("test_bios.bin"), {"--frames", "50"}, options);
  session_host_glue_on_open({});
  mixer.stream = nullptr;
  mixer.stream_active = mixer.stream_enabled = false;
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(presents, 4) << "closing the window ends the run after that frame";
  ASSERT_GE(keyinput.size(), 3u);
  EXPECT_EQ(keyinput.back(), 0x3FE) << "the held key reached the console";
  ASSERT_EQ(queued.size(), 4u);
  EXPECT_GT(queued.back().second, queued.front().second) << "every frame queues sound";
  for (const auto& [mixed, written] : queued) EXPECT_EQ(mixed, written);
}

}  // namespace
