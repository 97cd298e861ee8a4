#include "shell/launcher_sections.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>

#include "common/file_io.h"
#include "common/text.h"
#include "shell/shell_paths.h"

namespace velmora {

namespace {

// Far above any real config.ini; a larger file is refused rather than truncated.
constexpr size_t kConfigIniLimit = 16u << 20;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string strip_leading_blanks(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  return line.substr(i);
}

// Calls take(key, value) for every entry of the named section.
void for_each_entry(const std::string& config_path, const std::string& header,
                    const std::function<void(const std::string&, const std::string&)>& take,
                    bool* read_ok) {
  *read_ok = false;
  std::string text;
  if (!common::read_text_file(config_path, text, kConfigIniLimit, nullptr)) return;
  *read_ok = true;
  bool active = false;
  for (std::string line : common::split_lines(text)) {
    line = strip_leading_blanks(line);
    while (!line.empty() && (is_blank(line.back()) || line.back() == '\r' || line.back() == '\n'))
      line.pop_back();
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      active = line.compare(0, header.size(), header) == 0;
      continue;
    }
    if (!active) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    take(trim_blanks(std::string_view(line).substr(0, eq)),
         trim_blanks(std::string_view(line).substr(eq + 1)));
  }
}

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

std::string format_float(float value) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
  return std::string(buf, res.ptr);
}

// A value is one line of the file: a line break would start a new entry or section.
std::string one_line(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

// The file's lines without the named section. False when an existing file cannot be read.
bool kept_lines_without(const std::string& config_path, const std::string& header,
                        const std::function<bool(const std::string&)>& keep_inside,
                        std::vector<std::string>& kept, std::vector<std::string>& kept_inside,
                        std::string* error) {
  std::error_code ec;
  const bool exists = std::filesystem::exists(config_path, ec);
  if (ec) {
    if (error) *error = "cannot tell whether " + config_path + " exists: " + ec.message();
    return false;
  }
  if (!exists) return true;
  std::string text;
  std::string read_error;
  if (!common::read_text_file(config_path, text, kConfigIniLimit, &read_error)) {
    if (error) *error = "not rewriting " + config_path + ": " + read_error;
    return false;
  }
  bool inside = false;
  for (std::string line : common::split_lines(text)) {
    while (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string lead = strip_leading_blanks(line);
    if (lead.compare(0, header.size(), header) == 0) {
      inside = true;
      continue;
    }
    if (inside && !lead.empty() && lead[0] == '[') inside = false;
    if (inside) {
      if (keep_inside && keep_inside(lead)) kept_inside.push_back(line);
      continue;
    }
    kept.push_back(line);
  }
  while (!kept.empty() && kept.back().empty()) kept.pop_back();
  return true;
}

bool write_section(const std::string& config_path, const std::string& header,
                   const std::vector<std::pair<std::string, std::string>>& entries,
                   const std::function<bool(const std::string&)>& keep_inside,
                   std::string* error) {
  std::vector<std::string> kept;
  std::vector<std::string> kept_inside;
  if (!kept_lines_without(config_path, header, keep_inside, kept, kept_inside, error))
    return false;
  std::string out;
  for (const std::string& line : kept) out += line + "\n";
  if (!kept.empty()) out += "\n";
  out += header + "\n";
  for (const auto& [key, value] : entries) out += key + " = " + one_line(value) + "\n";
  for (const std::string& line : kept_inside) out += line + "\n";
  return common::safe_write_file(config_path, out, error);
}

}  // namespace

int ini_read_int(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 1ll << 32) value = 1ll << 32;  // saturated; clamped below
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return int(value);
}

float ini_read_float(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  float value = 0.0f;
  const char* begin = text.data() + i;
  const char* end = text.data() + text.size();
  const auto res = std::from_chars(begin, end, value, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Beyond a float: a negative exponent means "almost 0", anything else "huge".
    const std::string_view matched(begin, size_t(res.ptr - begin));
    const bool tiny = matched.find("e-") != std::string_view::npos ||
                      matched.find("E-") != std::string_view::npos;
    value = tiny ? 0.0f : INFINITY;
  } else if (res.ec != std::errc() || std::isnan(value)) {
    value = 0.0f;
  }
  return negative ? -value : value;
}

void read_launcher_section(const std::string& config_path, LauncherConfig& cfg) {
  bool read_ok = false;
  for_each_entry(
      config_path, "[Launcher]",
      [&cfg](const std::string& key, const std::string& value) {
        if (key == "scale") cfg.scale = ini_read_int(value);
        else if (key == "fullscreen") cfg.fullscreen = ini_read_int(value);
        else if (key == "linear_filter") cfg.linear_filter = ini_read_int(value);
        else if (key == "sharp_filter") cfg.sharp_filter = ini_read_int(value);
        else if (key == "affine_filter") cfg.affine_filter = ini_read_int(value);
        else if (key == "screen") {
          cfg.screen = 0;
          for (int i = 0; i < 5; ++i)
            if (value == kScreenNames[i]) cfg.screen = i;
        } else if (key == "volume") cfg.volume = ini_read_int(value);
        else if (key == "skip_launcher") cfg.skip_launcher = ini_read_int(value);
        else if (key == "widescreen") cfg.widescreen = ini_read_int(value);
        else if (key == "aspect_index") cfg.aspect_index = ini_read_int(value);
        else if (key == "adaptive_view") cfg.adaptive_view = ini_read_int(value);
        else if (key == "netplay_view") cfg.netplay_view = ini_read_int(value);
        else if (key == "gyro_sensitivity") cfg.gyro_sensitivity = ini_read_float(value);
        else if (key == "assist_tools") cfg.assist_tools = ini_read_int(value);
        else if (key == "assist_fast_forward_multiplier")
          cfg.assist_fast_forward_multiplier = ini_read_int(value);
        else if (key == "assist_rewind_key") cfg.assist_rewind_key = ini_read_int(value);
        else if (key == "assist_fast_key") cfg.assist_fast_key = ini_read_int(value);
        else if (key == "assist_rewind_pad") cfg.assist_rewind_pad = ini_read_int(value);
        else if (key == "assist_fast_pad") cfg.assist_fast_pad = ini_read_int(value);
        else if (key == "rom_patch_enabled") cfg.rom_patch_enabled = ini_read_int(value);
        else if (key == "rom_patch_path") cfg.rom_patch_path = value;
      },
      &read_ok);
  if (!read_ok) return;
  cfg.scale = clamp_int(cfg.scale, 1, 8);
  if (cfg.fullscreen < 0 || cfg.fullscreen > 2) cfg.fullscreen = 0;
  if (cfg.screen < 0 || cfg.screen > 4) cfg.screen = 0;
  cfg.volume = clamp_int(cfg.volume, 0, 100);
  if (!(cfg.gyro_sensitivity >= 0.25f)) cfg.gyro_sensitivity = 0.25f;
  if (cfg.gyro_sensitivity > 4.0f) cfg.gyro_sensitivity = 4.0f;
  cfg.assist_tools = clamp_int(cfg.assist_tools, -1, 1);
  cfg.rom_patch_enabled = (cfg.rom_patch_enabled != 0 && !cfg.rom_patch_path.empty()) ? 1 : 0;
}

void read_solar_section(const std::string& config_path, SolarConfig& cfg) {
  bool read_ok = false;
  for_each_entry(
      config_path, "[Solar]",
      [&cfg](const std::string& key, const std::string& value) {
        if (key == "zip") cfg.zip = value;
        else if (key == "country") cfg.country = value;
        else if (key == "source") cfg.manual = value == "manual";
        else if (key == "manual_step") cfg.manual_step = ini_read_int(value);
        else if (key == "full_sun") cfg.full_sun = ini_read_int(value);
      },
      &read_ok);
}

bool write_launcher_section(const std::string& config_path, const LauncherConfig& cfg,
                            std::string* error) {
  const int screen = (cfg.screen >= 0 && cfg.screen <= 4) ? cfg.screen : 0;
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"scale", std::to_string(cfg.scale)},
      {"fullscreen", std::to_string(cfg.fullscreen)},
      {"linear_filter", std::to_string(cfg.linear_filter)},
      {"sharp_filter", std::to_string(cfg.sharp_filter)},
      {"affine_filter", std::to_string(cfg.affine_filter)},
      {"screen", kScreenNames[screen]},
      {"volume", std::to_string(cfg.volume)},
      {"skip_launcher", std::to_string(cfg.skip_launcher)},
      {"widescreen", std::to_string(cfg.widescreen)},
      {"aspect_index", std::to_string(cfg.aspect_index)},
      {"adaptive_view", std::to_string(cfg.adaptive_view)},
      {"netplay_view", std::to_string(cfg.netplay_view)},
      {"gyro_sensitivity", format_float(cfg.gyro_sensitivity)},
      {"assist_tools", std::to_string(cfg.assist_tools)},
      {"assist_fast_forward_multiplier", std::to_string(cfg.assist_fast_forward_multiplier)},
      {"assist_rewind_key", std::to_string(cfg.assist_rewind_key)},
      {"assist_fast_key", std::to_string(cfg.assist_fast_key)},
      {"assist_rewind_pad", std::to_string(cfg.assist_rewind_pad)},
      {"assist_fast_pad", std::to_string(cfg.assist_fast_pad)},
      {"rom_patch_enabled", std::to_string(cfg.rom_patch_enabled)},
      {"rom_patch_path", cfg.rom_patch_path},
  };
  return write_section(config_path, "[Launcher]", entries, nullptr, error);
}

bool write_solar_section(const std::string& config_path, const SolarConfig& cfg,
                         std::string* error) {
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"zip", cfg.zip},
      {"country", cfg.country},
      {"source", cfg.manual ? "manual" : "live"},
      {"manual_step", std::to_string(cfg.manual_step)},
      {"full_sun", std::to_string(cfg.full_sun)},
  };
  // Entries of the old section that this writer does not own travel with it.
  const auto keep_unknown = [](const std::string& lead) {
    const size_t eq = lead.find('=');
    if (lead.empty() || eq == std::string::npos) return false;
    std::string key = lead.substr(0, eq);
    while (!key.empty() && is_blank(key.back())) key.pop_back();
    return key != "zip" && key != "country" && key != "source" && key != "manual_step" &&
           key != "full_sun";
  };
  return write_section(config_path, "[Solar]", entries, keep_unknown, error);
}

}  // namespace velmora
