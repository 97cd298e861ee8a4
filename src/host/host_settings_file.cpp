#include "host/host_settings_file.h"

#include <cstdio>

#include "common/ini.h"

namespace velmora {

namespace {

// The host's INI rules: a header names its section up to ']', compared without regard to
// case; every copy of the section is read; a value ends at '#'; lines longer than 511
// characters are malformed (never split) and skipped.
common::IniReadOptions host_read_rules() {
  common::IniReadOptions rules;
  rules.header.whole_name = true;
  rules.header.ignore_case = true;
  rules.value_comment = "#";
  rules.max_line = 511;
  return rules;
}

}  // namespace

bool host_ini_read_section(const std::string& path, const char* section,
                           const HostIniHandler& handler) {
  if (!section) return false;
  const common::IniReadOptions rules = host_read_rules();
  const auto skipped = [&](int line, common::IniSkip why) {
    const char* what = why == common::IniSkip::kTooLong ? "line longer than 511 characters"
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
