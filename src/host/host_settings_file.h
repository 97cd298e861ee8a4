// The host's settings files (keybinds.ini, config.ini) under the host's INI rules, through
// the common INI reader and key writer (common/ini.h): a section reader, and a writer that
// sets keys in place and keeps every other line of the file. Numbers: common::ini_int.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/ini.h"

namespace velmora {

struct HostWindow;

// Called for every key = value line of the wanted section (in file order).
using HostIniHandler =
    std::function<void(const std::string& key, const std::string& value, int line_number)>;

// Reads `section` (case-insensitive) of the file; every occurrence of the section is read.
// A missing file is silent; malformed lines are skipped with a one-line warning. False when
// the file exists but cannot be read.
bool host_ini_read_section(const std::string& path, const char* section,
                           const HostIniHandler& handler);

// The same under other reading rules (keybinds.ini's, shared with the launcher).
bool host_ini_read_section_by(const std::string& path, const char* section,
                              const common::IniReadOptions& rules, const HostIniHandler& handler);

void host_ini_read_player_keys(const std::string& path, const char* section, HostWindow& window);
void host_ini_read_keymap(const std::string& path, const char* section, HostWindow& window);
void host_ini_read_assist(const std::string& path, const char* section, HostWindow& window);

struct HostIniWriteOptions {
  // Only a header spelt exactly like the section opens it: a section in another letter case
  // is kept as it is and a new one appended ([Touch] does this).
  bool exact_case = false;
  // Between key and value in the lines written.
  const char* separator = "=";
};

// Sets the given keys in `section` (created at the end when absent; keys not yet present are
// appended to its first occurrence), leaving every other line of the file as it was, and
// writes the file crash-safely. Lines written into a file with CRLF line ends get them too.
// Refuses (false, error set) when the existing file cannot be read, or when a key or value
// would break the line format.
bool host_ini_write_section(const std::string& path, const char* section,
                            const std::vector<std::pair<std::string, std::string>>& entries,
                            std::string* error, const HostIniWriteOptions& options = {});

}  // namespace velmora
