#include "host/host_settings_file.h"

#include <cstdio>
#include <string>

#include "common/ini.h"
#include "common/settings_rules.h"

namespace velmora {

namespace {

// The host's INI rules, which the launcher reads keybinds.ini and [KeyMap] by as well: a
// header names its section up to ']', compared without regard to case; every copy of the
// section is read; a value ends at '#'; lines longer than 511 characters are malformed (never
// split) and skipped.
common::IniReadOptions host_read_rules() { return common::settings_read_rules(); }

}  // namespace

bool host_ini_read_section(const std::string& path, const char* section,
                           const HostIniHandler& handler) {
  return host_ini_read_section_by(path, section, host_read_rules(), handler);
}

bool host_ini_read_section_by(const std::string& path, const char* section,
                              const common::IniReadOptions& rules, const HostIniHandler& handler) {
  if (!section) return false;
  const auto skipped = [&](int line, common::IniSkip why) {
    const std::string too_long =
        "line longer than " + std::to_string(rules.max_line) + " characters";
    const char* what = why == common::IniSkip::kTooLong ? too_long.c_str()
                       : why == common::IniSkip::kNoEquals ? "line without '='"
                                                           : "line without a key";
    std::fprintf(stderr, "host_settings: %s:%d: %s skipped\n", path.c_str(), line, what);
  };
  std::string error;
  if (common::ini_read_file(path, section, rules, handler, skipped, &error) !=
      common::IniFileRead::kUnreadable)
    return true;
  std::fprintf(stderr, "host_settings: cannot read %s: %s\n", path.c_str(), error.c_str());
  return false;
}

bool host_ini_write_section(const std::string& path, const char* section,
                            const std::vector<std::pair<std::string, std::string>>& entries,
                            std::string* error, const HostIniWriteOptions& options) {
  if (!section) {
    if (error) *error = "invalid section name";
    return false;
  }
  common::IniSetOptions rules;
  rules.header.whole_name = true;
  rules.header.ignore_case = !options.exact_case;
  rules.keep_crlf = true;
  rules.before_trailing_blanks = true;
  rules.separator = options.separator ? options.separator : "=";
  rules.refused_value_chars = "#";  // the reader would cut the value there
  return common::ini_set_values(path, section, entries, rules, error);
}

}  // namespace velmora
