#include "session/config/game_config.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/env.h"
#include "common/identity.h"
#include "common/text.h"
#include "session/config/cli.h"


namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultConfigName = "game.toml";

// 1 when the object exists, 0 when it does not, -1 (message set) when the test itself failed.
int path_exists(const std::string& path, std::string* error) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
    if (error) *error = "cannot check config " + path + ": " + ec.message();
    return -1;
  }
  return fs::exists(st) ? 1 : 0;
}

// Something (file, folder or link, even a dangling one) sits at the path; false also when
// its status cannot be read.
bool config_path_occupied(const std::string& path) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  return !ec && fs::exists(st);
}

// Tri-state switch: unset leaves the value, "" or a leading '0' turns it off, else on.
void apply_tristate(const char* name, bool& field) {
  const auto v = common::env_get(name);
  if (!v) return;
  field = !v->empty() && (*v)[0] != '0';
}

}  // namespace

const char* retail_bios_sha1() { return common::kRetailBiosSha1; }

void game_config_apply_launch_identity(GameConfig& cfg, const LaunchIdentity& identity) {
  if (!identity.title.empty()) cfg.short_name = identity.title;
  if (!identity.expected_rom_sha1.empty())
    cfg.rom_sha1 = common::lower_ascii(identity.expected_rom_sha1);
  if (identity.expected_rom_crc32 != 0) cfg.rom_crc32 = identity.expected_rom_crc32;
}

bool game_config_load(GameConfig& cfg, std::string* error) {
  if (cfg.config_path.empty()) return true;
  const int exists = path_exists(cfg.config_path, error);
  if (exists < 0) return false;
  if (exists == 0) {
    if (cfg.config_path == kDefaultConfigName) return true;
    if (error) *error = "config file does not exist: " + cfg.config_path;
    return false;
  }

  std::error_code ec;
  fs::path file = fs::absolute(cfg.config_path, ec);
  if (ec) file = fs::path(cfg.config_path);
  file = file.lexically_normal();

  std::string region;
  if (!game_config_parse(file.string(), cfg, &region, error)) return false;
  if (region.empty()) return true;

  // Region overlays beside the file, each later one over the earlier ones.
  const fs::path overlay_dir = file.parent_path() / "config";
  std::vector<std::string> names;
  names.push_back(region + ".toml");
  if (!cfg.short_name.empty()) {
    names.push_back(cfg.short_name + "_" + region + ".toml");
    if (cfg.short_name.find('_') != std::string::npos) {
      std::string squeezed;
      for (char c : cfg.short_name)
        if (c != '_') squeezed += c;
      names.push_back(squeezed + "_" + region + ".toml");
    }
  }
  for (const std::string& name : names) {
    const std::string candidate = (overlay_dir / name).string();
    const int found = path_exists(candidate, error);
    if (found < 0) return false;
    if (found == 0) continue;
    if (!game_config_parse(candidate, cfg, nullptr, error)) return false;
  }
  return true;
}

void game_config_apply_environment(GameConfig& cfg) {
  apply_tristate("VELMORA_BIOS_HLE", cfg.bios_hle);
  apply_tristate("VELMORA_BIOS_HLE_KEEP_INTRO", cfg.bios_hle_keep_intro);
  if (const auto v = common::env_get("VELMORA_BIOS_SKIP_INTRO"))
    cfg.bios_skip_intro = (!v->empty() && (*v)[0] != '0') ? 1 : 0;
  apply_tristate("VELMORA_RESIZE_VIEW", cfg.resize_view);
  apply_tristate("VELMORA_TOUCH_EMULATION", cfg.touch_emulation);
  apply_tristate("VELMORA_VIEW_DENSITY", cfg.view_density);
  if (const auto port = common::env_i64_decimal("VELMORA_TCP_OBSERVE")) {
    if (*port >= kCliPortMin && *port <= kCliPortMax) cfg.tcp_observe_port = int32_t(*port);
  }
  if (const auto zoom = common::env_double("VELMORA_VIEW_ZOOM")) {
    if (*zoom >= 0.25 && *zoom <= 4.0) cfg.view_zoom = float(*zoom);
  }
}

bool game_config_setup(int argc, char** argv, const LaunchIdentity& identity, GameConfig& cfg,
                       std::string* error) {
  game_config_apply_launch_identity(cfg, identity);
  // A ROM named without --rom is said to be one before it could be read as a configuration.
  const std::string image = bare_image_argument(argc, argv);
  if (!image.empty()) {
    if (error) *error = bare_image_message(image);
    return false;
  }
  find_config_arg(argc, argv, cfg.config_path);
  std::string load_error;
  if (!game_config_load(cfg, &load_error)) {
    // Only a file that is there and cannot be used stops the run; with nothing at the path
    // (or a path whose status cannot be read) the run goes on with the defaults.
    if (config_path_occupied(cfg.config_path)) {
      if (error) *error = load_error;
      return false;
    }
    std::fprintf(stderr, "[velmora:runtime] %s; running with the default configuration\n", load_error.c_str());
  }
  if (!parse_command_line(argc, argv, cfg, error)) return false;
  game_config_apply_environment(cfg);
  return true;
}

}  // namespace velmora
