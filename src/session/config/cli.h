// The command line of a run: a pre-scan that only finds the configuration file, and the
// full parse that writes every option into the run's GameConfig over the TOML values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

struct GameConfig;

// Every option that takes a value. The pre-scan steps over their values and the value
// reader refuses any flag missing here; the table of settings (game_settings.h) is checked
// against it when compiling, so the two change together.
inline constexpr std::array<std::string_view, 24> kCliValueFlags = {
    "--config",       "--bios",          "--rom",           "--bios-sha1",
    "--rom-sha1",     "--rom-crc32",     "--steps",         "--frames",
    "--scale",        "--tcp",           "--tcp-observe",   "--dump-bmp",
    "--dump-png",     "--load-state",    "--view-width",    "--widescreen",
    "--save",         "--save-path",     "--gyro-sensitivity", "--sharp-filter",
    "--linear-filter", "--affine-filter", "--screen",       "--volume",
};

// The picture modes "--screen" (and the launcher's "screen" key) name, in the launcher's
// order; the host's colour tables read the same names.
inline constexpr const char* kScreenModeNames[5] = {"raw", "unlit", "frontlit", "backlit",
                                                    "classic"};
bool screen_mode_known(std::string_view name);

// Accepted ranges of the numeric options (inclusive).
inline constexpr int32_t kCliScaleMin = 1;
inline constexpr int32_t kCliScaleMax = 8;
inline constexpr int32_t kCliPortMin = 1;
inline constexpr int32_t kCliPortMax = 65535;
inline constexpr int32_t kCliVolumeMax = 100;
inline constexpr int32_t kCliViewWidthMin = 240;
inline constexpr uint32_t kWidescreenMarginMax = 1073741703;  // 240 + 2 * max fits in i32
inline constexpr float kGyroSensitivityMin = 0.25f;
inline constexpr float kGyroSensitivityMax = 4.0f;

// Shared by the parser and its value reader.
struct CliParseState {
  int index = 1;
  int argc = 0;
  char** argv = nullptr;
  std::string* error = nullptr;
};

// Writes config_path only when the arguments name a configuration file ("--config PATH" or
// a bare word); the last one wins. Never fails.
void find_config_arg(int argc, char** argv, std::string& config_path);

// A bare word with a ROM or BIOS image's extension (.gba, .agb, .bin, .srl, .zip): a file
// manager's way of passing the game, never a configuration file. The word, or "".
std::string bare_image_argument(int argc, char** argv);
// The one-line refusal of such a word, pointing at --rom.
std::string bare_image_message(std::string_view arg);

// Applies every argument to cfg through the table of settings (game_settings.h: option, kind
// of value, accepted range, message for a rejected value, target field). False at the first
// rejected argument, with the message in *error when given; fields written before it keep
// their new values.
bool parse_command_line(int argc, char** argv, GameConfig& cfg, std::string* error);

// The session's options as usage lines ("  --frames N" and a one-line description), one per
// option, from the same table the parse uses.
std::string cli_usage_text();

// The argument after `flag`, advancing the state; nullptr (message set) when the flag is
// not a value flag or no argument follows.
const char* take_value_arg(CliParseState& state, std::string_view flag);

// Signed integer with automatic base (0x hex, leading-0 octal, decimal), optional leading
// blanks and sign, nothing after the digits; saturates to the 32-bit range.
bool parse_int_arg(const char* text, size_t length, int32_t& out);
inline bool parse_int_arg(const std::string& text, int32_t& out) {
  return parse_int_arg(text.data(), text.size(), out);
}

// CRC-32 text: optional 0x, hexadecimal digits, at most 0xFFFFFFFF. Anything else (and the
// empty text) gives 0, which means "not compared".
uint32_t parse_crc32_text(std::string_view text);
// Whether the text is such a CRC-32 (the empty text included); the command line refuses
// any other, where the TOML reader's rule reads it as 0.
bool crc32_text_valid(std::string_view text);

// Finite float with the C locale's decimal point, whole text consumed.
bool parse_float_arg(std::string_view text, float& out);

// 240 + 2 * margin; false when out is null or the margin exceeds kWidescreenMarginMax.
bool widescreen_to_view_width(uint32_t margin, int32_t* out);

}  // namespace velmora
