// The run's configuration record and the per-game TOML files that fill it. Layers, lowest
// first: defaults, the launch identity, the TOML file and its region overlays, the command
// line, the environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// Digest of the retail console BIOS the program was built against (build setting).
const char* retail_bios_sha1();

struct GameConfig {
  std::string config_path = "game.toml";
  std::string short_name;
  std::string bios_path;
  std::string bios_sha1 = retail_bios_sha1();
  uint32_t bios_crc32 = 0;
  std::string rom_path;
  std::string rom_sha1;
  uint32_t rom_crc32 = 0;
  std::string save_path;
  std::optional<uint32_t> save_type;  // gba::SaveTypeCode 1..4 when present
  uint64_t save_size = 0;             // 0: the type's default size
  int32_t steps = 16;
  int32_t frames = -1;
  int32_t scale = 3;
  int32_t tcp_port = 0;
  bool steps_set = false;
  bool frames_set = false;
  bool window_set = false;
  bool quiet = false;
  bool window = false;
  std::string dump_bmp_path;
  std::string dump_png_path;
  std::string load_state_path;
  std::string screen;
  int32_t fullscreen = 0;
  int32_t volume = 100;
  bool linear_filter = false;
  bool sharp_filter = false;
  bool affine_filter = false;
  float gyro_sensitivity = 0.25f;
  bool audio_shadow = false;
  bool bios_hle = false;
  bool bios_hle_keep_intro = false;
  int32_t bios_skip_intro = -1;  // -1 not set, 0 no, 1 yes
  int32_t view_width = 240;
  bool resize_view = false;
  bool touch_emulation = false;
  bool view_density = false;
  float view_zoom = 1.0f;
  int32_t tcp_observe_port = 0;
  // Set when the path came from "--bios" / "--rom": such a path must pass its check
  // instead of quietly giving way to the remembered one.
  bool bios_path_from_cli = false;
  bool rom_path_from_cli = false;
};

// What the game's launch options contribute before any file is read.
struct LaunchIdentity {
  std::string title;
  std::string expected_rom_sha1;
  uint32_t expected_rom_crc32 = 0;
};

void game_config_apply_launch_identity(GameConfig& cfg, const LaunchIdentity& identity);

// Reads config_path and its region overlays. True also when there is no file at the
// default name; false with a message otherwise.
bool game_config_load(GameConfig& cfg, std::string* error);

// Reads one file onto cfg. region_out (when given) receives [game] default_region.
bool game_config_parse(const std::string& path, GameConfig& cfg, std::string* region_out,
                       std::string* error);

// A path value of a file, resolved against the folder of that file and normalised.
std::string config_resolve_path(const std::string& value, const std::string& folder);

// Trims blanks, then drops one pair of enclosing double quotes.
std::string config_trim_value(const std::string& raw);

// The environment variables that replace configured fields after the command line:
// VELMORA_BIOS_HLE, VELMORA_BIOS_HLE_KEEP_INTRO, VELMORA_BIOS_SKIP_INTRO,
// VELMORA_RESIZE_VIEW, VELMORA_TOUCH_EMULATION, VELMORA_VIEW_DENSITY (tri-state),
// VELMORA_TCP_OBSERVE (1..65535) and VELMORA_VIEW_ZOOM (0.25..4.0); out-of-range values are
// ignored.
void game_config_apply_environment(GameConfig& cfg);

// The whole configuration stage of a run: launch identity, pre-scan, TOML, command line,
// environment. False with a one-line message when the run must not start.
bool game_config_setup(int argc, char** argv, const LaunchIdentity& identity, GameConfig& cfg,
                       std::string* error);

}  // namespace velmora
