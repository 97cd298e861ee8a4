/*
 * Turns stored settings and the player's choices in a launcher window into command-line arguments
 * for the run that follows. The pass strips the launcher's own flags, reads the settings file,
 * then either appends the stored settings at once or fills a settings block and a descriptor and
 * opens the window through the entry it is given. On Play the edited block is brought back into
 * range, saved, and appended together with the chosen ROM and BIOS paths. The BIOS check is called
 * back from the window and takes its digest from a file-level variable, which must be set before
 * the window opens.
 */
#include "session/launcher_pass.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "common/env.h"
#include "common/identity.h"
#include "gba/bios_image_load.h"
#include "session/game_shell_paths.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMediaBufferSize = 1024;
// Index 0 belongs to Rewind and index 1 to Fast-forward, here, in the pad table and in
// kAssistNames. The pass copies the configured controls in the same order, so the tables must
// change together.
constexpr int32_t kAssistDefaultKeys[8] = {30, 31, 0, 0, 0, 0, 0, 0};
constexpr int32_t kAssistDefaultPads[8] = {109, 111, 0, 0, 0, 0, 0, 0};
const char* const kAssistNames[2] = {"Rewind", "Fast-forward"};
constexpr const char* kAssistHelp =
    "Rewind returns to a recent point kept in memory. Fast-forward runs without the normal "
    "frame limiter. Keyboard and controller controls can be changed below.";

// Compares whole arguments, so an option written with its value attached by an equals sign does
// not match the bare name.
bool is_direct_run_option(const std::string& arg) {
  for (const char* option : kDirectRunOptions)
    if (arg == option) return true;
  return false;
}

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Keeps the sensitivity within 0.25 to 4: 0.1 becomes 0.25 and 9 becomes 4. The first test is
// written negated because every comparison with NaN is false.
float clamp_gyro(float v) {
  if (!(v >= 0.25f)) return 0.25f;  // NaN too
  return v > 4.0f ? 4.0f : v;
}

// Copies text into a fixed buffer, cut to max_bytes and always terminated.
void copy_text(char* dest, size_t capacity, const std::string& text, size_t max_bytes) {
  // Without this return, capacity - 1 below would wrap around to a huge size and the cut would not
  // limit anything.
  if (capacity == 0) return;
  size_t n = text.size();
  if (n > max_bytes) n = max_bytes;
  // Leaves one byte for the terminator: 20 bytes of text into a buffer of 8 copies 7 and ends with
  // the zero at index 7.
  if (n > capacity - 1) n = capacity - 1;
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

// A text read back from a fixed buffer, never past its end.
std::string buffer_text(const char* buffer, size_t capacity) {
  return std::string(buffer, strnlen(buffer, capacity));
}

bool text_present(const char* text) { return text && *text; }

// The per-game TOML as the pass looks for it: as given, beside the program, one folder up.
std::string find_game_toml(const std::string& shell_folder, const char* toml_path) {
  if (!text_present(toml_path)) return "";
  const std::string given = toml_path;
  if (shell_path_exists(given)) return given;
  const std::string beside = shell_folder + "/" + given;
  if (shell_path_exists(beside)) return beside;
  // With the program in /opt/game/bin and a given name of game.toml, this tries
  // /opt/game/game.toml.
  const std::string above = (fs::path(shell_folder).parent_path() / given).string();
  if (shell_path_exists(above)) return above;
  return "";
}

// The digest the launcher's BIOS check compares against: the identity the game is linked
// with (a probe build carries a stand-in), set by the pass before the launcher opens.
std::string g_launcher_bios_sha1 = common::kRetailBiosSha1;

// Replaces just the last extension, so game.v1.gba gives game.v1.sav; a name without an extension
// gets .sav added.
std::string save_path_with_sav(const std::string& rom_path) {
  fs::path path(rom_path);
  path.replace_extension(".sav");
  return path.string();
}

}  // namespace

// Edits args in place: both launcher flags are removed, while direct-run options are noted but
// kept. For example {game, --launcher, --scale, 3} becomes {game, --scale, 3} with requested set.
// Both flags may end up set; run_launcher_pass settles which one wins.
LauncherPassFlags launcher_pass_take_flags(std::vector<std::string>& args) {
  LauncherPassFlags flags;
  std::vector<std::string> kept;
  kept.reserve(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    // The program name is kept unread, even if it happens to equal one of the flags.
    if (i == 0) {
      kept.push_back(args[0]);
      continue;
    }
    if (args[i] == "--launcher") {
      flags.requested = true;
      continue;
    }
    if (args[i] == "--no-launcher") {
      flags.refused = true;
      continue;
    }
    if (is_direct_run_option(args[i])) flags.direct_run = true;
    kept.push_back(args[i]);
  }
  args = std::move(kept);
  // Has the same effect as --no-launcher, so an explicit --launcher still overrides it in
  // run_launcher_pass.
  if (common::env_on("VELMORA_NO_LAUNCHER", common::EnvStyle::kOnWhenNonZero))
    flags.refused = true;
  return flags;
}

// Appends to args and leaves what is already there alone. The sharp filter, affine filter and gyro
// options are passed on just when the game offers them. The view options stand last because their
// branches return early; an option added after them would be missed on some paths.
void launcher_settings_to_args(std::vector<std::string>& args, const LauncherConfig& cfg,
                               const RunOptions& options) {
  args.push_back("--scale");
  args.push_back(std::to_string(cfg.scale));
  args.push_back("--volume");
  args.push_back(std::to_string(cfg.volume));
  args.push_back("--linear-filter");
  args.push_back(cfg.linear_filter ? "1" : "0");
  if (options.sharp_filter_offered) {
    args.push_back("--sharp-filter");
    args.push_back(cfg.sharp_filter ? "1" : "0");
  }
  if (options.affine_filter_offered) {
    args.push_back("--affine-filter");
    args.push_back(cfg.affine_filter ? "1" : "0");
  }
  args.push_back("--screen");
  // kScreenNames is indexed 0 to 4 here; a value outside that range falls back to entry 0 instead
  // of reading past the table.
  args.push_back(kScreenNames[(cfg.screen >= 0 && cfg.screen <= 4) ? cfg.screen : 0]);
  if (cfg.fullscreen != 0) args.push_back("--fullscreen=" + std::to_string(cfg.fullscreen));
  if (options.gyro_offered) {
    char text[64];
    // Six decimals are written, so 1.5 is passed as 1.500000.
    std::snprintf(text, sizeof text, "%f", double(cfg.gyro_sensitivity));
    args.push_back("--gyro-sensitivity");
    args.push_back(text);
  }
  // A maximum of exactly 240, the console's own screen width, leaves nothing to widen, so it
  // counts as not resizable.
  const bool resize_possible = options.adaptive_view_offered && options.resize_view_capable &&
                               options.resize_view_max_width > 240;
  bool resize_requested = false;
  if (cfg.adaptive_view != 0 && resize_possible) {
    args.push_back("--resize-view");
    // With fullscreen set, --resize-view goes alone and no fixed width follows. Otherwise the code
    // runs on, so a windowed run may carry both --resize-view and --view-width.
    if (cfg.fullscreen != 0) return;
    resize_requested = true;
  }
  // A game with an aspect list never reaches the widescreen setting below, even when the chosen
  // width is 240 or less and adds no argument. An index outside the list selects its first entry.
  if (options.aspect_count > 0 && options.aspect_view_widths) {
    const int index =
        (cfg.aspect_index >= 0 && cfg.aspect_index < options.aspect_count) ? cfg.aspect_index : 0;
    const uint16_t width = options.aspect_view_widths[index];
    if (width > 240) {
      args.push_back("--view-width");
      args.push_back(std::to_string(width));
    }
    return;
  }
  if (cfg.widescreen != 0) {
    // Widescreen prefers the resizable view and otherwise uses the fixed width. If adaptive view
    // has already added --resize-view above, this branch is passed over, so the option is not
    // added twice and the fixed width joins it instead.
    if (!resize_requested && options.resize_view_capable && options.resize_view_max_width > 240) {
      args.push_back("--resize-view");
      return;
    }
    if (options.widescreen_view_width > 240) {
      args.push_back("--view-width");
      args.push_back(std::to_string(options.widescreen_view_width));
    }
  }
}

// The return value tells whether status was filled in, not whether the BIOS passed: it is 0 for a
// null status and 1 otherwise. The verdict is in status->ok, which the clearing below leaves at 0
// unless the image is accepted.
int32_t verify_bios_for_launcher_with(const char* path, BiosStatus* status,
                                      const std::string& expected_bios_sha1) {
  if (!status) return 0;
  std::memset(status, 0, sizeof *status);
  if (!text_present(path)) {
    copy_text(status->message, sizeof status->message,
              "Retail Game Boy Advance BIOS required (16 KB).", 159);
    return 1;
  }
  auto image = std::make_unique<gba::BiosImage>();
  gba::bios_image_init(image.get());
  // Remains the message when the digest is empty, because the condition below then stops before
  // the load.
  std::string error = "This build carries no retail BIOS digest.";
  // An empty digest would accept any 16 KiB file.
  if (!expected_bios_sha1.empty() &&
      gba::bios_image_load(image.get(), path, expected_bios_sha1, &error)) {
    status->ok = 1;
    copy_text(status->message, sizeof status->message,
              "Retail Game Boy Advance BIOS verified (16 KB).", 159);
  } else {
    copy_text(status->message, sizeof status->message,
              error.empty() ? std::string("Invalid Game Boy Advance BIOS.") : error, 159);
  }
  // Accepted and refused images both come through here. The returns above happen before the image
  // is initialised, so they have nothing to destroy.
  gba::bios_image_destroy(image.get());
  return 1;
}

// The descriptor's callback receives a path and a status but no digest, so the expected digest has
// to come from g_launcher_bios_sha1.
int32_t verify_bios_for_launcher(const char* path, BiosStatus* status) {
  return verify_bios_for_launcher_with(path, status, g_launcher_bios_sha1);
}

// Returns true just when the player quits the window. False means the run can go on with args as
// they now stand, whether the window was skipped, failed to open or ended in Play.
bool run_launcher_pass(std::vector<std::string>& args, const RunOptions& options,
                       const LauncherEntry& entry) {
  const LauncherPassFlags flags = launcher_pass_take_flags(args);
  // The order settles conflicts: a direct-run option wins even over --launcher, and --launcher
  // wins over a refusal. The launcher flags are already gone from args on each of these returns.
  if (flags.direct_run) return false;
  if (flags.refused && !flags.requested) return false;
  if (options.session_host && options.session_host->takeover) return false;

  const std::string shell_folder = shell_program_folder(args);
  const std::string config_path =
      shell_config_file_path(shell_folder, options.config_ini_name, "config.ini");
  const std::string keybinds_path =
      shell_config_file_path(shell_folder, options.keybinds_ini_name, "keybinds.ini");

  LauncherConfig cfg;
  read_launcher_section(config_path, cfg);
  // A negative value stands for no stored choice and takes the game's default; a stored 0 or 1 is
  // left as it is.
  if (cfg.sharp_filter < 0) cfg.sharp_filter = options.sharp_filter_default ? 1 : 0;
  if (cfg.affine_filter < 0) cfg.affine_filter = options.affine_filter_default ? 1 : 0;
  if (cfg.assist_tools < 0) cfg.assist_tools = options.assist_tools_default ? 1 : 0;
  // A multiplier outside 2 to 10 is replaced by the game's default, itself clamped: a stored 0
  // with a default of 15 gives 10.
  if (cfg.assist_fast_forward_multiplier < 2 || cfg.assist_fast_forward_multiplier > 10)
    cfg.assist_fast_forward_multiplier = clamp_int(options.fast_forward_default, 2, 10);

  SolarConfig solar;
  if (options.has_solar_sensor) read_solar_section(config_path, solar);

  // An enabled ROM patch always brings the launcher up, so the patch is applied at Play.
  const bool patch_pending = options.rom_patch_supported && cfg.rom_patch_enabled != 0;
  // Skipping the window still passes the stored settings on, but adds no --rom or --bios, since
  // the remembered paths are read further down.
  if (cfg.skip_launcher != 0 && !flags.requested && !patch_pending) {
    launcher_settings_to_args(args, cfg, options);
    return false;
  }

  const std::string rom_cfg = shell_config_file_path(shell_folder, options.rom_cfg_name, "rom.cfg");
  const std::string bios_cfg =
      shell_config_file_path(shell_folder, options.bios_cfg_name, "bios.cfg");
  std::string rom_path = resolve_remembered_path(shell_read_first_line(rom_cfg), rom_cfg);
  std::string bios_path = resolve_remembered_path(shell_read_first_line(bios_cfg), bios_cfg);
  // The TOML just fills gaps: a remembered path is not replaced by it, and the file is not looked
  // for when both paths are known.
  if (rom_path.empty() || bios_path.empty()) {
    const std::string toml = find_game_toml(shell_folder, options.game_toml_path);
    if (!toml.empty()) {
      if (rom_path.empty())
        rom_path = resolve_toml_value_path(toml, read_game_toml_paths(toml, "rom", "path"));
      if (bios_path.empty())
        bios_path = resolve_toml_value_path(toml, read_game_toml_paths(toml, "bios", "path"));
    }
  }

  // Large block: on the heap.
  auto settings = std::make_unique<LauncherSettings>();
  // Fields not set below start at 0 and their text buffers read as empty. That matters for
  // patched_rom_sha1, patched_rom_crc32 and patch_source_path, which are read back after Play. The
  // type must stay plain data for this clearing to be valid.
  std::memset(settings.get(), 0, sizeof *settings);
  settings->output_method = 2;
  settings->window_scale = cfg.scale;
  settings->fullscreen = cfg.fullscreen;
  settings->linear_filter = cfg.linear_filter;
  settings->widescreen = cfg.widescreen;
  settings->adaptive_view = cfg.adaptive_view;
  settings->volume = cfg.volume;
  settings->skip_launcher = cfg.skip_launcher;
  settings->aspect_index = cfg.aspect_index;
  settings->assist_tools = cfg.assist_tools;
  settings->assist_keys[0] = cfg.assist_rewind_key;
  settings->assist_keys[1] = cfg.assist_fast_key;
  settings->assist_pads[0] = cfg.assist_rewind_pad;
  settings->assist_pads[1] = cfg.assist_fast_pad;
  settings->rom_patch_enabled = cfg.rom_patch_enabled;
  settings->screen_model = cfg.screen;
  settings->fast_forward_multiplier = cfg.assist_fast_forward_multiplier;
  settings->gyro_sensitivity = cfg.gyro_sensitivity;
  settings->sharp_filter = cfg.sharp_filter != 0 ? 1 : 0;
  settings->affine_filter = cfg.affine_filter != 0 ? 1 : 0;
  settings->audio_enabled = 1;
  settings->sample_rate = 32768;
  settings->input_source[0] = 1;
  copy_text(settings->rom_patch_path, sizeof settings->rom_patch_path, cfg.rom_patch_path, 511);
  copy_text(settings->bios_path, sizeof settings->bios_path, bios_path, 511);
  if (options.has_solar_sensor) {
    copy_text(settings->solar_zip, sizeof settings->solar_zip, solar.zip, 15);
    copy_text(settings->solar_country, sizeof settings->solar_country, solar.country, 7);
    settings->solar_source = solar.manual ? 1 : 0;
    settings->solar_level = solar.manual_step;
    settings->solar_full_sun = solar.full_sun;
  }

  // Stays empty when patches are unsupported or the folder cannot be made; the descriptor then
  // does not offer the patch option, and the launcher still opens.
  std::string patch_cache;
  if (options.rom_patch_supported) {
    const fs::path folder = fs::path(shell_folder) / "mods" / "rom-patches";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
      std::fprintf(stderr, "[velmora:launcher] patch cache unavailable: %s\n",
                   ec.message().c_str());
    } else {
      patch_cache = folder.string();
    }
  }

  // The descriptor borrows its text as raw pointers, several of them into local strings such as
  // title, config_path and patch_cache. Those strings must stay alive and unchanged until
  // run_window returns.
  LauncherDescriptor descriptor;
  std::memset(&descriptor, 0, sizeof descriptor);
  // Runs before the assignments below, so the game's own values replace any default set for the
  // same field.
  if (entry.fill_system_defaults) entry.fill_system_defaults("gba", &descriptor);
  const std::string title = text_present(options.title) ? options.title : "GBA cartridge";
  descriptor.title = title.c_str();
  descriptor.region = options.region;
  const char* rom_sha1 =
      options.launcher_rom_sha1 ? options.launcher_rom_sha1 : options.expected_rom_sha1;
  const char* sha1_list[1] = {rom_sha1};
  if (text_present(rom_sha1)) {
    descriptor.expected_sha1 = sha1_list;
    descriptor.expected_sha1_count = 1;
  }
  descriptor.widescreen_option = options.widescreen_offered && options.widescreen_view_width > 240;
  descriptor.solar_option = options.has_solar_sensor;
  descriptor.adaptive_view_option = options.adaptive_view_offered &&
                                    options.resize_view_capable &&
                                    options.resize_view_max_width > 240;
  descriptor.config_path = config_path.c_str();
  descriptor.keybinds_path = keybinds_path.c_str();
  descriptor.assist_tools_option = options.assist_tools_user_toggle;
  descriptor.assist_help = kAssistHelp;
  descriptor.assist_names = kAssistNames;
  descriptor.assist_count = descriptor.assist_tools_option ? 2 : 0;
  descriptor.assist_default_keys = kAssistDefaultKeys;
  descriptor.assist_default_pads = kAssistDefaultPads;
  descriptor.fast_forward_min = 2;
  descriptor.fast_forward_max = 10;
  descriptor.boxart_path = options.boxart_path;
  // Set on each pass before the window can call the check, so a game without its own digest gets
  // the retail one back rather than an earlier pass's value.
  g_launcher_bios_sha1 =
      text_present(options.launcher_bios_sha1) ? options.launcher_bios_sha1 : common::kRetailBiosSha1;
  descriptor.bios_verify = &verify_bios_for_launcher;
  descriptor.rom_patch_option = options.rom_patch_supported && !patch_cache.empty();
  descriptor.rom_patch_text = options.rom_patch_note;
  descriptor.rom_patch_cache_dir = patch_cache.empty() ? nullptr : patch_cache.c_str();
  descriptor.rom_patch_expected_sha1 = options.rom_patch_sha1;
  descriptor.gyro_sensitivity_option = options.gyro_offered;
  descriptor.scaling_filter_option = options.sharp_filter_offered;
  descriptor.affine_smoothing_option = options.affine_filter_offered;
  // The aspect list takes the place of the plain widescreen switch, so the window is not offered
  // both.
  if (options.widescreen_offered && options.aspect_count > 0 && options.aspect_labels) {
    descriptor.aspect_names = options.aspect_labels;
    descriptor.aspect_count = options.aspect_count;
    descriptor.aspect_list_option = 1;
    descriptor.widescreen_option = 0;
  }

  // A path named by the game comes first; otherwise it is derived from the remembered ROM. With
  // neither, save_path is not set here.
  std::string save_shown;
  if (text_present(options.launcher_save_path)) save_shown = options.launcher_save_path;
  else if (!rom_path.empty()) save_shown = save_path_with_sav(rom_path);
  if (!save_shown.empty()) descriptor.save_path = save_shown.c_str();

  const std::string window_title = title + " \xE2\x80\x94 Launcher";
  char media[kMediaBufferSize];
  std::memset(media, 0, sizeof media);
  // An entry without run_window counts as a failed window. Quit and failure both return before
  // anything is saved or appended; just Play goes on.
  const int32_t result =
      entry.run_window ? entry.run_window(window_title.c_str(), settings.get(), &descriptor,
                                          shell_folder.c_str(), rom_path.c_str(), media,
                                          sizeof media)
                       : kRunWindowFailed;
  if (result == kRunWindowQuit) return true;
  if (result != kRunWindowPlay) return false;
  media[sizeof media - 1] = '\0';

  // The window's values are brought back into range before they are written or passed on. A scale
  // of 0 or less keeps the earlier one, and a volume of 130 becomes 100.
  if (settings->window_scale > 0) cfg.scale = settings->window_scale;
  cfg.fullscreen = (settings->fullscreen >= 0 && settings->fullscreen <= 2) ? settings->fullscreen : 0;
  cfg.linear_filter = settings->linear_filter != 0;
  cfg.sharp_filter = settings->sharp_filter != 0;
  cfg.affine_filter = settings->affine_filter != 0;
  cfg.skip_launcher = settings->skip_launcher != 0;
  cfg.widescreen = settings->widescreen != 0;
  cfg.adaptive_view = settings->adaptive_view != 0;
  cfg.assist_tools = settings->assist_tools != 0;
  cfg.rom_patch_enabled = settings->rom_patch_enabled != 0;
  cfg.screen = (settings->screen_model >= 0 && settings->screen_model <= 4) ? settings->screen_model : 0;
  cfg.volume = clamp_int(settings->volume, 0, 100);
  cfg.aspect_index = (options.aspect_count > 0 && settings->aspect_index >= 0 &&
                      settings->aspect_index < options.aspect_count)
                         ? settings->aspect_index
                         : 0;
  cfg.gyro_sensitivity = clamp_gyro(settings->gyro_sensitivity);
  cfg.assist_fast_forward_multiplier = clamp_int(settings->fast_forward_multiplier, 2, 10);
  cfg.assist_rewind_key = settings->assist_keys[0];
  cfg.assist_fast_key = settings->assist_keys[1];
  cfg.assist_rewind_pad = settings->assist_pads[0];
  cfg.assist_fast_pad = settings->assist_pads[1];
  cfg.rom_patch_path = buffer_text(settings->rom_patch_path, sizeof settings->rom_patch_path);
  std::string error;
  // A failed write is reported but does not stop the run, because the same cfg is still turned
  // into arguments below.
  if (!write_launcher_section(config_path, cfg, &error))
    std::fprintf(stderr, "[lmt] launcher settings not saved: %s\n", error.c_str());

  if (options.has_solar_sensor) {
    solar.zip = buffer_text(settings->solar_zip, sizeof settings->solar_zip);
    solar.country = buffer_text(settings->solar_country, sizeof settings->solar_country);
    if (solar.country.empty()) solar.country = "us";
    solar.manual = settings->solar_source != 0;
    solar.manual_step = settings->solar_level;
    solar.full_sun = settings->solar_full_sun > 0 ? settings->solar_full_sun : 900;
    if (!write_solar_section(config_path, solar, &error))
      std::fprintf(stderr, "[lmt] solar settings not saved: %s\n", error.c_str());
  }

  const std::string media_path = buffer_text(media, sizeof media);
  // An empty path adds no --rom and leaves the remembered ROM untouched.
  if (!media_path.empty()) {
    args.push_back("--rom");
    args.push_back(media_path);
    const std::string patched_sha1 =
        buffer_text(settings->patched_rom_sha1, sizeof settings->patched_rom_sha1);
    const std::string patched_crc32 =
        buffer_text(settings->patched_rom_crc32, sizeof settings->patched_rom_crc32);
    // A patched ROM has a different digest from the one the game names, so the patched digest
    // travels with it. The CRC is passed just alongside that digest, not alone.
    if (settings->rom_patch_enabled != 0 && !patched_sha1.empty()) {
      args.push_back("--rom-sha1");
      args.push_back(patched_sha1);
      if (!patched_crc32.empty()) {
        args.push_back("--rom-crc32");
        args.push_back(patched_crc32);
      }
    }
    const std::string source =
        buffer_text(settings->patch_source_path, sizeof settings->patch_source_path);
    // Remembers the patch's source file when there is one, so the next pass starts from that file
    // and not from the patched result.
    shell_write_first_line(rom_cfg, source.empty() ? media_path : source);
  }
  const std::string chosen_bios = buffer_text(settings->bios_path, sizeof settings->bios_path);
  if (!chosen_bios.empty()) {
    args.push_back("--bios");
    args.push_back(chosen_bios);
    shell_write_first_line(bios_cfg, chosen_bios);
  }
  // Uses the corrected cfg, so the run gets the same values that were handed to the settings file.
  launcher_settings_to_args(args, cfg, options);
  return false;
}

}  // namespace velmora
