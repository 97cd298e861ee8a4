// The per-game file reader: a small line-based subset of TOML. Sections, key = value lines,
// '#' comments outside double quotes, values optionally in double quotes (no escapes).
#include <filesystem>
#include <string_view>
#include <system_error>

#include "common/env.h"
#include "common/file_io.h"
#include "common/text.h"
#include "session/config/cli.h"
#include "session/config/game_config.h"
#include "session/config/game_settings.h"
#include "session/config/save_type.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// A configuration file is a few hundred bytes; anything near this is not one.
constexpr size_t kConfigMaxBytes = 4u << 20;

std::string_view strip_comment(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    else if (line[i] == '#' && !quoted) return line.substr(0, i);
  }
  return line;
}

bool toml_bool(const std::string& v) { return v == "true" || v == "1"; }

bool fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

enum class TomlRead { kRead, kIgnored, kRefused };

// The kinds with a range: a value that does not read, or lies outside, is ignored.
TomlRead read_ranged(const GameSetting& row, const std::string& value, SettingValue& v) {
  int32_t n = 0;
  int32_t width = 0;
  switch (row.kind) {
    case SettingKind::kFraction:
      return parse_float_arg(value, v.fraction) && game_setting_within(row, v.fraction)
                 ? TomlRead::kRead
                 : TomlRead::kIgnored;
    case SettingKind::kMargin:
      if (!parse_int_arg(value, n) || !widescreen_to_view_width(uint32_t(n), &width))
        return TomlRead::kIgnored;
      break;
    case SettingKind::kInt:
      if (!parse_int_arg(value, n) || !game_setting_within(row, n)) return TomlRead::kIgnored;
      break;
    default:  // a level, clamped
      if (!parse_int_arg(value, n)) return TomlRead::kIgnored;
      n = game_setting_clamp(row, n);
      break;
  }
  v.number = n;
  return TomlRead::kRead;
}

// [save] type and size: "" is ignored, any other text that does not read is an error.
TomlRead read_save_value(const GameSetting& row, const std::string& value,
                         const std::string& file, SettingValue& v, std::string* error) {
  if (value.empty()) return TomlRead::kIgnored;
  std::string name = "[";  // built in steps: GCC 12 misreads a chain of + here (-Wrestrict)
  name.append(row.toml_section).append("].").append(row.toml_key);
  if (row.kind == SettingKind::kSaveType) {
    uint32_t code = 0;
    if (!parse_save_type(value, &code)) {
      fail(error, "invalid " + name + " value \"" + value + "\" in " + file +
                      " (expected sram|eeprom|flash512|flash1m)");
      return TomlRead::kRefused;
    }
    v.number = code;
    return TomlRead::kRead;
  }
  const auto size = common::parse_u64_base0(value);
  if (!size) {
    fail(error, "invalid " + name + " value in " + file);
    return TomlRead::kRefused;
  }
  v.number = int64_t(*size);
  return TomlRead::kRead;
}

TomlRead read_value(const GameSetting& row, const std::string& value, const std::string& folder,
                    const std::string& file, SettingValue& v, std::string* error) {
  switch (row.kind) {
    case SettingKind::kSwitch:
    case SettingKind::kBool:
      v.number = toml_bool(value) ? 1 : 0;
      return TomlRead::kRead;
    case SettingKind::kText:
    case SettingKind::kScreen:
      v.text = value;
      return TomlRead::kRead;
    case SettingKind::kPath:
      if (value.empty()) return TomlRead::kIgnored;
      v.text = config_resolve_path(value, folder);
      return TomlRead::kRead;
    case SettingKind::kDigest:
      v.text = common::lower_ascii(value);
      return TomlRead::kRead;
    case SettingKind::kCrc32:
      v.number = parse_crc32_text(value);
      return TomlRead::kRead;
    case SettingKind::kSaveType:
    case SettingKind::kSize:
      return read_save_value(row, value, file, v, error);
    default:
      return read_ranged(row, value, v);
  }
}

// Applies one key line through the table of settings; [game] default_region names the
// region overlays to read and is no setting of the run. False (message set) only for an
// invalid value.
bool apply_key(const std::string& section, const std::string& key, const std::string& value,
               const std::string& folder, const std::string& file, GameConfig& cfg,
               std::string* region_out, std::string* error) {
  if (section == "game" && key == "default_region") {
    if (region_out) *region_out = value;
    return true;
  }
  const GameSetting* row = game_setting_for_toml(section, key);
  if (!row) return true;
  SettingValue v;
  const TomlRead read = read_value(*row, value, folder, file, v, error);
  if (read == TomlRead::kRead && row->field.set) row->field.set(cfg, v);
  return read != TomlRead::kRefused;
}

}  // namespace

std::string config_trim_value(const std::string& raw) {
  std::string v = common::trim_blanks(raw);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return v;
}

std::string config_resolve_path(const std::string& value, const std::string& folder) {
  fs::path p(value);
  if (p.is_relative()) p = fs::path(folder) / p;
  return p.lexically_normal().make_preferred().string();
}

bool game_config_parse(const std::string& path, GameConfig& cfg, std::string* region_out,
                       std::string* error) {
  std::error_code ec;
  fs::path file = fs::absolute(path, ec);
  if (ec) file = fs::path(path);
  file = file.lexically_normal();
  const std::string file_text = file.string();

  std::string text;
  if (!common::read_text_file(file_text, text, kConfigMaxBytes, nullptr))
    return fail(error, "could not open config " + file_text);

  // A file that is not TOML at all (a ROM, a picture, a text of another kind) would read as
  // a configuration of no keys and leave the run on its defaults without a word.
  if (text.find('\0') != std::string::npos)
    return fail(error, "config file is not TOML (it holds binary data): " + file_text);

  const std::string folder = file.parent_path().string();
  std::string section;
  bool any_toml_line = false;
  bool any_content = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line =
        common::trim_blanks(strip_comment(std::string_view(text).substr(pos, end - pos)));
    pos = end + 1;
    if (line.empty()) continue;
    any_content = true;
    if (line.front() == '[' && line.back() == ']') {
      section = common::trim_blanks(std::string_view(line).substr(1, line.size() - 2));
      any_toml_line = true;
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    any_toml_line = true;
    const std::string key = common::trim_blanks(std::string_view(line).substr(0, eq));
    std::string value = config_trim_value(line.substr(eq + 1));
    if (value == "TBD") value.clear();
    if (!apply_key(section, key, value, folder, file_text, cfg, region_out, error)) return false;
  }
  if (any_content && !any_toml_line)
    return fail(error, "config file is not TOML (no [section] or key = value line): " + file_text);
  return true;
}

}  // namespace velmora
