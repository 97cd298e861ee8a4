// One key of a shared settings file changed in place (config.ini's [KeyMap] today, the other
// consoles' binding files later): every other line, comment and section stays as it was.
// Goes through the common INI writer and its crash-safe write; never writes over a file it
// could not read.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/ini.h"

// How the file's reader sees it, so the line written is the line read: which headers open
// the section and how long a line may be. Default: headers up to ']' compared without
// regard to case, lines of any length.
struct IniWriteRules {
  common::IniHeaderRule header;
  size_t max_line = 0;
  bool key_exact_case = false;
};

// Sets `key` in `section` (by default the header compared without regard to case, at equal
// length): every live line of the key, in every copy of the section, is replaced where it
// stands, so a reader that lets the first line win and one that lets the last win both read
// the new value; without one a commented-out line of it ("# key = ...") in the first copy is
// revived, else the line goes after the first copy's last non-blank line; a missing section
// is appended after an empty line. Lines come back with LF ends and a final
// LF. A null value writes "key = ". Control characters are dropped from the value so it can
// never start another line or section. False (and one line on standard error) when the file
// cannot be read or written; the file is then unchanged.
bool ini_write_value(const char* path, const char* section, const char* key, const char* value,
                     const IniWriteRules& rules = {});
// Several keys of one section in one rewrite, by the same rules, in the order given.
bool ini_write_values(const char* path, const char* section,
                      const std::vector<std::pair<std::string, std::string>>& entries,
                      const IniWriteRules& rules = {});

// Reads a file a store is about to rewrite into *text (empty when there is no file). False,
// with one line under `tag` on standard error, when the file exists but cannot be read: no
// store writes over what it could not read.
bool ini_read_for_rewrite(const std::string& path, const char* tag, std::string* text);

// The value as it can stand in one settings line: control characters removed.
std::string ini_value_text(const char* value);
