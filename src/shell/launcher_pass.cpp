/*
 * Runs the launcher step between the command line and the game, and turns what the player chose
 * into ordinary session arguments. launcher_pass_run drives it: it strips the shell's own
 * switches, reads config.ini, copies the settings into the record the window edits, and after Play
 * takes them back, saves them and appends them to args. After Quit only the edits are merged into
 * the file, and when the stored setting skips the window the arguments come from the file alone.
 * The BIOS digest is a global that fill_descriptor has to set before the window can call the
 * check.
 */
#include "shell/launcher_pass.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "common/env.h"
#include "common/identity.h"
#include "common/text.h"
#include "gba/bios_image_load.h"
#include "launcher/host_notes.h"
#include "session/config/cli.h"
#include "session/config/game_config.h"
#include "session/config/game_settings.h"
#include "shell/shell_paths.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// The window receives this size along with the buffer, and the chosen path is read back under the
// same bound.
constexpr size_t kMediaBufferSize = 1024;
// Slot 0 is rewind and slot 1 fast-forward, the order of kAssistNames and of the assist_keys and
// assist_pads copies in both directions. The descriptor keeps pointers to these arrays, which is
// why they have static lifetime.
constexpr int32_t kAssistDefaultKeys[8] = {30, 31, 0, 0, 0, 0, 0, 0};
constexpr int32_t kAssistDefaultPads[8] = {109, 111, 0, 0, 0, 0, 0, 0};
const char* const kAssistNames[2] = {"Rewind", "Fast-forward"};
constexpr const char* kAssistHelp =
    "Rewind returns to a recent point kept in memory. Fast-forward runs without the normal "
    "frame limiter. Keyboard and controller controls can be changed below.";

// Exact match of the whole word. The usage text is printed from the same list, so an entry added
// there both keeps the launcher away and shows up in the help.
bool is_direct_run_option(const std::string& arg) {
  for (const char* option : kDirectRunOptions)
    if (arg == option) return true;
  return false;
}

// Expects lo <= hi. With the limits 2 and 10, a 1 becomes 2 and a 12 becomes 10.
int clamp_int(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Appends the arguments that give one game setting, as its row spells them.
void append_setting(std::vector<std::string>& args, const GameSetting& row,
                    const SettingValue& value) {
  for (std::string& word : game_setting_arguments(row, value)) args.push_back(std::move(word));
}

// Copies text into a fixed buffer, cut to max_bytes and always terminated.
void copy_text(char* dest, size_t capacity, const std::string& text, size_t max_bytes) {
  common::copy_text(dest, capacity, text.c_str(), max_bytes);
}

// A text read back from a fixed buffer, never past its end.
std::string buffer_text(const char* buffer, size_t capacity) {
  return std::string(buffer, strnlen(buffer, capacity));
}

// Null and empty count alike as not given, so an optional text may be left either way.
bool text_present(const char* text) { return text && *text; }

// The per-game TOML as the pass looks for it: as given, beside the program, one folder up.
std::string find_game_toml(const std::string& shell_folder, const char* toml_path) {
  if (!text_present(toml_path)) return "";
  const std::string given = toml_path;
  if (shell_path_exists(given)) return given;
  const std::string beside = shell_folder + "/" + given;
  if (shell_path_exists(beside)) return beside;
  const std::string above = (fs::path(shell_folder).parent_path() / given).string();
  if (shell_path_exists(above)) return above;
  return "";
}

// The digest the launcher's BIOS check compares against: the identity the game is linked
// with (a probe build carries a stand-in), set by the pass before the launcher opens.
std::string g_launcher_bios_sha1 = common::kRetailBiosSha1;

// Swaps the last extension only: a.b.gba becomes a.b.sav, and a name without an extension gets
// .sav added.
std::string save_path_with_sav(const std::string& rom_path) {
  fs::path path(rom_path);
  path.replace_extension(".sav");
  return path.string();
}

// The files the pass reads and writes, beside the program unless the game names others.
struct ShellFiles {
  // Also the start of the TOML search, the parent of the patch cache and the folder handed to the
  // window.
  std::string folder;
  std::string config;    // config.ini
  std::string keybinds;  // keybinds.ini
  std::string rom_cfg;   // remembered ROM path
  std::string bios_cfg;  // remembered BIOS path
};

ShellFiles shell_files(const std::vector<std::string>& args, const RunOptions& options) {
  ShellFiles files;
  files.folder = shell_program_folder(args);
  files.config = shell_config_file_path(files.folder, options.config_ini_name, "config.ini");
  files.keybinds = shell_config_file_path(files.folder, options.keybinds_ini_name, "keybinds.ini");
  files.rom_cfg = shell_config_file_path(files.folder, options.rom_cfg_name, "rom.cfg");
  files.bios_cfg = shell_config_file_path(files.folder, options.bios_cfg_name, "bios.cfg");
  return files;
}

// Whether the launcher stays away before anything is read: a direct-run option, a refusal
// without "--launcher", or a host that takes the session over.
bool launcher_kept_away(const LauncherPassFlags& flags, const RunOptions& options) {
  // A direct-run option wins even over "--launcher". The next test is weaker: with both
  // "--launcher" and "--no-launcher" given, the refusal is dropped.
  if (flags.direct_run) return true;
  if (flags.refused && !flags.requested) return true;
  // A takeover also beats "--launcher". The pointer is tested first because a run may have no
  // session host.
  return options.session_host && options.session_host->takeover;
}

// [Launcher] of config.ini, with the game's choices where the file leaves them to it.
LauncherConfig read_settings_with_game_defaults(const std::string& config_path,
                                                const RunOptions& options) {
  LauncherConfig cfg;
  read_launcher_section(config_path, cfg);
  // A negative value marks a setting the file leaves open. These three lines close it with the
  // game's default, so the window and the argument builder never meet the open state.
  if (cfg.sharp_filter < 0) cfg.sharp_filter = options.sharp_filter_default ? 1 : 0;
  if (cfg.affine_filter < 0) cfg.affine_filter = options.affine_filter_default ? 1 : 0;
  if (cfg.assist_tools < 0) cfg.assist_tools = options.assist_tools_default ? 1 : 0;
  // An out-of-range value is replaced by the game's default, not moved to the nearest end: a
  // stored 50 with a default of 4 gives 4, not 10. The default itself is clamped, so the result
  // lies within 2 to 10 in each case.
  if (cfg.assist_fast_forward_multiplier < 2 || cfg.assist_fast_forward_multiplier > 10)
    cfg.assist_fast_forward_multiplier = clamp_int(options.fast_forward_default, 2, 10);
  return cfg;
}

// skip_launcher set, no "--launcher", and no ROM patch waiting (an enabled patch always
// brings the launcher up, so the patch is applied at Play).
bool skipped_by_setting(const LauncherConfig& cfg, const LauncherPassFlags& flags,
                        const RunOptions& options) {
  // A patch switch left on in the file does not hold the launcher open when the game supports no
  // patches.
  const bool patch_pending = options.rom_patch_supported && cfg.rom_patch_enabled != 0;
  return cfg.skip_launcher != 0 && !flags.requested && !patch_pending;
}

// The ROM and BIOS the launcher opens with: the remembered paths, else the per-game TOML's.
struct StartingMedia {
  std::string rom;
  std::string bios;
};

// The [rom] and [bios] paths of the per-game TOML where the media has none, read as the
// game reads them (its reader and its settings table); a file the reader refuses gives
// none, its reason on standard error.
void take_game_toml_media(const std::string& toml, StartingMedia& media) {
  GameConfig game;
  std::string error;
  // The whole file is parsed into a scratch config, of which two paths are used; its other
  // settings have no effect on this pass. On a refusal media keeps what it already had.
  if (!game_config_parse(toml, game, nullptr, &error)) {
    std::fprintf(stderr, "[lmt] %s\n", error.c_str());
    return;
  }
  // Each path is filled on its own: a remembered ROM stays although the TOML names another one,
  // while a BIOS still empty is taken from the file.
  if (media.rom.empty()) media.rom = game_setting("rom_path").field.get(game).text;
  if (media.bios.empty()) media.bios = game_setting("bios_path").field.get(game).text;
}

StartingMedia starting_media(const ShellFiles& files, const RunOptions& options) {
  StartingMedia media;
  media.rom = resolve_remembered_path(shell_read_first_line(files.rom_cfg), files.rom_cfg);
  media.bios = resolve_remembered_path(shell_read_first_line(files.bios_cfg), files.bios_cfg);
  // The TOML is looked for only while a path is missing, so a faulty one draws no message here
  // once both paths are remembered.
  if (!media.rom.empty() && !media.bios.empty()) return media;
  const std::string toml = find_game_toml(files.folder, options.game_toml_path);
  if (!toml.empty()) take_game_toml_media(toml, media);
  return media;
}

// Files the command line names that are not there, each said on standard error and kept for
// the launcher, which shows it where it shows that file (the BIOS row; the game card for the
// per-game file, where the ROM it names would show).
struct MissingNamedFiles {
  std::string media;
  std::string bios;
};

// Hands the text back so that a caller can print and store a message in one expression.
std::string said_missing(const std::string& text) {
  std::fprintf(stderr, "[lmt] %s\n", text.c_str());
  return text;
}

MissingNamedFiles missing_named_files(const std::vector<std::string>& args,
                                      const StartingMedia& media) {
  MissingNamedFiles missing;
  std::string bios;
  // Stops one short of the end so that args[i + 1] exists; a trailing "--bios" without a value is
  // passed over. There is no break, so with "--bios a.bin --bios b.bin" it is b.bin that gets
  // checked.
  for (size_t i = 1; i + 1 < args.size(); ++i)
    if (args[i] == "--bios") bios = args[i + 1];
  if (!bios.empty() && !shell_path_exists(bios))
    missing.bios = said_missing("--bios " + bios + " names no file, so it was not used; " +
                                (media.bios.empty() ? std::string("choose the BIOS here.")
                                                    : "the launcher shows the BIOS it remembers."));
  std::vector<char*> argv;
  // The pointers borrow the texts of args, which is const here and outlives their use. The cast is
  // there to fit the char** parameter.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  std::string config;
  find_config_arg(int(argv.size()), argv.data(), config);
  bool config_flag = false;
  // Tells a value given through "--config" from a path that stands alone, so the message can quote
  // the command line the way it was typed.
  for (size_t i = 1; i + 1 < args.size(); ++i)
    if (args[i] == "--config" && args[i + 1] == config) config_flag = true;
  if (!config.empty() && !shell_path_exists(config))
    missing.media = said_missing(
        (config_flag ? "--config " + config : config + " (a per-game file on the command line)") +
        " names no file, so the launcher opened without it; the game cannot start with it.");
  return missing;
}

// The settings record the launcher edits, filled from the two sections (a large block: on
// the heap).
std::unique_ptr<LauncherSettings> launcher_settings_record(const LauncherConfig& cfg,
                                                           const SolarConfig& solar,
                                                           const std::string& bios_path,
                                                           const RunOptions& options) {
  auto settings = std::make_unique<LauncherSettings>();
  // Fields not set below stay 0 and text buffers stay empty, including the solar ones when the
  // game has no sensor. Clearing by bytes needs the record to stay a plain one: a std::string
  // member would be broken by it.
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
  // These three, like output_method above, do not come from config.ini and are not read by
  // take_back_settings, so a change the window makes to them is not kept.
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
  return settings;
}

// mods/rom-patches beside the program, created; "" when the game offers no patches or the
// folder cannot be made.
std::string patch_cache_folder(const std::string& shell_folder, const RunOptions& options) {
  if (!options.rom_patch_supported) return "";
  const fs::path folder = fs::path(shell_folder) / "mods" / "rom-patches";
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The error code decides, not the return value of create_directories, which is false for a
  // folder that already exists.
  if (!ec) return folder.string();
  std::fprintf(stderr, "[velmora:launcher] patch cache unavailable: %s\n", ec.message().c_str());
  return "";
}

// The descriptor the launcher reads, with the texts it points into (kept alive beside it).
struct LauncherWindowTexts {
  // The descriptor holds pointers into its sibling members, so an object that has been filled must
  // not be copied or moved, and has to live until the window call returns.
  std::string title;
  const char* sha1_list[1] = {nullptr};
  std::string save_shown;
  std::string patch_cache;
  LauncherDescriptor descriptor;
};

void fill_descriptor(LauncherWindowTexts& t, const ShellFiles& files, const std::string& rom_path,
                     const RunOptions& options, const LauncherEntry& entry) {
  LauncherDescriptor& d = t.descriptor;
  // The order matters: clear, then the entry's system defaults, then this game's values, which win
  // where both set a field. Clearing after the hook would throw its defaults away.
  std::memset(&d, 0, sizeof d);
  if (entry.fill_system_defaults) entry.fill_system_defaults("gba", &d);
  t.title = text_present(options.title) ? options.title : "GBA cartridge";
  d.title = t.title.c_str();
  d.region = options.region;
  const char* rom_sha1 =
      options.launcher_rom_sha1 ? options.launcher_rom_sha1 : options.expected_rom_sha1;
  // The descriptor wants an array of digests, so the single pointer is parked in t, which outlives
  // this function. With no digest known, the list and its count stay as the steps above left them.
  t.sha1_list[0] = rom_sha1;
  if (text_present(rom_sha1)) {
    d.expected_sha1 = t.sha1_list;
    d.expected_sha1_count = 1;
  }
  // 240 is the native width of the GBA screen, so a view of exactly 240 pixels would add nothing
  // and is not offered.
  d.widescreen_option = options.widescreen_offered && options.widescreen_view_width > 240;
  d.solar_option = options.has_solar_sensor;
  // The same condition as resize_possible in launcher_settings_to_args. If the two drift apart,
  // the window offers a choice that produces no argument, or hides one that would.
  d.adaptive_view_option = options.adaptive_view_offered && options.resize_view_capable &&
                           options.resize_view_max_width > 240;
  d.config_path = files.config.c_str();
  d.keybinds_path = files.keybinds.c_str();
  d.assist_tools_option = options.assist_tools_user_toggle;
  d.assist_help = kAssistHelp;
  d.assist_names = kAssistNames;
  // The names, help and default controls are set regardless; a count of 0 marks the lists as empty
  // when the tools are not the player's to switch.
  d.assist_count = d.assist_tools_option ? 2 : 0;
  d.assist_default_keys = kAssistDefaultKeys;
  d.assist_default_pads = kAssistDefaultPads;
  // These limits have to agree with the 2 to 10 used when the settings are read and when they are
  // taken back.
  d.fast_forward_min = 2;
  d.fast_forward_max = 10;
  d.boxart_path = options.boxart_path;
  // The bios_verify callback receives a path and a status but no context, so the digest reaches it
  // through the global.
  g_launcher_bios_sha1 =
      text_present(options.launcher_bios_sha1) ? options.launcher_bios_sha1 : common::kRetailBiosSha1;
  d.bios_verify = &verify_bios_for_launcher;
  t.patch_cache = patch_cache_folder(files.folder, options);
  // When the cache folder could not be made, the patch offer is withdrawn although the game
  // supports patches.
  d.rom_patch_option = options.rom_patch_supported && !t.patch_cache.empty();
  d.rom_patch_text = options.rom_patch_note;
  d.rom_patch_cache_dir = t.patch_cache.empty() ? nullptr : t.patch_cache.c_str();
  d.rom_patch_expected_sha1 = options.rom_patch_sha1;
  d.gyro_sensitivity_option = options.gyro_offered;
  d.scaling_filter_option = options.sharp_filter_offered;
  d.affine_smoothing_option = options.affine_filter_offered;
  // A list of aspects replaces the plain widescreen switch, so the window gets one of the two and
  // never both. launcher_settings_to_args gives the list the same precedence.
  if (options.widescreen_offered && options.aspect_count > 0 && options.aspect_labels) {
    d.aspect_names = options.aspect_labels;
    d.aspect_count = options.aspect_count;
    d.aspect_list_option = 1;
    d.widescreen_option = 0;
  }
  // A path given by the caller comes first. Otherwise /roms/lmt.gba is shown with /roms/lmt.sav,
  // and without a ROM there is no save to show.
  if (text_present(options.launcher_save_path)) t.save_shown = options.launcher_save_path;
  else if (!rom_path.empty()) t.save_shown = save_path_with_sav(rom_path);
  if (!t.save_shown.empty()) d.save_path = t.save_shown.c_str();
}

// What the player chose, back into the two sections' records.
void take_back_settings(const LauncherSettings& s, const RunOptions& options, LauncherConfig& cfg,
                        SolarConfig& solar) {
  // A scale of 0 or less keeps the earlier one, unlike the checks below, which fall back to a
  // fixed value or the nearest limit.
  if (s.window_scale > 0) cfg.scale = s.window_scale;
  cfg.fullscreen =
      game_setting_within(game_setting("fullscreen_mode"), s.fullscreen) ? s.fullscreen : 0;
  // Switches are reduced to 0 or 1 here, so save_changes_on_quit does not mistake a 2 in place of
  // a 1 for an edit.
  cfg.linear_filter = s.linear_filter != 0;
  cfg.sharp_filter = s.sharp_filter != 0;
  cfg.affine_filter = s.affine_filter != 0;
  cfg.skip_launcher = s.skip_launcher != 0;
  cfg.widescreen = s.widescreen != 0;
  cfg.adaptive_view = s.adaptive_view != 0;
  cfg.assist_tools = s.assist_tools != 0;
  cfg.rom_patch_enabled = s.rom_patch_enabled != 0;
  // The range matches the five entries of kScreenNames that launcher_settings_to_args can pick
  // from.
  cfg.screen = (s.screen_model >= 0 && s.screen_model <= 4) ? s.screen_model : 0;
  cfg.volume = game_setting_clamp(game_setting("volume"), s.volume);
  // Anything outside the game's list becomes 0, and so does each index when the game has no list
  // at all.
  cfg.aspect_index =
      (options.aspect_count > 0 && s.aspect_index >= 0 && s.aspect_index < options.aspect_count)
          ? s.aspect_index
          : 0;
  cfg.gyro_sensitivity =
      game_setting_clamp(game_setting("gyro_sensitivity"), s.gyro_sensitivity);
  cfg.assist_fast_forward_multiplier = clamp_int(s.fast_forward_multiplier, 2, 10);
  cfg.assist_rewind_key = s.assist_keys[0];
  cfg.assist_fast_key = s.assist_keys[1];
  cfg.assist_rewind_pad = s.assist_pads[0];
  cfg.assist_fast_pad = s.assist_pads[1];
  cfg.rom_patch_path = buffer_text(s.rom_patch_path, sizeof s.rom_patch_path);
  // Without a sensor the solar record stays as the caller passed it, and the save functions do not
  // write it either.
  if (!options.has_solar_sensor) return;
  solar.zip = buffer_text(s.solar_zip, sizeof s.solar_zip);
  solar.country = buffer_text(s.solar_country, sizeof s.solar_country);
  // An empty country becomes "us", and a full_sun of 0 or less becomes 900 below, so both leave
  // here with a usable value.
  if (solar.country.empty()) solar.country = "us";
  solar.manual = s.solar_source != 0;
  solar.manual_step = s.solar_level;
  solar.full_sun = s.solar_full_sun > 0 ? s.solar_full_sun : 900;
}

// A failed write is reported and otherwise ignored: the next start reads the older file.
void save_settings(const std::string& config_path, const LauncherConfig& cfg,
                   const SolarConfig& solar, const RunOptions& options) {
  std::string error;
  if (!write_launcher_section(config_path, cfg, &error))
    std::fprintf(stderr, "[lmt] launcher settings not saved: %s\n", error.c_str());
  // The two sections are written independently: a failure of the first neither stops nor undoes
  // the second.
  if (options.has_solar_sensor && !write_solar_section(config_path, solar, &error))
    std::fprintf(stderr, "[lmt] solar settings not saved: %s\n", error.c_str());
}

// Quit keeps what the player changed without pinning what the file left to the game: each
// field that differs from what the window was given is laid over the section as the file
// holds it, and a section nobody changed is not written at all.
void save_changes_on_quit(const std::string& config_path, const LauncherSettings& edited,
                          const RunOptions& options, const SolarConfig& solar_read) {
  // Three records are compared. Say the file leaves sharp_filter at -1 and the game's default is
  // 1: given and chosen are both 1, so stored keeps -1 and a later change of the default still
  // applies. If the player switches it off, chosen is 0, differs from given, and 0 is stored.
  LauncherConfig given, chosen, stored;
  SolarConfig solar_given = solar_read, solar_chosen = solar_read;
  const LauncherConfig with_defaults = read_settings_with_game_defaults(config_path, options);
  given = chosen = with_defaults;
  // What the window was handed, taken back the same way, so only real edits differ.
  const auto handed = launcher_settings_record(with_defaults, solar_read, "", options);
  // Both records go through the same checks. A stored screen of 9 that the player leaves alone
  // becomes 0 in given and in chosen, so it does not count as an edit and stored still has the 9.
  take_back_settings(*handed, options, given, solar_given);
  take_back_settings(edited, options, chosen, solar_chosen);
  // Read without the game's defaults, so settings the file leaves open are still open in the
  // record that gets written.
  read_launcher_section(config_path, stored);
  bool launcher_changed = false;
  // Takes a pointer to a member, so one body serves integer, fraction and text fields. A new
  // setting has to be passed through it as well, or a change made before Quit is lost.
  auto keep = [&](auto field) {
    if (given.*field == chosen.*field) return;
    stored.*field = chosen.*field;
    launcher_changed = true;
  };
  for (auto field : {&LauncherConfig::scale, &LauncherConfig::fullscreen,
                     &LauncherConfig::linear_filter, &LauncherConfig::sharp_filter,
                     &LauncherConfig::affine_filter, &LauncherConfig::screen,
                     &LauncherConfig::volume, &LauncherConfig::skip_launcher,
                     &LauncherConfig::widescreen, &LauncherConfig::aspect_index,
                     &LauncherConfig::adaptive_view, &LauncherConfig::assist_tools,
                     &LauncherConfig::assist_fast_forward_multiplier,
                     &LauncherConfig::assist_rewind_key, &LauncherConfig::assist_fast_key,
                     &LauncherConfig::assist_rewind_pad, &LauncherConfig::assist_fast_pad,
                     &LauncherConfig::rom_patch_enabled})
    keep(field);
  // These two differ in type from the integer fields, and a braced list holds one type only, so
  // they cannot join the loop above.
  keep(&LauncherConfig::gyro_sensitivity);
  keep(&LauncherConfig::rom_patch_path);
  std::string error;
  if (launcher_changed && !write_launcher_section(config_path, stored, &error))
    std::fprintf(stderr, "[lmt] launcher settings not saved: %s\n", error.c_str());
  // Unlike the launcher section, the solar one is written whole as soon as one field differs.
  // solar_chosen began as a copy of what was read, so members the window does not edit keep their
  // values.
  const bool solar_changed =
      solar_given.zip != solar_chosen.zip || solar_given.country != solar_chosen.country ||
      solar_given.manual != solar_chosen.manual ||
      solar_given.manual_step != solar_chosen.manual_step ||
      solar_given.full_sun != solar_chosen.full_sun;
  if (options.has_solar_sensor && solar_changed &&
      !write_solar_section(config_path, solar_chosen, &error))
    std::fprintf(stderr, "[lmt] solar settings not saved: %s\n", error.c_str());
}

// "--rom" (with the patched image's digests) and "--bios" for what Play chose, each path
// remembered for the next start.
void append_chosen_media(std::vector<std::string>& args, const LauncherSettings& s,
                         const std::string& media_path, const ShellFiles& files) {
  // Without a chosen ROM no argument is added and the remembered path stays as it was.
  if (!media_path.empty()) {
    append_setting(args, game_setting("rom_path"), setting_text(media_path));
    const std::string patched_sha1 = buffer_text(s.patched_rom_sha1, sizeof s.patched_rom_sha1);
    const std::string patched_crc32 = buffer_text(s.patched_rom_crc32, sizeof s.patched_rom_crc32);
    // Digests are passed along only while the patch is switched on and its SHA-1 is known; a
    // CRC-32 without a SHA-1 is dropped.
    if (s.rom_patch_enabled != 0 && !patched_sha1.empty()) {
      append_setting(args, game_setting("rom_sha1"), setting_text(patched_sha1));
      if (!patched_crc32.empty()) {
        // As the launcher wrote it: text that is no CRC-32 is refused, never read as 0.
        args.push_back(std::string(game_setting("rom_crc32").flag));
        args.push_back(patched_crc32);
      }
    }
    // When the window names a source file, the session runs media_path but the source is
    // remembered, so the next start opens with the source again and not with the patched image.
    const std::string source = buffer_text(s.patch_source_path, sizeof s.patch_source_path);
    shell_write_first_line(files.rom_cfg, source.empty() ? media_path : source);
  }
  // An empty BIOS field is not an order to forget: it adds no argument and leaves the remembered
  // path in place.
  const std::string chosen_bios = buffer_text(s.bios_path, sizeof s.bios_path);
  if (!chosen_bios.empty()) {
    append_setting(args, game_setting("bios_path"), setting_text(chosen_bios));
    shell_write_first_line(files.bios_cfg, chosen_bios);
  }
}

}  // namespace

// Rebuilds args without the shell's two switches, which the session's parser does not handle. A
// second call on the same vector would no longer see them, so pass_and_preflight restores its copy
// of the arguments before it runs the pass again.
LauncherPassFlags launcher_pass_take_flags(std::vector<std::string>& args) {
  LauncherPassFlags flags;
  std::vector<std::string> kept;
  kept.reserve(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    // The program's own name is kept without a look at it, whatever it spells.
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
    // A direct-run option is noted but stays in args, because the session has to act on it.
    if (is_direct_run_option(args[i])) flags.direct_run = true;
    kept.push_back(args[i]);
  }
  args = std::move(kept);
  // The variable counts exactly like "--no-launcher", so an explicit "--launcher" overrides it
  // too.
  if (common::env_on("VELMORA_NO_LAUNCHER"))
    flags.refused = true;
  return flags;
}

// Serves both ways into the game, after Play and when the window is skipped, so the same settings
// give the same session. Settings the game does not offer are left out. For the view size,
// resizing comes first, then the aspect list, then the widescreen switch.
void launcher_settings_to_args(std::vector<std::string>& args, const LauncherConfig& cfg,
                               const RunOptions& options) {
  append_setting(args, game_setting("scale"), setting_number(cfg.scale));
  append_setting(args, game_setting("volume"), setting_number(cfg.volume));
  append_setting(args, game_setting("linear_filter"), setting_number(cfg.linear_filter));
  if (options.sharp_filter_offered)
    append_setting(args, game_setting("sharp_filter"), setting_number(cfg.sharp_filter));
  if (options.affine_filter_offered)
    append_setting(args, game_setting("affine_filter"), setting_number(cfg.affine_filter));
  // The index is checked again because on the skipped path cfg comes from the file and has not
  // been through take_back_settings.
  append_setting(args, game_setting("screen"),
                 setting_text(kScreenNames[(cfg.screen >= 0 && cfg.screen <= 4) ? cfg.screen : 0]));
  if (cfg.fullscreen != 0)
    append_setting(args, game_setting("fullscreen_mode"), setting_number(cfg.fullscreen));
  if (options.gyro_offered)
    append_setting(args, game_setting("gyro_sensitivity"), setting_fraction(cfg.gyro_sensitivity));
  const bool resize_possible = options.adaptive_view_offered && options.resize_view_capable &&
                               options.resize_view_max_width > 240;
  bool resize_requested = false;
  // In full screen resizing settles the view and no width follows. In a window the code goes on,
  // so an aspect or widescreen width can still be added, and resize_requested stops the switch
  // from being given twice.
  if (cfg.adaptive_view != 0 && resize_possible) {
    append_setting(args, game_setting("resize_view"), setting_number(1));
    if (cfg.fullscreen != 0) return;
    resize_requested = true;
  }
  // With a list present the widescreen switch is ignored, whatever the file holds. An entry of 240
  // adds no argument, since that is the plain view.
  if (options.aspect_count > 0 && options.aspect_view_widths) {
    const int index =
        (cfg.aspect_index >= 0 && cfg.aspect_index < options.aspect_count) ? cfg.aspect_index : 0;
    const uint16_t width = options.aspect_view_widths[index];
    if (width > 240) {
      append_setting(args, game_setting("view_width"), setting_number(width));
    }
    return;
  }
  if (cfg.widescreen != 0) {
    // Where the view can grow, widescreen asks for resizing instead of a fixed width. The fixed
    // width below serves games that cannot resize, or goes along with a resize already requested
    // above.
    if (!resize_requested && options.resize_view_capable && options.resize_view_max_width > 240) {
      append_setting(args, game_setting("resize_view"), setting_number(1));
      return;
    }
    if (options.widescreen_view_width > 240) {
      append_setting(args, game_setting("view_width"),
                     setting_number(options.widescreen_view_width));
    }
  }
}

// The return value says whether status was filled, not whether the BIOS passed: it is 0 only for a
// null status, and the verdict is in status->ok.
int32_t verify_bios_for_launcher_with(const char* path, BiosStatus* status,
                                      const std::string& expected_bios_sha1) {
  if (!status) return 0;
  std::memset(status, 0, sizeof *status);
  // No path chosen yet is treated as a request, not an error: ok stays 0 and the message says what
  // is needed.
  if (!text_present(path)) {
    copy_text(status->message, sizeof status->message,
              "Retail Game Boy Advance BIOS required (16 KB).", 159);
    return 1;
  }
  auto image = std::make_unique<gba::BiosImage>();
  gba::bios_image_init(image.get());
  // This text is what the player sees when the digest is empty, because the condition below then
  // stops before the load that would report its own reason.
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
  // Both branches arrive here, so each bios_image_init is matched by one destroy.
  gba::bios_image_destroy(image.get());
  return 1;
}

// Has the shape the descriptor's callback needs. It uses the digest of the latest fill_descriptor,
// or the built-in retail one before any pass has opened the launcher.
int32_t verify_bios_for_launcher(const char* path, BiosStatus* status) {
  return verify_bios_for_launcher_with(path, status, g_launcher_bios_sha1);
}

LauncherPassOutcome launcher_pass_run(std::vector<std::string>& args, const RunOptions& options,
                                      const LauncherEntry& entry,
                                      const LauncherPassRequest& request) {
  LauncherPassOutcome outcome;
  // Comes first so that args has lost the shell's switches on every way out, including the early
  // ones.
  const LauncherPassFlags flags = launcher_pass_take_flags(args);
  if (launcher_kept_away(flags, options)) return outcome;
  const ShellFiles files = shell_files(args, options);
  LauncherConfig cfg = read_settings_with_game_defaults(files.config, options);
  SolarConfig solar;
  if (options.has_solar_sensor) read_solar_section(files.config, solar);
  // request.show overrides the stored skip setting and nothing more: a direct-run option, a
  // refusal or a takeover has already ended the pass above.
  if (!request.show && skipped_by_setting(cfg, flags, options)) {
    launcher_settings_to_args(args, cfg, options);
    outcome.skipped_by_setting = true;
    return outcome;
  }

  const StartingMedia media = starting_media(files, options);
  const MissingNamedFiles missing = missing_named_files(args, media);
  // The window edits this copy while cfg stays as read, so a result other than Play leaves cfg
  // untouched.
  const auto settings = launcher_settings_record(cfg, solar, media.bios, options);
  LauncherWindowTexts window;
  fill_descriptor(window, files, media.rom, options, entry);
  const std::string window_title = window.title + " \xE2\x80\x94 Launcher";
  char chosen[kMediaBufferSize] = {};
  // The notes are pointers into request and missing, which both live until this function returns.
  // They are set for the one window call and cleared right after it, before those texts go away.
  launcher_set_host_notes({request.start_note.c_str(), missing.media.c_str(), missing.bios.c_str()});
  const int32_t result =
      entry.run_window ? entry.run_window(window_title.c_str(), settings.get(), &window.descriptor,
                                          files.folder.c_str(), media.rom.c_str(), chosen,
                                          sizeof chosen)
                       : kRunWindowFailed;
  launcher_set_host_notes({});
  // Quit adds nothing to args; the caller ends the program on outcome.quit.
  if (result == kRunWindowQuit) {
    save_changes_on_quit(files.config, *settings, options, solar);
    outcome.quit = true;
    return outcome;
  }
  // With no window function or a window that failed, the start goes on with the arguments as
  // typed: nothing is saved and no stored setting is added.
  if (result != kRunWindowPlay) return outcome;

  // Taking the settings back has to come first, because both the file and the arguments are made
  // from cfg.
  take_back_settings(*settings, options, cfg, solar);
  save_settings(files.config, cfg, solar, options);
  append_chosen_media(args, *settings, buffer_text(chosen, sizeof chosen), files);
  launcher_settings_to_args(args, cfg, options);
  return outcome;
}

// For callers that only need to know whether to stop; whether the stored setting skipped the
// window is not passed on.
bool run_launcher_pass(std::vector<std::string>& args, const RunOptions& options,
                       const LauncherEntry& entry) {
  return launcher_pass_run(args, options, entry).quit;
}

}  // namespace velmora
