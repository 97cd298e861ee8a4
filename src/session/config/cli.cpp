#include "session/config/cli.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "common/text.h"
#include "session/config/game_config.h"

namespace velmora {

namespace {

bool is_value_flag(std::string_view arg) {
  for (std::string_view flag : kCliValueFlags)
    if (flag == arg) return true;
  return false;
}

// The integer an argument spells, before any saturation (false: not an integer at all).
bool parse_wide_int(const char* text, size_t length, long long& out) {
  if (!text) return false;
  const std::string copy(text, length);
  if (copy.size() != std::strlen(copy.c_str())) return false;  // embedded NUL
  errno = 0;
  char* end = nullptr;
  out = std::strtoll(copy.c_str(), &end, 0);
  return end != copy.c_str() && *end == '\0';
}

bool fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// What an option's value reads as; the option's row says which.
enum class CliKind : uint8_t {
  kSwitch,    // no value
  kText,      // the next argument as it is
  kCrc32,     // hexadecimal digest text (empty: 0, "not compared"); anything else is refused
  kInt,       // integer (automatic base) within [lo, hi]
  kBool01,    // 0 or 1
  kFraction,  // decimal fraction within [lo, hi]; a missing value is an invalid one
  kMargin,    // widescreen margin, turned into a view width
  kScreen,    // one of kScreenModeNames
};

struct CliValue {
  const char* text = nullptr;
  int32_t number = 0;
  float fraction = 0;
};

// One command-line option: its name, how its value reads, the accepted range, the message
// for a value outside it, and what it writes into the configuration.
struct CliOption {
  std::string_view name;
  CliKind kind;
  double lo = 0, hi = 0;
  const char* invalid = nullptr;
  void (*apply)(GameConfig& cfg, const CliValue& value) = nullptr;
};

using K = CliKind;
using V = const CliValue&;
constexpr double kIntMax = INT32_MAX;
constexpr double kIntMin = INT32_MIN;

// Every option, the ones that take a value first (kCliValueFlags lists them in this order).
constexpr CliOption kOptions[] = {
    {"--config", K::kText},  // the pre-scan takes the path
    {"--bios", K::kText, 0, 0, nullptr,
     [](GameConfig& c, V v) {
       c.bios_path = v.text;
       c.bios_path_from_cli = true;
     }},
    {"--rom", K::kText, 0, 0, nullptr,
     [](GameConfig& c, V v) {
       c.rom_path = v.text;
       c.rom_path_from_cli = true;
     }},
    {"--bios-sha1", K::kText, 0, 0, nullptr,
     [](GameConfig& c, V v) { c.bios_sha1 = common::lower_ascii(v.text); }},
    {"--rom-sha1", K::kText, 0, 0, nullptr,
     [](GameConfig& c, V v) { c.rom_sha1 = common::lower_ascii(v.text); }},
    {"--rom-crc32", K::kCrc32, 0, 0, "invalid --rom-crc32 value (expected up to 8 hexadecimal digits, 0x allowed)",
     [](GameConfig& c, V v) { c.rom_crc32 = uint32_t(v.number); }},
    {"--steps", K::kInt, 0, kIntMax, "invalid --steps value (expected >= 0)",
     [](GameConfig& c, V v) {
       c.steps = v.number;
       c.steps_set = true;
     }},
    {"--frames", K::kInt, 0, kIntMax, "invalid --frames value (expected >= 0)",
     [](GameConfig& c, V v) {
       c.frames = v.number;
       c.frames_set = true;
     }},
    {"--scale", K::kInt, kCliScaleMin, kCliScaleMax, "invalid --scale value (expected 1..8)",
     [](GameConfig& c, V v) { c.scale = v.number; }},
    // A port below 1 asks for no server (start-up then runs the session as usual).
    {"--tcp", K::kInt, kIntMin, kCliPortMax, "invalid --tcp value (expected a port up to 65535)",
     [](GameConfig& c, V v) {
       c.tcp_port = v.number;
       c.quiet = true;
     }},
    {"--tcp-observe", K::kInt, kCliPortMin, kCliPortMax,
     "invalid --tcp-observe port (expected 1..65535)",
     [](GameConfig& c, V v) { c.tcp_observe_port = v.number; }},
    {"--dump-bmp", K::kText, 0, 0, nullptr, [](GameConfig& c, V v) { c.dump_bmp_path = v.text; }},
    {"--dump-png", K::kText, 0, 0, nullptr, [](GameConfig& c, V v) { c.dump_png_path = v.text; }},
    {"--load-state", K::kText, 0, 0, nullptr,
     [](GameConfig& c, V v) { c.load_state_path = v.text; }},
    {"--view-width", K::kInt, kCliViewWidthMin, kIntMax,
     "invalid --view-width value (expected >= 240)",
     [](GameConfig& c, V v) { c.view_width = v.number; }},
    {"--widescreen", K::kMargin, 0, kWidescreenMarginMax,
     "invalid --widescreen value (expected >= 0)",
     [](GameConfig& c, V v) { c.view_width = v.number; }},
    {"--save", K::kText, 0, 0, nullptr, [](GameConfig& c, V v) { c.save_path = v.text; }},
    {"--save-path", K::kText, 0, 0, nullptr, [](GameConfig& c, V v) { c.save_path = v.text; }},
    {"--gyro-sensitivity", K::kFraction, kGyroSensitivityMin, kGyroSensitivityMax,
     "invalid --gyro-sensitivity value (expected 0.25..4.00)",
     [](GameConfig& c, V v) { c.gyro_sensitivity = v.fraction; }},
    {"--sharp-filter", K::kBool01, 0, 1, "invalid --sharp-filter value (expected 0 or 1)",
     [](GameConfig& c, V v) { c.sharp_filter = v.number != 0; }},
    {"--linear-filter", K::kBool01, 0, 1, "invalid --linear-filter value (expected 0 or 1)",
     [](GameConfig& c, V v) { c.linear_filter = v.number != 0; }},
    {"--affine-filter", K::kBool01, 0, 1, "invalid --affine-filter value (expected 0 or 1)",
     [](GameConfig& c, V v) { c.affine_filter = v.number != 0; }},
    {"--screen", K::kScreen, 0, 0,
     "invalid --screen value (expected raw, unlit, frontlit, backlit or classic)",
     [](GameConfig& c, V v) { c.screen = v.text; }},
    {"--volume", K::kInt, 0, kCliVolumeMax, "invalid --volume value (expected 0..100)",
     [](GameConfig& c, V v) { c.volume = v.number; }},
    {"--resize-view", K::kSwitch, 0, 0, nullptr, [](GameConfig& c, V) { c.resize_view = true; }},
    {"--touch-emulation", K::kSwitch, 0, 0, nullptr,
     [](GameConfig& c, V) { c.touch_emulation = true; }},
    {"--view-density", K::kSwitch, 0, 0, nullptr, [](GameConfig& c, V) { c.view_density = true; }},
    {"--fullscreen", K::kSwitch, 0, 0, nullptr, [](GameConfig& c, V) { c.fullscreen = 1; }},
    {"--quiet", K::kSwitch, 0, 0, nullptr, [](GameConfig& c, V) { c.quiet = true; }},
    {"--bios-hle", K::kSwitch, 0, 0, nullptr, [](GameConfig& c, V) { c.bios_hle = true; }},
    {"--no-bios-hle", K::kSwitch, 0, 0, nullptr, [](GameConfig& c, V) { c.bios_hle = false; }},
    {"--bios-hle-keep-intro", K::kSwitch, 0, 0, nullptr,
     [](GameConfig& c, V) { c.bios_hle_keep_intro = true; }},
    {"--bios-skip-intro", K::kSwitch, 0, 0, nullptr,
     [](GameConfig& c, V) { c.bios_skip_intro = 1; }},
    {"--no-bios-skip-intro", K::kSwitch, 0, 0, nullptr,
     [](GameConfig& c, V) { c.bios_skip_intro = 0; }},
    {"--window", K::kSwitch, 0, 0, nullptr,
     [](GameConfig& c, V) {
       c.window = true;
       c.window_set = true;
       c.quiet = true;
     }},
    {"--no-window", K::kSwitch, 0, 0, nullptr,
     [](GameConfig& c, V) {
       c.window = false;
       c.window_set = true;
     }},
    {"--help", K::kSwitch},  // usage is the caller's business
    {"-h", K::kSwitch},
};

// kCliValueFlags (the pre-scan's list) names exactly the options above that take a value, in
// their order: the compiler keeps the two in step.
constexpr bool value_flags_match_options() {
  size_t i = 0;
  for (const CliOption& option : kOptions) {
    if (option.kind == CliKind::kSwitch) continue;
    if (i >= kCliValueFlags.size() || kCliValueFlags[i] != option.name) return false;
    ++i;
  }
  return i == kCliValueFlags.size();
}
static_assert(value_flags_match_options(), "kCliValueFlags lists the value options of kOptions");

const char* value_word(CliKind kind) {
  switch (kind) {
    case CliKind::kSwitch: return "";
    case CliKind::kText: return " TEXT";
    case CliKind::kCrc32: return " HEX";
    case CliKind::kInt: return " N";
    case CliKind::kBool01: return " 0|1";
    case CliKind::kFraction: return " X.Y";
    case CliKind::kMargin: return " PIXELS";
    case CliKind::kScreen: return " MODE";
  }
  return "";
}

const CliOption* find_option(std::string_view name) {
  for (const CliOption& option : kOptions)
    if (option.name == name) return &option;
  return nullptr;
}

// Reads the option's value (when it takes one) and checks it; false with the message set.
bool read_value(const CliOption& option, CliParseState& st, CliValue& value) {
  if (option.kind == CliKind::kSwitch) return true;
  value.text = take_value_arg(st, option.name);
  if (!value.text)
    return option.kind == CliKind::kFraction ? fail(st.error, option.invalid) : false;
  switch (option.kind) {
    case CliKind::kCrc32:
      // A digest that is not one would silently turn the check off.
      if (!crc32_text_valid(value.text)) return fail(st.error, option.invalid);
      value.number = int32_t(parse_crc32_text(value.text));
      return true;
    case CliKind::kInt:
    case CliKind::kBool01: {
      // Checked before narrowing: a value past the range is refused, never saturated into it.
      long long wide = 0;
      if (!parse_wide_int(value.text, std::strlen(value.text), wide) || wide < option.lo ||
          wide > option.hi)
        return fail(st.error, option.invalid);
      value.number = int32_t(wide);
      return true;
    }
    case CliKind::kMargin: {
      int32_t margin = 0;
      if (!parse_int_arg(value.text, std::strlen(value.text), margin) ||
          !widescreen_to_view_width(uint32_t(margin), &value.number))
        return fail(st.error, option.invalid);
      return true;
    }
    case CliKind::kScreen:
      return screen_mode_known(value.text) || fail(st.error, option.invalid);
    case CliKind::kFraction:
      if (!parse_float_arg(value.text, value.fraction) || value.fraction < option.lo ||
          value.fraction > option.hi)
        return fail(st.error, option.invalid);
      return true;
    default:
      return true;
  }
}

// A file name with a cartridge or BIOS image's extension.
bool looks_like_image_name(std::string_view arg) {
  const size_t dot = arg.find_last_of('.');
  if (dot == std::string_view::npos || arg.find('/', dot) != std::string_view::npos) return false;
  const std::string ext = common::lower_ascii(std::string(arg.substr(dot)));
  return ext == ".gba" || ext == ".agb" || ext == ".bin" || ext == ".srl" || ext == ".zip";
}

// "--fullscreen=N": any integer, clamped to 0..2.
bool apply_fullscreen_mode(std::string_view arg, GameConfig& cfg, std::string* error) {
  int32_t n = 0;
  if (!parse_int_arg(std::string(arg.substr(std::strlen("--fullscreen="))), n))
    return fail(error, "invalid --fullscreen value (expected 0..2)");
  cfg.fullscreen = n < 0 ? 0 : (n > 2 ? 2 : n);
  return true;
}

}  // namespace

void find_config_arg(int argc, char** argv, std::string& config_path) {
  int i = 1;
  while (i < argc) {
    const std::string_view arg = argv[i] ? argv[i] : "";
    if (arg == "--config" && i + 1 < argc) {
      config_path = argv[i + 1] ? argv[i + 1] : "";
      i += 2;
    } else if (is_value_flag(arg)) {
      i += (i + 1 < argc) ? 2 : 1;
    } else if (!arg.empty() && arg[0] != '-') {
      config_path = std::string(arg);
      i += 1;
    } else {
      i += 1;
    }
  }
}

const char* take_value_arg(CliParseState& st, std::string_view flag) {
  if (!is_value_flag(flag)) {
    fail(st.error, "internal: value flag " + std::string(flag) + " is missing from kCliValueFlags");
    return nullptr;
  }
  if (st.index + 1 < st.argc) {
    ++st.index;
    return st.argv[st.index] ? st.argv[st.index] : "";
  }
  fail(st.error, "missing value for " + std::string(flag));
  return nullptr;
}

bool parse_int_arg(const char* text, size_t length, int32_t& out) {
  long long v = 0;
  if (!parse_wide_int(text, length, v)) return false;
  if (v > INT32_MAX) {
    out = INT32_MAX;
  } else if (v < INT32_MIN) {
    out = INT32_MIN;
  } else {
    out = int32_t(v);
  }
  return true;
}

bool crc32_text_valid(std::string_view text) {
  if (text.empty()) return true;
  std::string_view digits = text;
  if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
  return !digits.empty() && (parse_crc32_text(text) != 0 || digits.find_first_not_of('0') == std::string_view::npos);
}

uint32_t parse_crc32_text(std::string_view text) {
  if (text.empty()) return 0;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  if (text.empty()) return 0;
  uint64_t value = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return 0;
    }
    value = value * 16 + uint64_t(d);
    if (value > 0xFFFFFFFFull) return 0;
  }
  return uint32_t(value);
}

bool parse_float_arg(std::string_view text, float& out) {
  text = common::trim_front(text);  // the C locale's blanks, whatever the process's locale
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  // from_chars ignores the process locale, so "0.5" reads the same everywhere.
  float v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size()) return false;
  if (!std::isfinite(v)) return false;
  out = v;
  return true;
}

bool widescreen_to_view_width(uint32_t margin, int32_t* out) {
  if (!out || margin > kWidescreenMarginMax) return false;
  *out = int32_t(240 + 2 * margin);
  return true;
}

bool parse_command_line(int argc, char** argv, GameConfig& cfg, std::string* error) {
  CliParseState st;
  st.argc = argc;
  st.argv = argv;
  st.error = error;
  for (st.index = 1; st.index < argc; ++st.index) {
    const std::string_view arg = argv[st.index] ? argv[st.index] : "";
    if (arg.rfind("--fullscreen=", 0) == 0) {
      if (!apply_fullscreen_mode(arg, cfg, error)) return false;
      continue;
    }
    const CliOption* option = find_option(arg);
    if (!option) {
      // A bare word names the configuration file, which the pre-scan took; a cartridge or
      // BIOS image there (a file manager passes the ROM this way) is named, not read as one.
      if (!arg.empty() && arg[0] != '-') {
        if (looks_like_image_name(arg)) return fail(error, bare_image_message(arg));
        continue;
      }
      return fail(error, "unknown argument " + std::string(arg));
    }
    CliValue value;
    if (!read_value(*option, st, value)) return false;
    if (option->apply) option->apply(cfg, value);
  }
  return true;
}

std::string bare_image_message(std::string_view arg) {
  const std::string word(arg);
  return "a bare file name is read as the per-game configuration file, and " + word +
         " looks like a ROM or BIOS image: to run it, pass --rom " + word + " (or --bios " + word + ")";
}

std::string bare_image_argument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] ? argv[i] : "";
    if (is_value_flag(arg)) {
      ++i;
      continue;
    }
    if (!arg.empty() && arg[0] != '-' && looks_like_image_name(arg)) return std::string(arg);
  }
  return {};
}

bool screen_mode_known(std::string_view name) {
  for (const char* known : kScreenModeNames)
    if (name == known) return true;
  return false;
}

namespace {

// One line of help per option, in the order of kOptions.
struct CliHelp {
  std::string_view name;
  const char* text;
};
constexpr CliHelp kOptionHelp[] = {
    {"--config", "per-game configuration file (TOML; default game.toml)"},
    {"--bios", "BIOS image to run (16 KiB)"},
    {"--rom", "cartridge image (ROM) to run"},
    {"--bios-sha1", "expected SHA-1 of the BIOS (40 hexadecimal digits)"},
    {"--rom-sha1", "expected SHA-1 of the ROM (40 hexadecimal digits)"},
    {"--rom-crc32", "expected CRC-32 of the ROM (up to 8 hexadecimal digits, 0x allowed)"},
    {"--steps", "end the run after N dispatch slices"},
    {"--frames", "end the run after N frames"},
    {"--scale", "window size as a multiple of the console's screen (1..8)"},
    {"--tcp", "headless debug session: serve the debug protocol on this local port"},
    {"--tcp-observe", "windowed run: serve read-only debug commands on this local port (1..65535)"},
    {"--dump-bmp", "write the last frame as a BMP picture at the end of the run"},
    {"--dump-png", "write the last frame as a PNG picture at the end of the run"},
    {"--load-state", "start from this save state"},
    {"--view-width", "width of the game view in pixels (at least 240)"},
    {"--widescreen", "widen the view by this many pixels on each side"},
    {"--save", "battery-save file (default: the ROM's name with .sav)"},
    {"--save-path", "the same as --save"},
    {"--gyro-sensitivity", "rotation sensor sensitivity (0.25..4.00)"},
    {"--sharp-filter", "sharp pixel scaling (0 or 1)"},
    {"--linear-filter", "smooth (linear) scaling (0 or 1)"},
    {"--affine-filter", "smooth rotated and scaled layers (0 or 1)"},
    {"--screen", "picture mode: raw, unlit, frontlit, backlit or classic"},
    {"--volume", "sound volume in percent (0..100)"},
    {"--resize-view", "let the window's size decide the width of the view"},
    {"--touch-emulation", "let the mouse stand in for fingers"},
    {"--view-density", "density-aware layout of the view"},
    {"--fullscreen", "start in full screen (--fullscreen=N: 0 window, 1 desktop, 2 exclusive)"},
    {"--quiet", "no informational lines on standard output"},
    {"--bios-hle", "run BIOS calls with the built-in routines"},
    {"--no-bios-hle", "run BIOS calls on the BIOS's own code"},
    {"--bios-hle-keep-intro", "with --bios-hle, still show the BIOS intro"},
    {"--bios-skip-intro", "start at the cartridge, past the BIOS intro"},
    {"--no-bios-skip-intro", "show the BIOS intro"},
    {"--window", "open a window (the default of a plain run)"},
    {"--no-window", "run without a window (alone: one frame)"},
    {"--help", "print these options and exit"},
    {"-h", "the same as --help"},
};

constexpr bool every_option_has_help() {
  if (std::size(kOptionHelp) != std::size(kOptions)) return false;
  for (size_t i = 0; i < std::size(kOptions); ++i)
    if (kOptionHelp[i].name != kOptions[i].name) return false;
  return true;
}
static_assert(every_option_has_help(), "kOptionHelp gives one line for each option of kOptions, in order");

}  // namespace

std::string cli_usage_text() {
  std::string text;
  for (size_t i = 0; i < std::size(kOptions); ++i) {
    std::string left = "  " + std::string(kOptions[i].name) + value_word(kOptions[i].kind);
    // Descriptions line up in one column; a longer option name pushes its own line only.
    left.resize(std::max<size_t>(left.size() + 2, 28), ' ');
    text += left + kOptionHelp[i].text + '\n';
  }
  return text;
}

}  // namespace velmora
