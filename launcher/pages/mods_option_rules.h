// A mod option row's decisions, without Dear ImGui: which editor it gets, whether a switch
// is on, and a choice row's entries with the text its closed combo shows. mods_page.cpp
// draws the row from them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "launcher/mods/mod_ops.h"

// ModOptionType, with every unknown type edited as an integer.
enum ModOptionEditor : int32_t {
  kModEditSwitch,
  kModEditChoice,
  kModEditText,
  kModEditInteger,
};
ModOptionEditor mods_option_editor(const ModOption& option);
// A switch is on when its value reads "true".
bool mods_switch_on(const char* value);

struct ModChoiceRow {
  int32_t index;  // the host's index (the entry's ImGui id)
  ModChoice choice;  // sealed
  bool selected;     // its value is the option's
};
struct ModChoiceRows {
  std::vector<ModChoiceRow> rows;  // the entries the host gave, in its order
  std::string shown;  // the selected entry's label (its value without one), else the value
};
using ModsChoiceFetch = std::function<bool(int32_t index, ModChoice* out)>;
ModChoiceRows mods_choice_rows(const ModOption& option, const char* value,
                               const ModsChoiceFetch& fetch_choice);
