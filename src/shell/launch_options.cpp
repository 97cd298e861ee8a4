/*
 * Fills two plain records from constants: the digests the player's dumps are compared against, and
 * the launch options of this game. Neither function keeps state, so the caller owns the result and
 * may add to it, as game_main does with the seams and the launcher fields.
 */
#include "shell/launch_options.h"

#include "common/identity.h"
#include "session/config/cli.h"

namespace velmora {

ShellIdentity shell_builtin_identity() {
  ShellIdentity identity;
  identity.retail_bios_sha1 = common::kRetailBiosSha1;
  identity.game_rom_sha1 = common::kGameRomSha1;
  identity.game_rom_crc32 = parse_crc32_text(common::kGameRomCrc32);
  return identity;
}

RunOptions game_run_options(const char* rom_sha1, uint32_t rom_crc32) {
  RunOptions options;
  options.title = kGameTitle;
  options.expected_rom_sha1 = rom_sha1;
  options.expected_rom_crc32 = rom_crc32;
  options.extended_view_max_width = 240;
  // The launcher pass offers its wide and resizable views for widths above 240 alone, so this
  // limit keeps the resize offer off.
  options.resize_view_max_width = 240;
  options.resize_view_max_height = 160;
  options.resize_view_capable = false;
  options.view_density_default = false;
  options.view_pixel_pitch_mm = 0.3f;
  options.resume_suspend_state = false;
  options.resizable_window = true;
  options.show_fps_in_title = false;
  options.assist_tools_user_toggle = false;
  options.assist_tools_default = true;
  options.fast_forward_default = 4;
  options.rewind_seconds = 0;
  options.rewind_interval_frames = 15;
  options.touch_claims = 0;
  options.touch_pad_default = -1;
  options.has_solar_sensor = false;
  options.gyro_calibration = 1.0f;
  options.region = "USA";
  options.game_toml_path = "config/game.toml";
  return options;
}

}  // namespace velmora
