/*
 * Supplies the reading rules for the settings files and turns key text into scancodes and modifier
 * bits. A hotkey value first has its prefixes peeled off, and what remains is a view into the
 * caller's text. No function here keeps state between calls.
 */
#include "common/settings_rules.h"

#include <string>

#include "common/text.h"

namespace common {

namespace {

struct ExtraName {
  const char* name;
  int code;  // SDL scancode
};

// Names here must be lower case, since the lookup lowers its input but not these.
constexpr ExtraName kExtraNames[] = {
    {"enter", 40},     {"return", 40},  {"tab", 43},     {"space", 44},   {"lshift", 225},
    {"rshift", 229},   {"lctrl", 224},  {"rctrl", 228},  {"lalt", 226},   {"ralt", 230},
    {"backslash", 49}, {"escape", 41},  {"esc", 41},     {"backspace", 42}};

struct Prefix {
  std::string_view text;
  unsigned modifier;
};
constexpr Prefix kPrefixes[] = {{"Ctrl+", kHotkeyCtrl}, {"Alt+", kHotkeyAlt}, {"Shift+", kHotkeyShift}};

}  // namespace

IniReadOptions settings_read_rules() {
  IniReadOptions rules;
  rules.header.whole_name = true;
  rules.header.ignore_case = true;
  rules.value_comment = "#";
  rules.max_line = kSettingsLineLimit;
  return rules;
}

int settings_extra_key(std::string_view name) {
  const std::string lower = lower_ascii(std::string(name));
  for (const ExtraName& extra : kExtraNames)
    if (lower == extra.name) return extra.code;
  return 0;
}

unsigned hotkey_split(std::string_view text, std::string_view* key_name) {
  unsigned modifiers = 0;
  // Passes repeat until one strips nothing, so order is free: "Shift+Ctrl+A" gives up Shift+, then
  // Ctrl+, leaving "A" and 4 | 1 = 5.
  for (bool more = true; more;) {
    more = false;
    for (const Prefix& prefix : kPrefixes)
      if (text.substr(0, prefix.text.size()) == prefix.text) {
        modifiers |= prefix.modifier;
        text.remove_prefix(prefix.text.size());
        more = true;
      }
  }
  if (key_name) *key_name = text;
  return modifiers;
}

}  // namespace common
