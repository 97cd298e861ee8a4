/*
 * Reads the arguments in two passes. The first, find_config_arg, picks out only the configuration
 * file's path, so that the file can be loaded before the second, parse_command_line, writes
 * options over its values. The second pass finds each option's row in the table of settings, reads
 * its value by the row's kind and stores it through the row's setter. Both passes step over option
 * values with the help of kCliValueFlags, so a value is not taken for a bare word. CliParseState
 * holds the position that the loop and take_value_arg both move.
 */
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
#include "session/config/game_settings.h"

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
  // The copy gives strtoll the terminator that a text bounded only by its length may lack.
  const std::string copy(text, length);
  if (copy.size() != std::strlen(copy.c_str())) return false;  // embedded NUL
  errno = 0;
  char* end = nullptr;
  // Base 0 reads "0x10" as 16 and "010" as 8. An overflow comes back as LLONG_MAX or LLONG_MIN and
  // still counts as read, which leaves it to the caller to refuse or saturate.
  out = std::strtoll(copy.c_str(), &end, 0);
  // The first test refuses a text without digits, the second one with a tail, such as "12px".
  return end != copy.c_str() && *end == '\0';
}

bool fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// The word the usage text shows for an option's value.
const char* value_word(SettingKind kind) {
  switch (kind) {
    case SettingKind::kText:
    case SettingKind::kPath:
    case SettingKind::kDigest: return " TEXT";
    case SettingKind::kCrc32: return " HEX";
    case SettingKind::kInt: return " N";
    case SettingKind::kBool: return " 0|1";
    case SettingKind::kFraction: return " X.Y";
    case SettingKind::kMargin: return " PIXELS";
    case SettingKind::kScreen: return " MODE";
    default: return "";
  }
}

// Reads the option's value (when it takes one) and checks it; false with the message set.
bool read_value(const GameSetting& row, CliParseState& st, SettingValue& value) {
  // A switch consumes no further argument; the number it stores is fixed in its row.
  if (row.kind == SettingKind::kSwitch) {
    value.number = row.switch_value;
    return true;
  }
  const char* text = take_value_arg(st, row.flag);
  // take_value_arg has already set a message; a fraction replaces it with the row's own.
  if (!text) return row.kind == SettingKind::kFraction ? fail(st.error, row.invalid) : false;
  switch (row.kind) {
    case SettingKind::kCrc32:
      // A digest that is not one would silently turn the check off.
      if (!crc32_text_valid(text)) return fail(st.error, row.invalid);
      value.number = parse_crc32_text(text);
      return true;
    case SettingKind::kInt:
    case SettingKind::kBool: {
      // Checked before narrowing: a value past the range is refused, never saturated into it.
      long long wide = 0;
      if (!parse_wide_int(text, std::strlen(text), wide) || wide < row.lo || wide > row.hi)
        return fail(st.error, row.invalid);
      value.number = wide;
      return true;
    }
    case SettingKind::kMargin: {
      int32_t margin = 0;
      int32_t width = 0;
      // The cast turns a negative margin into a huge one: -1 becomes 4294967295, above
      // kWidescreenMarginMax, so one comparison guards both ends. The width serves only this
      // check; the value stored is the margin.
      if (!parse_int_arg(text, std::strlen(text), margin) ||
          !widescreen_to_view_width(uint32_t(margin), &width))
        return fail(st.error, row.invalid);
      value.number = margin;
      return true;
    }
    case SettingKind::kScreen:
      value.text = text;
      return screen_mode_known(text) || fail(st.error, row.invalid);
    case SettingKind::kFraction:
      if (!parse_float_arg(text, value.fraction) || value.fraction < row.lo ||
          value.fraction > row.hi)
        return fail(st.error, row.invalid);
      return true;
    case SettingKind::kDigest:
      value.text = common::lower_ascii(text);
      return true;
    // Text and paths are kept as typed; unlike a path in the TOML file, this one is not resolved
    // against a folder.
    default:
      value.text = text;
      return true;
  }
}

// "--fullscreen=N" and the like: any integer after the '=', clamped into the row's range.
bool read_level(const GameSetting& row, std::string_view arg, CliParseState& st,
                SettingValue& value) {
  int32_t n = 0;
  // The row's flag includes the '=', so the rest is the number alone. "--fullscreen=" leaves an
  // empty rest and is refused.
  if (!parse_int_arg(std::string(arg.substr(row.flag.size())), n))
    return fail(st.error, row.invalid);
  value.number = game_setting_clamp(row, n);
  return true;
}

// A file name with a cartridge or BIOS image's extension.
bool looks_like_image_name(std::string_view arg) {
  const size_t dot = arg.find_last_of('.');
  // A '/' after the last dot means the dot belongs to a folder name, as in "games.gba/notes", and
  // the word has no extension.
  if (dot == std::string_view::npos || arg.find('/', dot) != std::string_view::npos) return false;
  const std::string ext = common::lower_ascii(std::string(arg.substr(dot)));
  return ext == ".gba" || ext == ".agb" || ext == ".bin" || ext == ".srl" || ext == ".zip";
}

}  // namespace

void find_config_arg(int argc, char** argv, std::string& config_path) {
  int i = 1;
  while (i < argc) {
    const std::string_view arg = argv[i] ? argv[i] : "";
    // This test comes before the value-flag one because "--config" is in that list too. As the
    // last argument it falls through to that branch and leaves config_path alone; the full parse
    // then reports the missing value.
    if (arg == "--config" && i + 1 < argc) {
      config_path = argv[i + 1] ? argv[i + 1] : "";
      i += 2;
    } else if (is_value_flag(arg)) {
      // Without this double step, the path in "--rom game.gba" would be taken as the configuration
      // file.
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
    // The index stops on the value, and the parse loop's own increment moves past it. The next
    // argument is taken even if it starts with a dash: "--rom --bios" gives a ROM path of
    // "--bios".
    ++st.index;
    // A null entry reads as an empty value, which keeps nullptr as the sign of failure alone.
    return st.argv[st.index] ? st.argv[st.index] : "";
  }
  fail(st.error, "missing value for " + std::string(flag));
  return nullptr;
}

bool parse_int_arg(const char* text, size_t length, int32_t& out) {
  long long v = 0;
  if (!parse_wide_int(text, length, v)) return false;
  // "0xFFFFFFFF" is 4294967295 here and saturates to 2147483647; it does not wrap to -1.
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
  // parse_crc32_text gives 0 both for a bad text and for a real zero, so zeros are told apart by
  // their digits: "0x0000" passes, while "12G4" and a lone "0x" do not.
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
    // Tested after each digit, so value stays within 36 bits and cannot overflow. The limit is on
    // the value, not the length: leading zeros are free, but "100000000" gives 0.
    if (value > 0xFFFFFFFFull) return 0;
  }
  return uint32_t(value);
}

bool parse_float_arg(std::string_view text, float& out) {
  text = common::trim_front(text);  // the C locale's blanks, whatever the process's locale
  // from_chars does not accept a leading plus sign.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  // from_chars ignores the process locale, so "0.5" reads the same everywhere.
  float v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size()) return false;
  // from_chars also reads "inf" and "nan", and a NaN would slip through a caller's range test
  // because both of its comparisons are false.
  if (!std::isfinite(v)) return false;
  out = v;
  return true;
}

bool widescreen_to_view_width(uint32_t margin, int32_t* out) {
  // The largest margin gives 240 + 2147483406 = 2147483646, just inside int32_t; one more would
  // overflow it. A margin of 24 gives 288.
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
    const GameSetting* row = game_setting_for_argument(arg);
    if (!row) {
      // A bare word names the configuration file, which the pre-scan took; a cartridge or
      // BIOS image there (a file manager passes the ROM this way) is named, not read as one.
      if (!arg.empty() && arg[0] != '-') {
        if (looks_like_image_name(arg)) return fail(error, bare_image_message(arg));
        continue;
      }
      return fail(error, "unknown argument " + std::string(arg));
    }
    SettingValue value;
    const bool read = row->kind == SettingKind::kLevel ? read_level(*row, arg, st, value)
                                                       : read_value(*row, st, value);
    if (!read) return false;
    // A row without a setter still has its value read and checked, but nothing is stored.
    if (row->field.set) row->field.set(cfg, value);
    // Marks are raised only after the value was accepted, so a refused option leaves them as they
    // were. Entries may be null.
    for (bool GameConfig::*mark : row->cli_marks)
      if (mark) cfg.*mark = true;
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
      // Together with the loop's increment this skips the flag and its value, so the file in
      // "--rom game.gba" is not reported as a bare word.
      ++i;
      continue;
    }
    if (!arg.empty() && arg[0] != '-' && looks_like_image_name(arg)) return std::string(arg);
  }
  return {};
}

bool screen_mode_known(std::string_view name) {
  // The match is exact, so "Raw" and an empty name are both unknown.
  for (const char* known : kScreenModeNames)
    if (name == known) return true;
  return false;
}

std::string cli_usage_text() {
  std::string text;
  for (const GameSetting& row : kGameSettings) {
    if (!row.help) continue;
    // "  --frames N" has 12 characters and is padded to 28; a left part of 30 grows to 32, keeping
    // at least two blanks before the description.
    std::string left = "  " + std::string(row.flag) + value_word(row.kind);
    // Descriptions line up in one column; a longer option name pushes its own line only.
    left.resize(std::max<size_t>(left.size() + 2, 28), ' ');
    text += left + row.help + '\n';
  }
  return text;
}

}  // namespace velmora
