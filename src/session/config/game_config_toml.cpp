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

// Applies one key line. False (message set) only for an invalid [save] value.
bool apply_key(const std::string& section, const std::string& key, const std::string& value,
               const std::string& folder, const std::string& file, GameConfig& cfg,
               std::string* region_out, std::string* error) {
  if (section == "game") {
    if (key == "short_name") cfg.short_name = value;
    else if (key == "default_region" && region_out) *region_out = value;
  } else if (section == "bios") {
    if (key == "path") {
      if (!value.empty()) cfg.bios_path = config_resolve_path(value, folder);
    } else if (key == "sha1") {
      cfg.bios_sha1 = common::lower_ascii(value);
    } else if (key == "crc32") {
      cfg.bios_crc32 = parse_crc32_text(value);
    } else if (key == "hle") {
      cfg.bios_hle = toml_bool(value);
    } else if (key == "hle_keep_intro") {
      cfg.bios_hle_keep_intro = toml_bool(value);
    } else if (key == "skip_intro") {
      cfg.bios_skip_intro = toml_bool(value) ? 1 : 0;
    }
  } else if (section == "rom") {
    if (key == "path") {
      if (!value.empty()) cfg.rom_path = config_resolve_path(value, folder);
    } else if (key == "sha1") {
      cfg.rom_sha1 = common::lower_ascii(value);
    } else if (key == "crc32") {
      cfg.rom_crc32 = parse_crc32_text(value);
    }
  } else if (section == "save") {
    if (value.empty()) return true;
    if (key == "path") {
      cfg.save_path = config_resolve_path(value, folder);
    } else if (key == "type") {
      uint32_t code = 0;
      if (!parse_save_type(value, &code))
        return fail(error, "invalid [save].type value \"" + value + "\" in " + file +
                               " (expected sram|eeprom|flash512|flash1m)");
      cfg.save_type = code;
    } else if (key == "size") {
      const auto size = common::parse_u64_base0(value);
      if (!size) return fail(error, "invalid [save].size value in " + file);
      cfg.save_size = *size;
    }
  } else if (section == "video") {
    if (key == "screen") {
      cfg.screen = value;
    } else if (key == "view_width") {
      int32_t n = 0;
      if (parse_int_arg(value, n) && n >= 240) cfg.view_width = n;
    } else if (key == "widescreen") {
      int32_t n = 0;
      int32_t width = 0;
      if (parse_int_arg(value, n) && widescreen_to_view_width(uint32_t(n), &width))
        cfg.view_width = width;
    } else if (key == "resize_view") {
      cfg.resize_view = toml_bool(value);
    } else if (key == "sharp_filter") {
      cfg.sharp_filter = toml_bool(value);
    } else if (key == "affine_filter") {
      cfg.affine_filter = toml_bool(value);
    }
  } else if (section == "audio") {
    if (key == "shadow") cfg.audio_shadow = toml_bool(value);
  }
  return true;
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
    const std::string line = common::trim_blanks(strip_comment(std::string_view(text).substr(pos, end - pos)));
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
