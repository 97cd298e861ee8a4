// A host with a mod store: PLAY applies the mods after the ROM patch step and before the
// launcher ends, and a refusal keeps the launcher open on the Mods view with the host's
// text (headless main bar); the test host with the fake store under a private X server
// shows "Mods" in the header and both mod views, stays open when the store refuses PLAY,
// and hands the patched file to the store before it exits.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/host_display.h"
#include "host_replica.h"
#include "launcher/fake_desktop.h"
#include "launcher/fake_mod_ops.h"
#include "launcher/launcher_fixture.h"
#include "launcher/mods/mods_rules.h"
#include "launcher/pages/main_bar.h"
#include "launcher/pages/main_frame.h"
#include "launcher/rom_patch.h"
#include "launcher/window/host_descriptor.h"
#include "launcher/window/launcher_process.h"
#include "launcher/window/screenshot.h"

namespace launcher_test {
namespace {

// An IPS patch that writes one byte at offset 0x10.
std::vector<uint8_t> one_byte_patch() {
  // An IPS file is "PATCH", records, then "EOF". The record here is a three-byte big-endian offset
  // 00 00 10, a two-byte length 00 01 and the data byte "Z". The explicit length 5 keeps the zero
  // bytes, at the first of which a plain C string would end.
  const std::string text = std::string("PATCH") + std::string("\x00\x00\x10\x00\x01", 5) + "Z" + "EOF";
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Runs PLAY in this process: the real main bar is drawn headless over a model whose mod store is
// the fake, so the tests can read the recorded calls and the model's state directly.
class LauncherModsPlay : public LauncherFixture {
 protected:
  HeadlessImGui ui;
  FakeMods fake;
  // A screen position 46 pixels below the top of the bar; it must move together with the cursor
  // position set in press_play.
  const ImVec2 kPlay{995.0f, 746.0f};  // PLAY of the bar drawn from y = 700

  void press_play(LauncherModel* m) {
    // The click goes through the bar's own button, so readiness, patching and mods run in the
    // order the launcher gives them.
    ui.click(
        [&] {
          HeadlessImGui::in_window([&] {
            ImGui::SetCursorScreenPos(ImVec2(0, 700));
            page_launcher_main(m, &ui.theme, kMainBarHeight);
          });
        },
        kPlay);
  }
  std::unique_ptr<LauncherModel> playable_model() {
    // PLAY needs both a BIOS and a ROM, so both are written to the work folder first.
    std::snprintf(settings.bios_path, sizeof settings.bios_path, "%s", write_bios().c_str());
    auto m = make_model(write_rom().c_str());
    // A borrowed pointer into the fixture, which outlives the model held by the test body.
    m->mod_ops = &fake.ops;
    return m;
  }
};

TEST_F(LauncherModsPlay, RefusalStaysOnTheModsViewWithTheHostsText) {
  fake.refuse_apply = true;
  auto m = playable_model();
  press_play(m.get());
  EXPECT_EQ(m->exit_request, kExitNone);
  EXPECT_EQ(m->view, kViewMods);
  EXPECT_STREQ(m->mods_status, "Free Camera needs a newer runtime.");
  // Comparing the whole list also proves that a refused PLAY asked the store once, with the
  // unpatched ROM since no patch is set.
  EXPECT_EQ(fake.calls, std::vector<std::string>{"apply " + path_in_work("game.gba")});
}

TEST_F(LauncherModsPlay, ModsGetThePatchedFile) {
  const std::string patch = path_in_work("fix.ips");
  write_bytes(patch, one_byte_patch());
  settings.rom_patch_enabled = 1;
  std::snprintf(settings.rom_patch_path, sizeof settings.rom_patch_path, "%s", patch.c_str());
  auto m = playable_model();
  press_play(m.get());
  // A failed patch step would also block the exit, so its status text is printed on failure.
  EXPECT_EQ(m->exit_request, kExitPlay) << m->rom_patch_status;
  const std::string patched = model_play_media_path(m.get());
  EXPECT_NE(patched, path_in_work("game.gba"));
  EXPECT_TRUE(fs::exists(patched)) << "prepared before the mods were applied";
  // The single call already carries the patched path, which shows that the patch step ran first.
  EXPECT_EQ(fake.calls, std::vector<std::string>{"apply " + patched});
}

// Runs the host as a real process. The HostReplica base draws the same window headless in this
// process, which tells the scripts where to click.
class LauncherModsProcess : public host_test::OnPrivateDisplay<>, protected HostReplica {
 protected:
  test_support::ScratchDir dir{"launcher_mods"};
  std::string host;
  FakeDesktop no_desktop{false};

  void SetUp() override {
    ASSERT_ON_PRIVATE_DISPLAY();
    host = install_program("launcher_host", dir.path);
    fs::create_directories(dir.path / "bin");
  }
  // A test registers the table of a FakeMods local to its body, which is gone by now; clearing it
  // keeps later tests from reaching a dead object.
  void TearDown() override { launcher_set_mod_ops(nullptr); }

  // Each run must end by itself with exit code 0. EXPECT is used because gtest's ASSERT macros
  // cannot return from a function that has a result.
  ProcessResult run_host(const std::vector<std::string>& args, const std::string& script) {
    // PATH without a dialog tool: the launcher has no desktop file picker.
    ProcessResult r = run_process(host, args, dir.path,
                                  {{"ZPH_SCRIPT", script}, {"PATH", (dir.path / "bin").string()}});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r;
  }
  std::vector<std::string> playable_args() {
    write_bytes(dir.file("game.gba"), synthetic_rom());
    write_text(dir.file("bios_ok.bin"), std::string(16384, 'B'));
    // The same BIOS path goes into bios.cfg beside the program copy and into --bios-accept, so the
    // two must stay equal.
    write_text(dir.file("bios.cfg"), dir.file("bios_ok.bin") + "\n");
    return {"--mods", "--bios-accept", dir.file("bios_ok.bin"), "--media", dir.file("game.gba")};
  }
};

TEST_F(LauncherModsProcess, HeaderOffersModsAndBothViewsDraw) {
  FakeMods fake;
  // Registered before model_init so that the replica is built with a mod store, like the host
  // started with --mods.
  launcher_set_mod_ops(&fake.ops);
  HostRecords records("gba", &any_bios, false);
  auto m = std::make_unique<LauncherModel>();
  model_init(m.get(), &records.settings, &records.descriptor, nullptr);
  const auto replica = main_frame_draw(ui, m.get());
  const std::optional<ImVec2> mods = locate_item(ui, replica, "##launcher", "Mods");
  ASSERT_TRUE(mods.has_value()) << "the header offers Mods";
  // The packages button is part of the Mods view, so the replica has to open that view before the
  // button can be located.
  ui.click(replica, *mods);
  ASSERT_EQ(m->view, kViewMods);
  const std::optional<ImVec2> packages = locate_item(ui, replica, "body", "Installed packages");
  ASSERT_TRUE(packages.has_value());

  const std::string features_shot = dir.file("features.png"), packages_shot = dir.file("packages.png");
  ProcessResult r = run_host({"--mods"}, "wait:3;click:" + script_point(*mods) + ";wait:4;shot:" + features_shot +
                                             ";click:" + script_point(*packages) + ";wait:4;shot:" +
                                             packages_shot + ";quit");
  // A run ended by the script's quit reports 1, while a successful PLAY reports 0.
  EXPECT_EQ(output_value(r.out, "result"), "1") << r.out << r.err;
  const Png features = read_png(features_shot);
  const Png installed = read_png(packages_shot);
  ASSERT_EQ(features.width, 1100) << r.err;
  ASSERT_EQ(installed.width, 1100);
  EXPECT_NE(features.rgb, installed.rgb) << "the click switched the view";
  EXPECT_EQ(r.out.find("mods_apply="), std::string::npos) << "no Play, no apply";
}

TEST_F(LauncherModsProcess, RefusedPlayKeepsTheWindowOpen) {
  std::vector<std::string> args = playable_args();
  args.push_back("--mods-refuse");
  const std::string shot = dir.file("refused.png");
  ProcessResult r = run_host(args, "wait:3;key:backspace;key:space;wait:4;shot:" + shot + ";quit");
  // No patch is given, so the store is asked about game.gba itself; the newline in the probe pins
  // the end of the line.
  EXPECT_NE(r.out.find("mods_apply=" + dir.file("game.gba") + " refused=1\n"), std::string::npos)
      << r.out << r.err;
  EXPECT_EQ(read_png(shot).width, 1100) << "still open after PLAY";
  EXPECT_EQ(output_value(r.out, "result"), "1") << "then quit";
}

TEST_F(LauncherModsProcess, PlayAppliesModsAfterThePatchAndBeforeTheExit) {
  std::vector<std::string> args = playable_args();
  write_bytes(dir.file("fix.ips"), one_byte_patch());
  args.insert(args.end(), {"--rom-patch", dir.file("fix.ips")});
  // The script has no quit, so the result 0 below has to come from PLAY itself.
  ProcessResult r = run_host(args, "wait:3;key:backspace;key:space;wait:3");
  EXPECT_EQ(output_value(r.out, "result"), "0") << r.out << r.err;
  const std::string media = output_value(r.out, "media");
  // rfind with position 0 can match only at the start, so this tests that the path begins with the
  // patch_cache folder.
  EXPECT_EQ(media.rfind((dir.path / "patch_cache").string(), 0), 0u) << "the patched file: " << media;
  const size_t apply = r.out.find("mods_apply=" + media + " refused=0\n");
  ASSERT_NE(apply, std::string::npos) << r.out;
  // The order of the two texts in the captured output stands for the order of the two events.
  EXPECT_LT(apply, r.out.find("result=")) << "mods applied before the launcher ended";
}

}  // namespace
}  // namespace launcher_test
