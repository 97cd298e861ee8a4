/*
 * Turns the process arguments into settings in two passes. find_config_arg is a lenient scan that
 * picks out the configuration path and reports no errors; parse_command_line walks the same
 * arguments strictly, writes GameConfig and stops at the first bad one. Both depend on
 * kCliValueFlags to know which options own the argument after them: the scan steps over those
 * values, and take_value_arg refuses a flag the table lacks. CliParseState carries the shared
 * position, which take_value_arg moves onto the value so that the parser's loop then goes on to
 * the next option.
 */
#include "session/cli.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "session/game_config.h"

namespace velmora {

namespace {

bool is_value_flag(std::string_view arg) {
  for (std::string_view flag : kCliValueFlags)
    if (flag == arg) return true;
  return false;
}

bool c_isspace(char c) {
  // The C locale's blanks, whatever locale the process runs in.
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Yields false whether or not the caller wants the text, so a parser can report and leave in one
// return statement. A later call replaces an earlier message.
bool fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// An integer option within [lo, hi]; the message names the option and, for a range, the
// accepted values.
bool take_int(CliParseState& st, std::string_view flag, int32_t lo, int32_t hi,
              const std::string& message, int32_t& out) {
  const char* v = take_value_arg(st, flag);
  if (!v) return false;
  int32_t n = 0;
  // The range test works on the clamped result of parse_int_arg, and out keeps its previous value
  // on failure, so a default in the configuration survives a refused option.
  if (!parse_int_arg(v, std::strlen(v), n) || n < lo || n > hi) return fail(st.error, message);
  out = n;
  return true;
}

bool take_bool01(CliParseState& st, std::string_view flag, bool& out) {
  const char* v = take_value_arg(st, flag);
  if (!v) return false;
  int32_t n = 0;
  if (!parse_int_arg(v, std::strlen(v), n) || (n != 0 && n != 1))
    return fail(st.error, "invalid " + std::string(flag) + " value (expected 0 or 1)");
  out = n != 0;
  return true;
}

}  // namespace

// The last candidate wins, whether it came after --config or stood alone: "--config a.ini b.ini"
// leaves b.ini. With no candidate, config_path keeps what the caller put there.
void find_config_arg(int argc, char** argv, std::string& config_path) {
  int i = 1;
  while (i < argc) {
    const std::string_view arg = argv[i] ? argv[i] : "";
    if (arg == "--config" && i + 1 < argc) {
      config_path = argv[i + 1] ? argv[i + 1] : "";
      i += 2;
    } else if (is_value_flag(arg)) {
      // Without this step the value of another option, such as the path after --rom, would be
      // taken for the configuration file. A value flag at the very end has nothing to skip; the
      // strict pass reports it.
      i += (i + 1 < argc) ? 2 : 1;
    } else if (!arg.empty() && arg[0] != '-') {
      config_path = std::string(arg);
      i += 1;
    } else {
      i += 1;
    }
  }
}

// Expects st.index on the flag itself and leaves it on the value. A null result means the error is
// already set; an empty string is a valid value.
const char* take_value_arg(CliParseState& st, std::string_view flag) {
  if (!is_value_flag(flag)) {
    fail(st.error, "internal: value flag " + std::string(flag) + " is missing from kCliValueFlags");
    return nullptr;
  }
  if (st.index + 1 < st.argc) {
    ++st.index;
    // The next argument is taken whatever it looks like, so negative numbers work, and "--rom
    // --quiet" makes "--quiet" the ROM path.
    return st.argv[st.index] ? st.argv[st.index] : "";
  }
  fail(st.error, "missing value for " + std::string(flag));
  return nullptr;
}

// Base 0 lets the prefix choose the radix: "16", "0x10" and "020" all give 16. Empty text and
// trailing characters are refused.
bool parse_int_arg(const char* text, size_t length, int32_t& out) {
  if (!text) return false;
  const std::string copy(text, length);
  // strtoll stops at the first NUL, so without this test "12", NUL, "x" would pass as 12.
  if (copy.size() != std::strlen(copy.c_str())) return false;  // embedded NUL
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(copy.c_str(), &end, 0);
  if (end == copy.c_str() || *end != '\0') return false;
  // Values too large for 32 bits are clamped rather than refused, leaving the decision to the
  // caller's range: 4294967296 becomes 2147483647, which --volume rejects but --steps accepts.
  if (v > INT32_MAX) {
    out = INT32_MAX;
  } else if (v < INT32_MIN) {
    out = INT32_MIN;
  } else {
    out = int32_t(v);
  }
  return true;
}

// Hexadecimal with or without 0x: "0x1F" gives 1 * 16 + 15 = 31. Malformed text gives 0, so
// callers cannot tell it from a real zero.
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
    // Checked after each digit, so value is at most 0xFFFFFFFF before the next multiplication and
    // the 64-bit sum cannot wrap. Leading zeros are harmless.
    if (value > 0xFFFFFFFFull) return 0;
  }
  return uint32_t(value);
}

bool parse_float_arg(std::string_view text, float& out) {
  size_t b = 0;
  while (b < text.size() && c_isspace(text[b])) ++b;
  text.remove_prefix(b);
  // from_chars accepts neither leading blanks nor a plus sign, so both are removed first.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  // from_chars ignores the process locale, so "0.5" reads the same everywhere.
  float v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size()) return false;
  // from_chars also reads "inf" and "nan"; a NaN would slip through a caller's range test, as both
  // of its comparisons are false.
  if (!std::isfinite(v)) return false;
  out = v;
  return true;
}

// The margin is added on both sides of the 240-pixel picture: 24 gives 240 + 48 = 288.
bool widescreen_to_view_width(uint32_t margin, int32_t* out) {
  if (!out || margin > kWidescreenMarginMax) return false;
  *out = int32_t(240 + 2 * margin);
  return true;
}

std::string to_lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// Options apply in order, so a later one overrides an earlier one. On failure cfg keeps whatever
// the preceding arguments set.
bool parse_command_line(int argc, char** argv, GameConfig& cfg, std::string* error) {
  CliParseState st;
  st.argc = argc;
  st.argv = argv;
  st.error = error;
  for (st.index = 1; st.index < argc; ++st.index) {
    const std::string arg = argv[st.index] ? argv[st.index] : "";
    const char* v = nullptr;
    if (arg == "--config") {
      if (!take_value_arg(st, arg)) return false;
    } else if (arg == "--bios") {
      if (!(v = take_value_arg(st, arg))) return false;
      cfg.bios_path = v;
      cfg.bios_path_from_cli = true;
    } else if (arg == "--rom") {
      if (!(v = take_value_arg(st, arg))) return false;
      cfg.rom_path = v;
      cfg.rom_path_from_cli = true;
    } else if (arg == "--bios-sha1") {
      if (!(v = take_value_arg(st, arg))) return false;
      cfg.bios_sha1 = to_lower_ascii(v);
    } else if (arg == "--rom-sha1") {
      if (!(v = take_value_arg(st, arg))) return false;
      cfg.rom_sha1 = to_lower_ascii(v);
    } else if (arg == "--rom-crc32") {
      if (!(v = take_value_arg(st, arg))) return false;
      cfg.rom_crc32 = parse_crc32_text(v);
    } else if (arg == "--steps") {
      if (!take_int(st, arg, 0, INT32_MAX, "invalid --steps value (expected >= 0)", cfg.steps))
        return false;
      // Marks the option as given, which an explicit 0 in cfg.steps could not show by itself.
      cfg.steps_set = true;
    } else if (arg == "--frames") {
      if (!take_int(st, arg, 0, INT32_MAX, "invalid --frames value (expected >= 0)", cfg.frames))
        return false;
      cfg.frames_set = true;
    } else if (arg == "--scale") {
      if (!take_int(st, arg, kCliScaleMin, kCliScaleMax, "invalid --scale value (expected 1..8)",
                    cfg.scale))
        return false;
    } else if (arg == "--tcp") {
      // A port below 1 asks for no server (start-up then runs the session as usual).
      if (!take_int(st, arg, INT32_MIN, kCliPortMax, "invalid --tcp value (expected a port up to 65535)",
                    cfg.tcp_port))
        return false;
      cfg.quiet = true;
    } else if (arg == "--tcp-observe") {
      if (!take_int(st, arg, kCliPortMin, kCliPortMax,
                    "invalid --tcp-observe port (expected 1..65535)", cfg.tcp_observe_port))
        return false;
    } else if (arg == "--dump-bmp") {
      if (!(v = take_value_arg(st, arg))) return false;
      cfg.dump_bmp_path = v;
    } else if (arg == "--dump-png") {
      if (!(v = take_value_arg(st, arg))) return false;
      cfg.dump_png_path = v;
    } else if (arg == "--load-state") {
      if (!(v = take_value_arg(st, arg))) return false;
      cfg.load_state_path = v;
    } else if (arg == "--view-width") {
      if (!take_int(st, arg, kCliViewWidthMin, INT32_MAX,
                    "invalid --view-width value (expected >= 240)", cfg.view_width))
        return false;
    } else if (arg == "--widescreen") {
      if (!(v = take_value_arg(st, arg))) return false;
      int32_t margin = 0;
      int32_t width = 0;
      // A negative margin wraps when cast, -1 to 4294967295, so the upper bound in
      // widescreen_to_view_width refuses it too.
      if (!parse_int_arg(v, std::strlen(v), margin) ||
          !widescreen_to_view_width(uint32_t(margin), &width))
        return fail(error, "invalid --widescreen value (expected >= 0)");
      cfg.view_width = width;
    } else if (arg == "--save" || arg == "--save-path") {
      if (!(v = take_value_arg(st, arg))) return false;
      cfg.save_path = v;
    } else if (arg == "--gyro-sensitivity") {
      const std::string message = "invalid --gyro-sensitivity value (expected 0.25..4.00)";
      // Replaces the "missing value" text from take_value_arg, as st.error and error are the same
      // string.
      if (!(v = take_value_arg(st, arg))) return fail(error, message);
      float g = 0;
      if (!parse_float_arg(v, g) || g < kGyroSensitivityMin || g > kGyroSensitivityMax)
        return fail(error, message);
      cfg.gyro_sensitivity = g;
    } else if (arg == "--sharp-filter") {
      if (!take_bool01(st, arg, cfg.sharp_filter)) return false;
    } else if (arg == "--linear-filter") {
      if (!take_bool01(st, arg, cfg.linear_filter)) return false;
    } else if (arg == "--affine-filter") {
      if (!take_bool01(st, arg, cfg.affine_filter)) return false;
    } else if (arg == "--screen") {
      if (!(v = take_value_arg(st, arg))) return false;
      cfg.screen = v;
    } else if (arg == "--volume") {
      if (!take_int(st, arg, 0, kCliVolumeMax, "invalid --volume value (expected 0..100)",
                    cfg.volume))
        return false;
    } else if (arg == "--resize-view") {
      cfg.resize_view = true;
    } else if (arg == "--touch-emulation") {
      cfg.touch_emulation = true;
    } else if (arg == "--view-density") {
      cfg.view_density = true;
    } else if (arg == "--fullscreen") {
      cfg.fullscreen = 1;
    } else if (arg.rfind("--fullscreen=", 0) == 0) {
      const std::string value = arg.substr(std::strlen("--fullscreen="));
      int32_t n = 0;
      if (!parse_int_arg(value, n)) return fail(error, "invalid --fullscreen value (expected 0..2)");
      // Numbers out of range are clamped here instead of refused: 7 becomes 2 and -3 becomes 0.
      // Only unreadable text is an error.
      cfg.fullscreen = n < 0 ? 0 : (n > 2 ? 2 : n);
    } else if (arg == "--quiet") {
      cfg.quiet = true;
    } else if (arg == "--bios-hle") {
      cfg.bios_hle = true;
    } else if (arg == "--no-bios-hle") {
      cfg.bios_hle = false;
    } else if (arg == "--bios-hle-keep-intro") {
      cfg.bios_hle_keep_intro = true;
    } else if (arg == "--bios-skip-intro") {
      cfg.bios_skip_intro = 1;
    } else if (arg == "--no-bios-skip-intro") {
      cfg.bios_skip_intro = 0;
    } else if (arg == "--window") {
      cfg.window = true;
      cfg.window_set = true;
      cfg.quiet = true;
    } else if (arg == "--no-window") {
      cfg.window = false;
      cfg.window_set = true;
    } else if (arg == "--help" || arg == "-h") {
      // Usage is the caller's business.
    } else if (!arg.empty() && arg[0] != '-') {
      // The configuration file, taken by the pre-scan.
    } else {
      return fail(error, "unknown argument " + arg);
    }
  }
  return true;
}

}  // namespace velmora
