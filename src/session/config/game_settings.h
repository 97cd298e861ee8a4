// The table of a run's settings: one row per way of giving one, with its name, its key in the
// per-game TOML, its command-line option, how its value reads, the accepted range, the
// command line's message for a value outside it, and the GameConfig field it writes. The
// command-line parser (cli.cpp), the TOML reader (game_config_toml.cpp) and the launcher's
// hand-over of its settings to the session (shell/launcher_pass.cpp) all read this table:
// adding a setting is one row, and a flag, key or limit is spelt in one place.
//
// A row may have a TOML key, an option, or both; when both, they mean the same value (a
// test walks the table and checks each such row both ways). Rows with an option keep the
// order of the usage text, and the value-taking ones the order of kCliValueFlags (checked
// when compiling).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "session/config/cli.h"
#include "session/config/game_config.h"

namespace velmora {

// How a row's value reads, on the command line and in the TOML. A TOML value that does not
// read is ignored unless its kind says it is an error; the command line refuses it with the
// row's message.
enum class SettingKind : uint8_t {
  kSwitch,    // option: no value, writes the row's switch_value; TOML: "true" or "1" is 1, else 0
  kText,      // the text as it is
  kPath,      // option: as it is; TOML: resolved against the file's folder, "" ignored
  kDigest,    // the text with A-Z lowered (a SHA-1)
  kCrc32,     // up to 8 hex digits, 0x allowed, "" is 0; the TOML reads any other text as 0
  kInt,       // integer (automatic base) within [lo, hi]; the TOML saturates it to 32 bits first
  kBool,      // option: 0 or 1; TOML: "true" or "1" is on, any other text off
  kFraction,  // decimal fraction within [lo, hi]; a missing value is an invalid one
  kMargin,    // widescreen margin within [lo, hi], pixels on each side of the 240
  kScreen,    // option: one of kScreenModeNames; TOML: any text
  kSaveType,  // TOML only: sram|eeprom|flash512|flash1m in any case; "" ignored, else an error
  kSize,      // TOML only: unsigned integer (automatic base); "" ignored, else an error
  kLevel,     // option only, glued to it ("--fullscreen=2"): any integer, clamped into [lo, hi]
};

// A value on its way between a source and a field: numbers (switches, integers, flags,
// checksums, save types, sizes, margins), fractions, or text.
struct SettingValue {
  int64_t number = 0;
  float fraction = 0;
  std::string text;
  bool operator==(const SettingValue&) const = default;
};

inline SettingValue setting_number(int64_t n) { return SettingValue{n, 0, {}}; }
inline SettingValue setting_fraction(float f) { return SettingValue{0, f, {}}; }
inline SettingValue setting_text(std::string t) { return SettingValue{0, 0, std::move(t)}; }

// Writes a value into its GameConfig field and reads it back. A row without one (--config,
// --help) only steers the start of the run.
struct SettingField {
  void (*set)(GameConfig& cfg, const SettingValue& value) = nullptr;
  SettingValue (*get)(const GameConfig& cfg) = nullptr;
};

template <auto Member>
void setting_write(GameConfig& cfg, const SettingValue& value) {
  auto& field = cfg.*Member;
  using T = std::remove_reference_t<decltype(field)>;
  if constexpr (std::is_same_v<T, std::string>) field = value.text;
  else if constexpr (std::is_same_v<T, float>) field = value.fraction;
  else if constexpr (std::is_same_v<T, bool>) field = value.number != 0;
  else if constexpr (std::is_same_v<T, std::optional<uint32_t>>) field = uint32_t(value.number);
  else field = T(value.number);
}

template <auto Member>
SettingValue setting_read(const GameConfig& cfg) {
  const auto& field = cfg.*Member;
  using T = std::remove_cvref_t<decltype(field)>;
  if constexpr (std::is_same_v<T, std::string>) return setting_text(field);
  else if constexpr (std::is_same_v<T, float>) return setting_fraction(field);
  else if constexpr (std::is_same_v<T, std::optional<uint32_t>>)
    return setting_number(field.value_or(0));
  else return setting_number(int64_t(field));
}

template <auto Member>
constexpr SettingField field_of() {
  return {&setting_write<Member>, &setting_read<Member>};
}

// The widescreen margin is kept as the view width it makes (240 + 2 * margin).
void setting_write_margin(GameConfig& cfg, const SettingValue& value);
SettingValue setting_read_margin(const GameConfig& cfg);

struct GameSetting {
  std::string_view name = {};          // the row's own name (the field's, or the option's meaning)
  std::string_view toml_section = {};  // "" when the per-game file has no key for it
  std::string_view toml_key = {};
  std::string_view flag = {};  // "" when the command line has no option for it
  SettingKind kind = SettingKind::kText;
  double lo = 0, hi = 0;
  const char* invalid = nullptr;  // the command line's message for a value it refuses
  SettingField field = {};
  int32_t switch_value = 0;
  // Raised when the command line gives the option (a path from --bios must pass its check,
  // --tcp and --window keep standard output quiet, ...).
  std::array<bool GameConfig::*, 2> cli_marks{};
  const char* help = nullptr;  // the usage line; nullptr: described on another option's line
};

inline constexpr GameSetting kGameSettings[] = {
    {.name = "config", .flag = "--config", .kind = SettingKind::kText,
     .help = "per-game configuration file (TOML; default game.toml)"},  // the pre-scan takes it
    {.name = "short_name", .toml_section = "game", .toml_key = "short_name",
     .kind = SettingKind::kText, .field = field_of<&GameConfig::short_name>()},
    {.name = "bios_path", .toml_section = "bios", .toml_key = "path", .flag = "--bios",
     .kind = SettingKind::kPath, .field = field_of<&GameConfig::bios_path>(),
     .cli_marks = {&GameConfig::bios_path_from_cli}, .help = "BIOS image to run (16 KiB)"},
    {.name = "rom_path", .toml_section = "rom", .toml_key = "path", .flag = "--rom",
     .kind = SettingKind::kPath, .field = field_of<&GameConfig::rom_path>(),
     .cli_marks = {&GameConfig::rom_path_from_cli}, .help = "cartridge image (ROM) to run"},
    {.name = "bios_sha1", .toml_section = "bios", .toml_key = "sha1", .flag = "--bios-sha1",
     .kind = SettingKind::kDigest, .field = field_of<&GameConfig::bios_sha1>(),
     .help = "expected SHA-1 of the BIOS (40 hexadecimal digits)"},
    {.name = "rom_sha1", .toml_section = "rom", .toml_key = "sha1", .flag = "--rom-sha1",
     .kind = SettingKind::kDigest, .field = field_of<&GameConfig::rom_sha1>(),
     .help = "expected SHA-1 of the ROM (40 hexadecimal digits)"},
    {.name = "bios_crc32", .toml_section = "bios", .toml_key = "crc32",
     .kind = SettingKind::kCrc32, .field = field_of<&GameConfig::bios_crc32>()},
    {.name = "rom_crc32", .toml_section = "rom", .toml_key = "crc32", .flag = "--rom-crc32",
     .kind = SettingKind::kCrc32,
     .invalid = "invalid --rom-crc32 value (expected up to 8 hexadecimal digits, 0x allowed)",
     .field = field_of<&GameConfig::rom_crc32>(),
     .help = "expected CRC-32 of the ROM (up to 8 hexadecimal digits, 0x allowed)"},
    {.name = "steps", .flag = "--steps", .kind = SettingKind::kInt, .lo = 0,
     .hi = INT32_MAX, .invalid = "invalid --steps value (expected >= 0)",
     .field = field_of<&GameConfig::steps>(), .cli_marks = {&GameConfig::steps_set},
     .help = "end the run after N dispatch slices"},
    {.name = "frames", .flag = "--frames", .kind = SettingKind::kInt, .lo = 0,
     .hi = INT32_MAX, .invalid = "invalid --frames value (expected >= 0)",
     .field = field_of<&GameConfig::frames>(), .cli_marks = {&GameConfig::frames_set},
     .help = "end the run after N frames"},
    {.name = "scale", .flag = "--scale", .kind = SettingKind::kInt, .lo = kCliScaleMin,
     .hi = kCliScaleMax, .invalid = "invalid --scale value (expected 1..8)",
     .field = field_of<&GameConfig::scale>(),
     .help = "window size as a multiple of the console's screen (1..8)"},
    // A port below 1 asks for no server (start-up then runs the session as usual).
    {.name = "tcp_port", .flag = "--tcp", .kind = SettingKind::kInt,
     .lo = INT32_MIN, .hi = kCliPortMax,
     .invalid = "invalid --tcp value (expected a port up to 65535)",
     .field = field_of<&GameConfig::tcp_port>(), .cli_marks = {&GameConfig::quiet},
     .help = "headless debug session: serve the debug protocol on this local port"},
    {.name = "tcp_observe_port", .flag = "--tcp-observe", .kind = SettingKind::kInt,
     .lo = kCliPortMin, .hi = kCliPortMax,
     .invalid = "invalid --tcp-observe port (expected 1..65535)",
     .field = field_of<&GameConfig::tcp_observe_port>(),
     .help = "windowed run: serve read-only debug commands on this local port (1..65535)"},
    {.name = "dump_bmp_path", .flag = "--dump-bmp", .kind = SettingKind::kText,
     .field = field_of<&GameConfig::dump_bmp_path>(),
     .help = "write the last frame as a BMP picture at the end of the run"},
    {.name = "dump_png_path", .flag = "--dump-png", .kind = SettingKind::kText,
     .field = field_of<&GameConfig::dump_png_path>(),
     .help = "write the last frame as a PNG picture at the end of the run"},
    {.name = "load_state_path", .flag = "--load-state", .kind = SettingKind::kText,
     .field = field_of<&GameConfig::load_state_path>(), .help = "start from this save state"},
    {.name = "view_width", .toml_section = "video", .toml_key = "view_width",
     .flag = "--view-width", .kind = SettingKind::kInt, .lo = kCliViewWidthMin,
     .hi = INT32_MAX, .invalid = "invalid --view-width value (expected >= 240)",
     .field = field_of<&GameConfig::view_width>(),
     .help = "width of the game view in pixels (at least 240)"},
    {.name = "widescreen", .toml_section = "video", .toml_key = "widescreen",
     .flag = "--widescreen", .kind = SettingKind::kMargin, .lo = 0,
     .hi = kWidescreenMarginMax, .invalid = "invalid --widescreen value (expected >= 0)",
     .field = {&setting_write_margin, &setting_read_margin},
     .help = "widen the view by this many pixels on each side"},
    {.name = "save_path", .toml_section = "save", .toml_key = "path", .flag = "--save",
     .kind = SettingKind::kPath, .field = field_of<&GameConfig::save_path>(),
     .help = "battery-save file (default: the ROM's name with .sav)"},
    {.name = "save_path_long", .flag = "--save-path", .kind = SettingKind::kPath,
     .field = field_of<&GameConfig::save_path>(), .help = "the same as --save"},
    {.name = "save_type", .toml_section = "save", .toml_key = "type",
     .kind = SettingKind::kSaveType, .field = field_of<&GameConfig::save_type>()},
    {.name = "save_size", .toml_section = "save", .toml_key = "size",
     .kind = SettingKind::kSize, .field = field_of<&GameConfig::save_size>()},
    {.name = "gyro_sensitivity", .flag = "--gyro-sensitivity", .kind = SettingKind::kFraction,
     .lo = kGyroSensitivityMin, .hi = kGyroSensitivityMax,
     .invalid = "invalid --gyro-sensitivity value (expected 0.25..4.00)",
     .field = field_of<&GameConfig::gyro_sensitivity>(),
     .help = "rotation sensor sensitivity (0.25..4.00)"},
    {.name = "sharp_filter", .toml_section = "video", .toml_key = "sharp_filter",
     .flag = "--sharp-filter", .kind = SettingKind::kBool, .lo = 0, .hi = 1,
     .invalid = "invalid --sharp-filter value (expected 0 or 1)",
     .field = field_of<&GameConfig::sharp_filter>(), .help = "sharp pixel scaling (0 or 1)"},
    {.name = "linear_filter", .flag = "--linear-filter", .kind = SettingKind::kBool, .lo = 0,
     .hi = 1, .invalid = "invalid --linear-filter value (expected 0 or 1)",
     .field = field_of<&GameConfig::linear_filter>(),
     .help = "smooth (linear) scaling (0 or 1)"},
    {.name = "affine_filter", .toml_section = "video", .toml_key = "affine_filter",
     .flag = "--affine-filter", .kind = SettingKind::kBool, .lo = 0, .hi = 1,
     .invalid = "invalid --affine-filter value (expected 0 or 1)",
     .field = field_of<&GameConfig::affine_filter>(),
     .help = "smooth rotated and scaled layers (0 or 1)"},
    {.name = "screen", .toml_section = "video", .toml_key = "screen", .flag = "--screen",
     .kind = SettingKind::kScreen,
     .invalid = "invalid --screen value (expected raw, unlit, frontlit, backlit or classic)",
     .field = field_of<&GameConfig::screen>(),
     .help = "picture mode: raw, unlit, frontlit, backlit or classic"},
    {.name = "volume", .flag = "--volume", .kind = SettingKind::kInt, .lo = 0,
     .hi = kCliVolumeMax, .invalid = "invalid --volume value (expected 0..100)",
     .field = field_of<&GameConfig::volume>(), .help = "sound volume in percent (0..100)"},
    {.name = "resize_view", .toml_section = "video", .toml_key = "resize_view",
     .flag = "--resize-view", .kind = SettingKind::kSwitch,
     .field = field_of<&GameConfig::resize_view>(), .switch_value = 1,
     .help = "let the window's size decide the width of the view"},
    {.name = "touch_emulation", .flag = "--touch-emulation", .kind = SettingKind::kSwitch,
     .field = field_of<&GameConfig::touch_emulation>(), .switch_value = 1,
     .help = "let the mouse stand in for fingers"},
    {.name = "view_density", .flag = "--view-density", .kind = SettingKind::kSwitch,
     .field = field_of<&GameConfig::view_density>(), .switch_value = 1,
     .help = "density-aware layout of the view"},
    {.name = "fullscreen", .flag = "--fullscreen", .kind = SettingKind::kSwitch,
     .field = field_of<&GameConfig::fullscreen>(), .switch_value = 1,
     .help = "start in full screen (--fullscreen=N: 0 window, 1 desktop, 2 exclusive)"},
    {.name = "fullscreen_mode", .flag = "--fullscreen=", .kind = SettingKind::kLevel, .lo = 0,
     .hi = 2, .invalid = "invalid --fullscreen value (expected 0..2)",
     .field = field_of<&GameConfig::fullscreen>()},
    {.name = "quiet", .flag = "--quiet", .kind = SettingKind::kSwitch,
     .field = field_of<&GameConfig::quiet>(), .switch_value = 1,
     .help = "no informational lines on standard output"},
    {.name = "bios_hle", .toml_section = "bios", .toml_key = "hle", .flag = "--bios-hle",
     .kind = SettingKind::kSwitch, .field = field_of<&GameConfig::bios_hle>(),
     .switch_value = 1, .help = "run BIOS calls with the built-in routines"},
    {.name = "bios_hle_off", .flag = "--no-bios-hle", .kind = SettingKind::kSwitch,
     .field = field_of<&GameConfig::bios_hle>(), .switch_value = 0,
     .help = "run BIOS calls on the BIOS's own code"},
    {.name = "bios_hle_keep_intro", .toml_section = "bios", .toml_key = "hle_keep_intro",
     .flag = "--bios-hle-keep-intro", .kind = SettingKind::kSwitch,
     .field = field_of<&GameConfig::bios_hle_keep_intro>(), .switch_value = 1,
     .help = "with --bios-hle, still show the BIOS intro"},
    {.name = "bios_skip_intro", .toml_section = "bios", .toml_key = "skip_intro",
     .flag = "--bios-skip-intro", .kind = SettingKind::kSwitch,
     .field = field_of<&GameConfig::bios_skip_intro>(), .switch_value = 1,
     .help = "start at the cartridge, past the BIOS intro"},
    {.name = "bios_skip_intro_off", .flag = "--no-bios-skip-intro", .kind = SettingKind::kSwitch,
     .field = field_of<&GameConfig::bios_skip_intro>(), .switch_value = 0,
     .help = "show the BIOS intro"},
    {.name = "window", .flag = "--window", .kind = SettingKind::kSwitch,
     .field = field_of<&GameConfig::window>(), .switch_value = 1,
     .cli_marks = {&GameConfig::window_set, &GameConfig::quiet},
     .help = "open a window (the default of a plain run)"},
    {.name = "window_off", .flag = "--no-window", .kind = SettingKind::kSwitch,
     .field = field_of<&GameConfig::window>(), .switch_value = 0,
     .cli_marks = {&GameConfig::window_set}, .help = "run without a window (alone: one frame)"},
    {.name = "audio_shadow", .toml_section = "audio", .toml_key = "shadow",
     .kind = SettingKind::kBool, .field = field_of<&GameConfig::audio_shadow>()},
    {.name = "help", .flag = "--help", .kind = SettingKind::kSwitch,
     .help = "print these options and exit"},  // usage is the caller's business
    {.name = "help_short", .flag = "-h", .kind = SettingKind::kSwitch,
     .help = "the same as --help"},
};

// The row of that name; a name no row has does not compile.
consteval const GameSetting& game_setting(std::string_view name) {
  for (const GameSetting& row : kGameSettings)
    if (row.name == name) return row;
  throw std::logic_error("no game setting of that name");
}

// The row a TOML key belongs to, or nullptr.
const GameSetting* game_setting_for_toml(std::string_view section, std::string_view key);
// The row of a command-line argument ("--fullscreen=2" finds "--fullscreen="), or nullptr.
const GameSetting* game_setting_for_argument(std::string_view arg);

// Whether the option's value is the next argument (kCliValueFlags lists these options).
constexpr bool game_setting_takes_value(const GameSetting& row) {
  return !row.flag.empty() && row.kind != SettingKind::kSwitch && row.kind != SettingKind::kLevel;
}

// The value as the command line and the TOML both spell it: "1"/"0" for a switch or
// boolean, decimal integers, "%f" fractions, 8 hex digits for a CRC-32, a save type's name,
// the text itself.
std::string game_setting_value_text(const GameSetting& row, const SettingValue& value);

// The arguments that give the row's value: the option and the value's text, the option
// alone for a switch (which writes its own value), "--option=N" for a level.
std::vector<std::string> game_setting_arguments(const GameSetting& row, const SettingValue& value);

// A number held within the row's [lo, hi]; a NaN goes to lo.
template <typename T>
T game_setting_clamp(const GameSetting& row, T value) {
  if (!(value >= T(row.lo))) return T(row.lo);
  return value > T(row.hi) ? T(row.hi) : value;
}
// Whether a number lies within the row's [lo, hi].
template <typename T>
bool game_setting_within(const GameSetting& row, T value) {
  return value >= T(row.lo) && value <= T(row.hi);
}

}  // namespace velmora
