// The launcher test host: opens the real launcher window the way the game shell does, with
// a descriptor for --profile (default gba) that expects the synthetic ROM's SHA-1 and a
// BIOS check in the shell's words that accepts exactly one given 16 KiB file
// (--bios-accept). It reads bios.cfg as the shell does, passes --media as the media to
// preselect, --save as the battery save the game card shows, --in-game as a launcher
// opened from a running game and --assist as a host with two assist actions; --binds and
// --config give the binding and configuration files, --build-block a host that builds
// (see offer_build_block), --toolchain one whose build tools are missing and --disc-verdict
// a fake disc identification; --mods a host with the fake mod store (--mods-refuse: its
// Play step refuses; it prints "mods_apply=<path> refused=<0|1>" when Play applies the
// mods) and --rom-patch <file> a game that offers ROM patching with that patch chosen and
// switched on; --players N sets the host's player count, --tpak <file> puts a transfer pak
// holding that cartridge in player 1's slot and --identity offers the online nickname. Prints
// "result=<n> media=<path>" and the returned settings as key=value lines on standard
// output. The launcher writes its remembered paths beside this program, so each test runs
// a copy in its own folder. --netplay hands the window a simulated lobby server (lobbies
// to browse, a guest who joins the lobby the player hosts) and prints the launch record's
// active flag as netplay_match_active. No runtime: only the launcher library and the layers
// below.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/digest.h"
#include "launcher/fake_mod_ops.h"
#include "launcher/fake_netplay.h"
#include "launcher/file_helpers.h"
#include "launcher/mods/mods_rules.h"
#include "launcher/remembered_paths.h"
#include "launcher/window/host_descriptor.h"
#include "launcher/window/run_loop.h"
#include "support/gl_driver_keep.h"

#if defined(__SANITIZE_ADDRESS__)
// The system D-Bus and X libraries keep caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libX11.so\n";
}
#endif

namespace {

std::string g_accepted_sha1;  // of the one BIOS file the fake check accepts

std::string file_sha1(const char* path, size_t* size) {
  std::vector<uint8_t> bytes;
  if (!file_read_all(path, bytes)) return "";
  *size = bytes.size();
  return launcher_test::sha1_hex(bytes);
}

void say(BiosStatus* status, const std::string& text) {
  std::snprintf(status->message, sizeof status->message, "%s", text.c_str());
}

int32_t host_bios_verify(const char* path, BiosStatus* status) {
  if (!status) return 0;
  std::memset(status, 0, sizeof *status);
  if (!path || !*path) {
    say(status, "Retail Game Boy Advance BIOS required (16 KB).");
    return 1;
  }
  size_t size = 0;
  const std::string digest = file_sha1(path, &size);
  if (digest.empty()) {
    say(status, std::string("open failed: ") + path);
  } else if (size != 16384) {
    say(status, "BIOS size mismatch: expected 16384 bytes, got " + std::to_string(size));
  } else if (digest != g_accepted_sha1) {
    say(status, "BIOS SHA-1 mismatch: got " + digest + " expected " + g_accepted_sha1);
  } else {
    status->ok = 1;
    say(status, "Retail Game Boy Advance BIOS verified (16 KB).");
  }
  return 1;
}

const char* arg_value(int argc, char** argv, const char* name) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return nullptr;
}

bool arg_flag(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return true;
  return false;
}

void print_settings(const LauncherSettings& s) {
  std::printf("skip_launcher=%d\n", s.skip_launcher);
  std::printf("bios_path=%s\n", s.bios_path);
  std::printf("window_scale=%d\n", s.window_scale);
  std::printf("volume=%d\n", s.volume);
  std::printf("screen_model=%d\n", s.screen_model);
  std::printf("rom_patch_enabled=%d\n", s.rom_patch_enabled);
  std::printf("input_source0=%d\n", s.input_source[0]);
  std::printf("controller_type0=%d\n", s.controller_type[0]);
  std::printf("assist_keys0=%d\n", s.assist_keys[0]);
}

}  // namespace

int main(int argc, char** argv) {
  test_support::keep_gl_driver_loaded();
  const char* profile = arg_value(argc, argv, "--profile");
  if (const char* accepted = arg_value(argc, argv, "--bios-accept")) {
    size_t size = 0;
    g_accepted_sha1 = file_sha1(accepted, &size);
    if (size != 16384) g_accepted_sha1.clear();
  }
  const char* save = arg_value(argc, argv, "--save");
  launcher_test::HostRecords records(profile, &host_bios_verify, arg_flag(argc, argv, "--in-game"),
                                     save ? save : "");
  if (arg_flag(argc, argv, "--assist")) launcher_test::offer_assist_actions(records.descriptor);
  if (const char* binds = arg_value(argc, argv, "--binds")) records.descriptor.keybinds_path = binds;
  if (const char* config = arg_value(argc, argv, "--config")) records.descriptor.config_path = config;
  if (const char* players = arg_value(argc, argv, "--players"))
    records.descriptor.player_count = std::atoi(players);
  if (arg_flag(argc, argv, "--identity")) records.descriptor.identity_option = 1;
  if (const char* cartridge = arg_value(argc, argv, "--tpak")) {
    records.settings.tpak_inserted[0] = 1;
    std::snprintf(records.settings.tpak_rom_path[0], sizeof records.settings.tpak_rom_path[0],
                  "%s", cartridge);
  }
  if (arg_flag(argc, argv, "--build-block"))
    launcher_test::offer_build_block(records.descriptor, arg_value(argc, argv, "--job"));
  if (arg_flag(argc, argv, "--toolchain")) launcher_test::offer_toolchain(records.descriptor);
  if (const char* verdict = arg_value(argc, argv, "--disc-verdict")) {
    launcher_test::g_disc_verdict = std::atoi(verdict);
    records.descriptor.disc_identify = &launcher_test::fake_disc_identify;
  }
  LauncherSettings* settings = &records.settings;
  static launcher_test::FakeLobbyServer server;
  static NetplayOps netplay{};
  if (arg_flag(argc, argv, "--netplay")) {
    launcher_test::fake_netplay_host_scene(server);
    netplay = launcher_test::fake_netplay_ops(&server);
    records.descriptor.netplay_option = 1;
    records.descriptor.netplay_ops = &netplay;
    std::snprintf(settings->player_name, sizeof settings->player_name, "Tester");
  }
  remembered_path_read("bios.cfg", settings->bios_path, sizeof settings->bios_path);
  launcher_test::FakeMods mods;
  mods.echo_apply = true;
  mods.refuse_apply = arg_flag(argc, argv, "--mods-refuse");
  if (arg_flag(argc, argv, "--mods")) launcher_set_mod_ops(&mods.ops);
  const std::string patch_cache = (std::filesystem::current_path() / "patch_cache").string();
  if (const char* patch = arg_value(argc, argv, "--rom-patch")) {
    records.descriptor.rom_patch_option = 1;
    records.descriptor.rom_patch_cache_dir = patch_cache.c_str();
    std::error_code ignored;
    std::filesystem::create_directories(patch_cache, ignored);  // as the shell makes its own
    settings->rom_patch_enabled = 1;
    std::snprintf(settings->rom_patch_path, sizeof settings->rom_patch_path, "%s", patch);
  }

  char media[1024] = {};
  const int32_t result =
      run_window("Morvessa: Lumetide \xE2\x80\x94 Launcher", settings, &records.descriptor, nullptr,
                 arg_value(argc, argv, "--media"), media, sizeof media);
  launcher_set_mod_ops(nullptr);
  std::printf("result=%d media=%s\n", result, media);
  print_settings(*settings);
  int32_t netplay_active = 0;
  std::memcpy(&netplay_active, settings->netplay_match, sizeof netplay_active);
  std::printf("netplay_match_active=%d\n", netplay_active);
  std::fflush(stdout);
  return 0;
}
