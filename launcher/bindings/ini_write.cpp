// The one-key INI writer over the common INI writer (see ini_write.h).
#include "launcher/bindings/ini_write.h"

#include <cstdio>

#include "common/file_io.h"
#include "common/ini.h"

// Changes keys of one section in place, and guards stores that replace a whole file.
// ini_write_value wraps its single pair for ini_write_values, which turns the file's rules into
// the common writer's options. ini_read_for_rewrite counts a missing file as success with empty
// text, so only an existing file that cannot be read stops a rewrite.
bool ini_read_for_rewrite(const std::string& path, const char* tag, std::string* text) {
  std::string why;
  text->clear();
  if (!common::path_exists(path) || common::read_text_file(path, *text, common::kIniFileLimit, &why))
    return true;
  std::fprintf(stderr, "[%s] %s not written: it cannot be read (%s)\n", tag, path.c_str(), why.c_str());
  return false;
}

std::string ini_value_text(const char* value) {
  std::string text;
  for (const char* p = value ? value : ""; *p; ++p) {
    // Compared as unsigned so that bytes from 0x80 up, such as those of UTF-8 text, are kept.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c != 0x7F) text += *p;
  }
  return text;
}

bool ini_write_value(const char* path, const char* section, const char* key, const char* value,
                     const IniWriteRules& rules) {
  // Checked before the pair is built, because a std::string cannot be made from a null pointer.
  if (!key) return false;
  return ini_write_values(path, section, {{key, ini_value_text(value)}}, rules);
}

bool ini_write_values(const char* path, const char* section,
                      const std::vector<std::pair<std::string, std::string>>& entries,
                      const IniWriteRules& file_rules) {
  if (!path || !*path || !section) return false;
  common::IniSetOptions rules;
  rules.header = file_rules.header;
  rules.max_line = file_rules.max_line;
  rules.key_exact_case = file_rules.key_exact_case;
  rules.first_section_only = false;  // every copy: readers of every copy take the new line
  rules.revive_commented_key = true;
  rules.before_trailing_blanks = true;
  rules.keep_crlf = false;
  rules.separator = " = ";
  std::string error;
  common::IniEntries clean;
  // Cleaned here too, since callers may come straight to this function.
  for (const auto& [key, value] : entries) clean.emplace_back(key, ini_value_text(value.c_str()));
  if (common::ini_set_values(path, section, clean, rules, &error))
    return true;
  std::fprintf(stderr, "[Launcher] %s not changed: %s\n", path, error.c_str());
  return false;
}
