#include "host/host_settings_file.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "common/file_io.h"
#include "common/text.h"

namespace velmora {

namespace {

constexpr size_t kMaxSettingsFile = 4u << 20;
constexpr size_t kMaxLine = 511;  // longer lines are malformed, never split

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string trim_left(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && is_blank(s[i])) ++i;
  return s.substr(i);
}

std::string trim_right(std::string s, const char* chars) {
  while (!s.empty() && std::strchr(chars, s.back())) s.pop_back();
  return s;
}

// The section name of a header line ("[name]"); the whole rest when there is no ']'.
std::string header_name(const std::string& line) {
  const size_t close = line.find(']', 1);
  return close == std::string::npos ? line.substr(1) : line.substr(1, close - 1);
}

bool path_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

int host_ini_int(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (is_blank(text[i]) || text[i] == '\n' || text[i] == '\r' ||
                             text[i] == '\v' || text[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return static_cast<int>(v);
}

bool host_ini_read_section(const std::string& path, const char* section,
                           const HostIniHandler& handler) {
  if (!section) return false;
  if (!path_exists(path)) return true;
  std::string text, error;
  if (!common::read_text_file(path, text, kMaxSettingsFile, &error)) {
    std::fprintf(stderr, "host_settings: cannot read %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  const std::vector<std::string> lines = common::split_lines(text);
  bool in_section = false;
  for (size_t n = 0; n < lines.size(); ++n) {
    const int line_number = static_cast<int>(n + 1);
    if (lines[n].size() > kMaxLine) {
      std::fprintf(stderr, "host_settings: %s:%d: line longer than %zu characters skipped\n",
                   path.c_str(), line_number, kMaxLine);
      continue;
    }
    std::string line = trim_right(trim_left(lines[n]), " \t\r\n");
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      in_section = strcasecmp(header_name(line).c_str(), section) == 0;
      continue;
    }
    if (!in_section) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "host_settings: %s:%d: line without '=' skipped\n", path.c_str(),
                   line_number);
      continue;
    }
    const std::string key = trim_right(line.substr(0, eq), " \t");
    std::string value = trim_left(line.substr(eq + 1));
    const size_t hash = value.find('#');
    if (hash != std::string::npos) value.resize(hash);
    value = trim_right(value, " \t");
    if (key.empty()) {
      std::fprintf(stderr, "host_settings: %s:%d: line without a key skipped\n", path.c_str(),
                   line_number);
      continue;
    }
    handler(key, value, line_number);
  }
  return true;
}

bool host_ini_write_section(const std::string& path, const char* section,
                            const std::vector<std::pair<std::string, std::string>>& entries,
                            std::string* error, const HostIniWriteOptions& options) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!section || !*section || std::strpbrk(section, "[]\r\n")) return fail("invalid section name");
  for (const auto& [key, value] : entries) {
    if (key.empty() || key.find_first_of("=[#;\r\n") != std::string::npos ||
        is_blank(key.front()) || is_blank(key.back()))
      return fail("invalid key name: " + key);
    if (value.find_first_of("#\r\n") != std::string::npos)
      return fail("value of " + key + " cannot be stored in a settings line");
  }
  std::string text;
  if (path_exists(path)) {
    std::string read_error;
    if (!common::read_text_file(path, text, kMaxSettingsFile, &read_error))
      return fail("cannot read existing " + path + ": " + read_error);
  }
  std::vector<std::string> lines = common::split_lines(text);
  // Keep a CRLF file CRLF: the lines this writer adds end the way the file's first line does.
  const std::string cr = !lines.empty() && !lines.front().empty() && lines.front().back() == '\r' ? "\r" : "";
  const char* separator = options.separator ? options.separator : "=";
  const auto entry_line = [&](size_t i) { return entries[i].first + separator + entries[i].second + cr; };
  const auto opens_section = [&](const std::string& header) {
    const std::string name = header_name(header);
    return options.exact_case ? name == section : strcasecmp(name.c_str(), section) == 0;
  };
  std::vector<bool> written(entries.size(), false);
  bool in_section = false;
  long first_section_end = -1;  // index after the last line of the section's first occurrence
  bool seen_section = false;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string line = trim_right(trim_left(lines[n]), " \t\r\n");
    if (!line.empty() && line[0] == '[') {
      if (in_section && first_section_end < 0) first_section_end = static_cast<long>(n);
      in_section = opens_section(line);
      if (in_section) seen_section = true;
      continue;
    }
    if (!in_section || line.empty() || line[0] == '#' || line[0] == ';') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trim_right(line.substr(0, eq), " \t");
    for (size_t i = 0; i < entries.size(); ++i) {
      if (strcasecmp(entries[i].first.c_str(), key.c_str()) == 0) {
        lines[n] = entry_line(i);
        written[i] = true;
      }
    }
  }
  if (in_section && first_section_end < 0) first_section_end = static_cast<long>(lines.size());
  std::vector<std::string> added;
  for (size_t i = 0; i < entries.size(); ++i)
    if (!written[i]) added.push_back(entry_line(i));
  if (!seen_section) {
    if (!lines.empty() && !trim_right(lines.back(), " \t\r").empty()) lines.push_back(cr);
    lines.push_back(std::string("[") + section + "]" + cr);
    lines.insert(lines.end(), added.begin(), added.end());
  } else if (!added.empty()) {
    // Insert before trailing blank lines of the section so the file keeps its shape.
    long at = first_section_end;
    while (at > 0 && trim_right(lines[at - 1], " \t\r").empty()) --at;
    lines.insert(lines.begin() + at, added.begin(), added.end());
  }
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  std::string write_error;
  if (!common::safe_write_file(path, out, &write_error)) return fail(write_error);
  return true;
}

}  // namespace velmora
