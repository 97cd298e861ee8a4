// The debug server end to end: velmora_run as a real process serving a client over loopback,
// headless (--tcp: the client drives the guest) and beside a windowed run under a private X
// server (--tcp-observe: reads and queued state requests), plus the screenshot tool in tools/.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "debug_client.h"
#include "host/host_display.h"
#include "session/session_process.h"
#include "stb_image.h"

namespace {

namespace fs = std::filesystem;
using debug_test::DebugClient;
using namespace std::chrono_literals;

// The value of a number, boolean or string member of a one-line JSON reply ("" when absent).
std::string member(const std::string& reply, const std::string& key) {
  const std::string tag = "\"" + key + "\":";
  const size_t at = reply.find(tag);
  if (at == std::string::npos) return "";
  size_t start = at + tag.size();
  if (start < reply.size() && reply[start] == '"') return reply.substr(start + 1, reply.find('"', start + 1) - start - 1);
  size_t end = start;
  while (end < reply.size() && std::isalnum(static_cast<unsigned char>(reply[end]))) ++end;
  return reply.substr(start, end - start);
}

// Waits for the child to end; its exit code, or -1 after `seconds` (the child is then killed).
int wait_exit(pid_t pid, double seconds) {
  const auto end = DebugClient::deadline(seconds);
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(20ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

class DebugProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(rom_) || !fs::exists(bios_)) GTEST_SKIP() << "guest programs not built";
  }
  std::vector<std::string> args(std::vector<std::string> extra) const {
    std::vector<std::string> a = {"--rom", rom_, "--rom-sha1", session_test::sha1_of_file(rom_), "--bios", bios_};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }
  std::string out() const { return session_test::slurp(dir_.file("stdout.txt")); }
  std::string err() const { return session_test::slurp(dir_.file("stderr.txt")); }

  std::string rom_ = session_test::guest_image("key_echo.gba");
  std::string bios_ = session_test::guest_image("test_bios.bin");
  test_support::ScratchDir dir_{"debug_process"};
};

// The three colour bytes of the top-left pixel of a screenshot reply.
std::string first_pixel(const std::string& reply) { return member(reply, "data").substr(0, 6); }

TEST_F(DebugProcess, HeadlessClientDrivesTheGuestAndEndsTheRun) {
  const uint16_t port = debug_test::free_port();
  // A memory dump that cannot be written: one line, and the exit code stays the save's.
  const pid_t pid = session_test::spawn_velmora(dir_.path.string(), args({"--tcp", std::to_string(port)}),
                                                {{"VELMORA_IWRAM_DUMP", "missing/iwram.bin"}});
  DebugClient c;
  ASSERT_TRUE(c.connect_retry(port, 20)) << err();
  EXPECT_NE(out().find("native: tcp_debug_server listening on 127.0.0.1:" + std::to_string(port) + "\n"),
            std::string::npos);

  EXPECT_EQ(c.request("ping"), "{\"ok\":true,\"who\":\"velmora_native\"}");
  const std::string first = c.request("{\"cmd\":\"run_status\"}");
  EXPECT_EQ(first.rfind("{\"ok\":true,\"run\":\"paused\",\"parked\":true,\"pc\":\"0x00000000\",", 0), 0u) << first;

  // A pressed: the guest copies the keys into IWRAM and paints the backdrop red.
  EXPECT_EQ(c.request("{\"cmd\":\"run_frames\",\"n\":30,\"keyinput\":\"0x3FE\"}").rfind("{\"ok\":true,\"frames\":30,", 0), 0u);
  const std::string keys = c.request("{\"cmd\":\"read_iwram\",\"addr\":\"0x03000100\",\"len\":8}");
  EXPECT_EQ(member(keys, "data").substr(0, 8), "fe030000") << keys;
  const uint32_t frames_seen = uint32_t(std::stoul(member(keys, "data").substr(8, 2), nullptr, 16));
  EXPECT_GE(frames_seen, 25u);
  const std::string regs = c.request("{\"cmd\":\"registers\"}");
  EXPECT_EQ(member(regs, "r9"), "83886080") << regs;  // the palette base the guest keeps in r9
  ASSERT_FALSE(member(regs, "cpsr").empty()) << regs;
  EXPECT_EQ(std::stoul(member(regs, "cpsr")) & 0x1F, 0x1Fu) << "System mode between frames";

  const std::string shot = c.request("{\"cmd\":\"screenshot\"}");
  EXPECT_EQ(member(shot, "w"), "240");
  EXPECT_EQ(member(shot, "h"), "160");
  EXPECT_EQ(member(shot, "data").size(), 240u * 160 * 6);
  EXPECT_EQ(first_pixel(shot).substr(2), "0000") << "red backdrop expected: " << first_pixel(shot);
  EXPECT_GE(std::stoul(first_pixel(shot).substr(0, 2), nullptr, 16), 0xF0u);

  // Save, move on, load: memory as saved; two loads of one state hash alike.
  const std::string saved_hash = c.request("{\"cmd\":\"state_hash\"}");
  EXPECT_EQ(c.request("{\"cmd\":\"savestate_save\",\"path\":\"s.state\"}"), "{\"ok\":true,\"saved\":\"s.state\"}");
  const auto bytes = test_support::read_binary(dir_.file("s.state"));
  ASSERT_GT(bytes.size(), 4u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "GBAS");
  EXPECT_EQ(c.request("{\"cmd\":\"run_frames\",\"n\":10,\"keyinput\":1023}").rfind("{\"ok\":true,\"frames\":10,", 0), 0u);
  EXPECT_NE(member(c.request("{\"cmd\":\"state_hash\"}"), "iwram"), member(saved_hash, "iwram"));
  const std::string load = c.request("{\"cmd\":\"savestate_load\",\"path\":\"s.state\"}");
  EXPECT_EQ(load.rfind("{\"ok\":true,\"pc\":", 0), 0u) << load;
  const std::string loaded_hash = c.request("{\"cmd\":\"state_hash\"}");
  for (const char* k : {"iwram", "ewram", "vram", "pal", "oam"}) EXPECT_EQ(member(loaded_hash, k), member(saved_hash, k)) << k;
  c.request("{\"cmd\":\"run_frames\",\"n\":5}");
  c.request("{\"cmd\":\"savestate_load\",\"path\":\"s.state\"}");
  EXPECT_EQ(c.request("{\"cmd\":\"state_hash\"}"), loaded_hash) << "the guest clock restarts at every load";
  EXPECT_EQ(c.request("{\"cmd\":\"savestate_save\",\"path\":\"../s.state\"}"),
            "{\"ok\":false,\"error\":\"path refused: only relative paths inside the working folder\"}");

  // Running freely, then paused again: a read in between parks and resumes by itself.
  EXPECT_EQ(c.request("{\"cmd\":\"continue\"}"), "{\"ok\":true,\"run\":\"running\"}");
  std::this_thread::sleep_for(50ms);
  // The loaded state brought back the keys it was saved with (A held).
  EXPECT_EQ(member(c.request("{\"cmd\":\"read_io\",\"addr\":\"0x04000130\",\"len\":2}"), "data"), "fe03");
  EXPECT_EQ(member(c.request("{\"cmd\":\"run_status\"}"), "run"), "running");
  const std::string paused = c.request("{\"cmd\":\"pause\"}");
  EXPECT_EQ(member(paused, "run"), "paused");
  EXPECT_EQ(member(paused, "parked"), "true");

  EXPECT_EQ(c.request("{\"cmd\":\"quit\"}"), "{\"ok\":true,\"bye\":true}");
  EXPECT_EQ(wait_exit(pid, 30), 0) << err();
  EXPECT_NE(err().find("[velmora:runtime] could not write IWRAM dump \"missing/iwram.bin\""), std::string::npos)
      << err();
  EXPECT_EQ(out().find("final_pc="), std::string::npos) << "no statistics line in this mode";
  // The driver's speed line counts the frames the client ran (45 stepped, more while running).
  const std::string speed = out().substr(std::min(out().size(), out().find("run_speed frames=")));
  ASSERT_FALSE(speed.empty()) << out();
  EXPECT_GE(std::stoull(speed.substr(std::strlen("run_speed frames="))), 45u) << speed;
  EXPECT_EQ(speed.find(" seconds=0.000 "), std::string::npos) << speed;
}

// A long run_frames whose client has gone stops at the next frame: the next client finds the
// guest a few frames on, not the whole count.
TEST_F(DebugProcess, RunFramesStopsOnceItsClientHasGone) {
  const uint16_t port = debug_test::free_port();
  const pid_t pid = session_test::spawn_velmora(dir_.path.string(), args({"--tcp", std::to_string(port)}), {});
  {
    DebugClient gone;
    ASSERT_TRUE(gone.connect_retry(port, 20)) << err();
    ASSERT_TRUE(gone.send("{\"cmd\":\"run_frames\",\"n\":100000}\n"));
    std::this_thread::sleep_for(100ms);
  }  // closed without reading the reply
  DebugClient c;
  ASSERT_TRUE(c.connect_retry(port, 20));
  const std::string status = c.request("{\"cmd\":\"run_status\"}", 10.0);
  ASSERT_FALSE(member(status, "frame").empty()) << status;
  EXPECT_LT(std::stoull(member(status, "frame")), 5000u) << status;
  EXPECT_EQ(c.request("{\"cmd\":\"quit\"}"), "{\"ok\":true,\"bye\":true}");
  EXPECT_EQ(wait_exit(pid, 30), 0) << err();
}

// The touch commands reach the game's touch mapping through the server (velmora_run's
// stand-in mapping holds A while a finger is down): a held touch shows in the guest's own key
// copy and in the key-synthesis report; a scripted tap plays on the frame clock of the
// headless run (down, then up four frames later) and is recognised as a tap.
TEST_F(DebugProcess, TouchOverTheServerReachesTheGameAndItsReports) {
  const uint16_t port = debug_test::free_port();
  const pid_t pid =
      session_test::spawn_velmora(dir_.path.string(), args({"--tcp", std::to_string(port), "--touch-holds-a"}), {});
  DebugClient c;
  ASSERT_TRUE(c.connect_retry(port, 20)) << err();
  EXPECT_EQ(c.request("{\"cmd\":\"touch_down\",\"x\":120,\"y\":80}").rfind("{\"ok\":true", 0), 0u);
  c.request("{\"cmd\":\"run_frames\",\"n\":5}");
  const std::string held = c.request("{\"cmd\":\"read_iwram\",\"addr\":\"0x03000100\",\"len\":2}");
  EXPECT_EQ(member(held, "data"), "fe03") << "the guest reads A held by the touch: " << held;
  const std::string synth = c.request("{\"cmd\":\"key_synth\"}");
  EXPECT_NE(synth.find("\"host\":1023,\"synth\":1022,\"composed\":1022"), std::string::npos) << synth;
  EXPECT_EQ(c.request("{\"cmd\":\"touch_up\",\"x\":120,\"y\":80}").rfind("{\"ok\":true", 0), 0u);
  c.request("{\"cmd\":\"run_frames\",\"n\":3}");
  EXPECT_EQ(member(c.request("{\"cmd\":\"read_iwram\",\"addr\":\"0x03000100\",\"len\":2}"), "data"), "ff03");

  const uint64_t before = std::stoull(member(c.request("{\"cmd\":\"touch_status\"}"), "events"));
  EXPECT_EQ(c.request("{\"cmd\":\"touch_tap\",\"x\":120,\"y\":80}"), "{\"ok\":true,\"queued_steps\":2}");
  EXPECT_EQ(member(c.request("{\"cmd\":\"touch_status\"}"), "script_pending"), "2");
  EXPECT_EQ(c.request("{\"cmd\":\"run_frames\",\"n\":10}").rfind("{\"ok\":true,\"frames\":10,", 0), 0u);
  const std::string status = c.request("{\"cmd\":\"touch_status\"}");
  EXPECT_EQ(member(status, "script_pending"), "0") << status;
  EXPECT_EQ(std::stoull(member(status, "events")), before + 2) << status;
  const std::string events = c.request("{\"cmd\":\"touch_events\",\"since\":" + std::to_string(before) + "}");
  const size_t down = events.find("\"phase\":\"down\"");
  const size_t up = events.find("\"phase\":\"up\"");
  ASSERT_NE(down, std::string::npos) << events;
  ASSERT_NE(up, std::string::npos) << events;
  EXPECT_LT(down, up);
  EXPECT_NE(events.find("\"source\":\"tcp\""), std::string::npos) << events;
  const std::string gestures = c.request("{\"cmd\":\"touch_gestures\"}");
  EXPECT_NE(gestures.find("\"kind\":\"tap\""), std::string::npos) << gestures;

  EXPECT_EQ(c.request("{\"cmd\":\"quit\"}"), "{\"ok\":true,\"bye\":true}");
  EXPECT_EQ(wait_exit(pid, 30), 0) << err();
}

TEST_F(DebugProcess, HeadlessRunEndsWithOneWhenThePortIsTaken) {
  const platform::SocketHandle taken = platform::socket_open_tcp();
  ASSERT_TRUE(platform::socket_bind_loopback(taken, 0));
  ASSERT_TRUE(platform::socket_listen(taken, 1));
  const uint16_t port = platform::socket_local_port(taken);
  const pid_t pid = session_test::spawn_velmora(dir_.path.string(), args({"--tcp", std::to_string(port)}), {});
  EXPECT_EQ(wait_exit(pid, 30), 1);
  platform::socket_close(taken);
  EXPECT_NE(err().find("tcp_debug_server: bind 127.0.0.1:" + std::to_string(port) + " failed"), std::string::npos)
      << err();
}

// The screenshot tool: a headless run driven to a PNG that shows what the guest painted.
TEST_F(DebugProcess, ScreenshotToolWritesThePicture) {
  if (std::system("python3 -c 'import zlib' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not installed";
  const std::string png = dir_.file("shot.png");
  std::string command = "cd '" + dir_.path.string() + "' && python3 '" + std::string(VELMORA_SOURCE_DIR) +
                        "/tools/debug_screenshot.py' --velmora-run '" + session_test::velmora_run_path() +
                        "' --frames 20 --keys A --out shot.png -- ";
  for (const std::string& a : args({})) command += "'" + a + "' ";
  command += "> tool.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << session_test::slurp(dir_.file("tool.txt"));
  int w = 0, h = 0, n = 0;
  unsigned char* pixels = stbi_load(png.c_str(), &w, &h, &n, 3);
  ASSERT_NE(pixels, nullptr) << session_test::slurp(dir_.file("tool.txt"));
  EXPECT_EQ(w, 240);
  EXPECT_EQ(h, 160);
  EXPECT_GE(pixels[0], 0xF0);  // red: A was held
  EXPECT_EQ(pixels[2], 0);
  stbi_image_free(pixels);
}

class DebugObserveProcess : public host_test::OnAnyDisplay<DebugProcess> {};

TEST_F(DebugObserveProcess, WindowedRunAnswersReadsAndQueuesStates) {
  const session_test::Env env = host_test::display_env();
  const uint16_t port = debug_test::free_port();
  const pid_t pid = session_test::spawn_velmora(
      dir_.path.string(), args({"--window", "--frames", "300", "--tcp-observe", std::to_string(port)}), env);
  DebugClient c;
  ASSERT_TRUE(c.connect_retry(port, 20)) << err();

  EXPECT_EQ(c.request("ping"), "{\"ok\":true,\"who\":\"velmora_native\"}");
  const std::string status = c.request("{\"cmd\":\"run_status\"}");
  EXPECT_EQ(member(status, "run"), "windowed") << status;
  EXPECT_EQ(member(status, "parked"), "false");
  EXPECT_EQ(c.request("{\"cmd\":\"step\"}"), "{\"ok\":false,\"error\":\"step callback not wired\"}");
  EXPECT_EQ(c.request("{\"cmd\":\"continue\"}"), "{\"ok\":true,\"run\":\"running\"}");
  EXPECT_EQ(member(c.request("{\"cmd\":\"counters\"}"), "steps"), "0");

  // Changes go through the session's own thread. The client's keys hold against the window's
  // own (written every frame) until the client changes them: the guest's copy of KEYINPUT
  // shows them frames later.
  const auto guest_frame = [&] {
    const std::string data = member(c.request("{\"cmd\":\"read_iwram\",\"addr\":\"0x03000104\",\"len\":4}"), "data");
    return data.size() == 8 ? std::stoul(data.substr(6, 2) + data.substr(4, 2) + data.substr(2, 2) + data.substr(0, 2),
                                         nullptr, 16)
                            : 0ul;
  };
  const auto keys_after_frames = [&](int frames) {
    const unsigned long until = guest_frame() + unsigned(frames);
    for (int i = 0; i < 400 && guest_frame() < until; ++i) std::this_thread::sleep_for(10ms);
    return member(c.request("{\"cmd\":\"read_iwram\",\"addr\":\"0x03000100\",\"len\":2}"), "data");
  };
  EXPECT_EQ(c.request("{\"cmd\":\"set_keyinput\",\"value\":\"0x3FE\"}"), "{\"ok\":true}");
  EXPECT_EQ(keys_after_frames(5), "fe03") << "A set by the client, held over the window's keys";
  EXPECT_EQ(keys_after_frames(5), "fe03");
  EXPECT_EQ(c.request("{\"cmd\":\"set_keyinput\",\"value\":1023}"), "{\"ok\":true}");
  EXPECT_EQ(keys_after_frames(5), "ff03") << "released by the client";
  EXPECT_EQ(c.request("{\"cmd\":\"set_break_pc\",\"value\":0}"), "{\"ok\":true}");
  const std::string frames = member(c.request("{\"cmd\":\"read_iwram\",\"addr\":\"0x03000104\",\"len\":4}"), "data");
  EXPECT_EQ(frames.size(), 8u);
  EXPECT_FALSE(member(c.request("{\"cmd\":\"registers\"}"), "r15").empty());
  EXPECT_EQ(member(c.request("{\"cmd\":\"screenshot\"}"), "data").size(), 240u * 160 * 6);

  EXPECT_EQ(c.request("{\"cmd\":\"savestate_save\",\"path\":\"o.state\"}"), "{\"ok\":true,\"saved\":\"o.state\"}");
  EXPECT_TRUE(fs::exists(dir_.path / "o.state"));
  const std::string load = c.request("{\"cmd\":\"savestate_load\",\"path\":\"o.state\"}");
  EXPECT_EQ(load.rfind("{\"ok\":true,\"pc\":", 0), 0u) << load;
  const std::string missing = c.request("{\"cmd\":\"savestate_load\",\"path\":\"absent.state\"}");
  EXPECT_EQ(missing.rfind("{\"ok\":false,\"error\":\"", 0), 0u) << missing;

  EXPECT_EQ(c.request("{\"cmd\":\"quit\"}"), "{\"ok\":true,\"bye\":true}");
  EXPECT_EQ(wait_exit(pid, 60), 0) << err();
  const std::string o = out();
  EXPECT_NE(o.find("observer_savestate_saved path=\"o.state\" ok=1\n"), std::string::npos) << o;
  EXPECT_NE(o.find("observer_savestate_loaded path=\"o.state\" ok=1\n"), std::string::npos) << o;
  EXPECT_NE(err().find("[velmora:runtime] windowed observe TCP on 127.0.0.1:" + std::to_string(port)),
            std::string::npos);
}

}  // namespace
