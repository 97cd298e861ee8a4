// Online play in a whole run of the launcher test host over its simulated lobby server,
// under a private X server: the chooser, a LAN lobby hosted with a password, a guest
// joining, and the host's PLAY handing the launch record back. The password typed in the
// run must reach no file and no output. Where the script clicks, the same window drawn
// headless over the same scene says where the item is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "host/host_display.h"
#include "imgui_internal.h"
#include "host_replica.h"
#include "launcher/fake_netplay.h"
#include "launcher/launcher_fixture.h"
#include "launcher/online/moderation.h"
#include "launcher/online/net_ports.h"
#include "launcher/online/netplay_rooms.h"
#include "launcher/play_readiness.h"
#include "launcher/pages/main_frame.h"
#include "launcher/pages/online_pages.h"
#include "launcher/window/host_descriptor.h"
#include "launcher/window/launcher_process.h"
#include "launcher/window/screenshot.h"

namespace launcher_test {
namespace {

bool file_holds(const fs::path& path, const std::string& needle) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  return text.find(needle) != std::string::npos;
}

class LauncherHostJoinProcess : public host_test::OnPrivateDisplay<LauncherFixture>, protected HostReplica {
 protected:
  test_support::ScratchDir dir{"launcher_netplay"};
  FakeLobbyServer server;
  NetplayOps ops{};

  void SetUp() override {
    LauncherFixture::SetUp();
    ASSERT_ON_PRIVATE_DISPLAY();
  }
};

TEST_F(LauncherHostJoinProcess, HostALanLobbyAndPlay) {
  if (!net_udp_port_free(7777)) GTEST_SKIP() << "UDP port 7777 is in use here";
  fake_netplay_host_scene(server);
  ops = fake_netplay_ops(&server);
  HostRecords records("gba", &any_bios, false);
  records.descriptor.netplay_option = 1;
  records.descriptor.netplay_ops = &ops;
  std::snprintf(records.settings.player_name, sizeof records.settings.player_name, "Tester");
  auto m = std::make_unique<LauncherModel>();
  model_init(m.get(), &records.settings, &records.descriptor, nullptr);

  // The chooser's LAN card sits in the body, inside the card's own id scope.
  model_set_view(m.get(), kViewOnlineMode);
  for (int i = 0; i < 3; ++i) ui.frame(replica(m.get()));
  ImGuiWindow* body = find_window("body");
  ASSERT_NE(body, nullptr);
  const ImGuiID lan_id = ImHashStr("##card", 0, ImHashStr("lan", 0, body->ID));
  std::optional<ImVec2> lan;
  for (float y = body->Pos.y + 4; y < body->Pos.y + body->Size.y && !lan; y += 8)
    for (float x = body->Pos.x + 40; x < body->Pos.x + 400 && !lan; x += 60) {
      ui.frame(replica(m.get()), ImVec2(x, y));
      if (GImGui->HoveredId == lan_id) lan = ImVec2(x, y);
    }
  ASSERT_TRUE(lan.has_value());
  press(m.get(), *lan);
  ASSERT_EQ(m->view, kViewLobbyBrowser);
  const ImVec2 host = find(m.get(), "##launcher", "##np_host");
  press(m.get(), host);
  ASSERT_TRUE(m->host_dialog_open);
  const ImVec2 password = find(m.get(), "Host Lobby", "##host_password");
  const ImVec2 create = find(m.get(), "Host Lobby", "Create Lobby");
  press(m.get(), create);
  ASSERT_EQ(m->view, kViewLobbyRoom) << netplay_host_error(m.get());
  const ImVec2 play = find(m.get(), "##launcher", "##lobby_play");

  const std::string secret = "hunter2secret";
  const std::string script = "view:netplay_mode;wait:3;shot:" + dir.file("chooser.png") +
                             ";click:" + script_point(*lan) + ";wait:5;shot:" + dir.file("lobbies.png") +
                             ";click:" + script_point(host) + ";wait:4;click:" + script_point(password) +
                             ";wait:2;text:" + secret + ";wait:3;click:" + script_point(create) +
                             ";wait:6;shot:" + dir.file("room.png") + ";click:" + script_point(play) +
                             ";wait:5";
  const std::string program = install_program("launcher_host", dir.path);
  ProcessEnv env = {{"ZPH_SCRIPT", script}, {"PATH", dir.path.string()}};
#if defined(__SANITIZE_ADDRESS__)
  env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
#endif
  const ProcessResult r = run_process(program, {"--netplay"}, dir.path, env);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(output_value(r.out, "result"), "0") << r.out << r.err;
  EXPECT_EQ(output_value(r.out, "netplay_match_active"), "1") << r.out;
  // Log lines go to standard error, never into the key=value output.
  EXPECT_NE(
      r.err.find(
          "[hkt] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider"),
      std::string::npos);
  EXPECT_NE(r.err.find("[hkt] color emoji backend: none; flags: provider"), std::string::npos);
  EXPECT_EQ(r.out.find("[hkt]"), std::string::npos) << r.out;
  for (const char* shot : {"chooser.png", "lobbies.png", "room.png"})
    EXPECT_EQ(read_png(dir.file(shot)).width, 1100) << shot << "\n" << r.err;
  // The network settings file was written, without the password; nothing holds it.
  EXPECT_TRUE(fs::exists(dir.path / "saves/netplay/network settings"));
  EXPECT_EQ(r.out.find(secret), std::string::npos);
  EXPECT_EQ(r.err.find(secret), std::string::npos);
  for (const auto& entry : fs::recursive_directory_iterator(dir.path))
    if (entry.is_regular_file()) {
      EXPECT_FALSE(file_holds(entry.path(), secret)) << entry.path();
    }
  EXPECT_FALSE(fs::exists(dir.path / "moderation.ini")) << "loading the list writes nothing";
}

}  // namespace
}  // namespace launcher_test
