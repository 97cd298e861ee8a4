// A mod option row's editor and choices (see mods_option_rules.h).
#include "launcher/pages/mods_option_rules.h"

#include <cstring>

#include "launcher/mods/mods_rules.h"

// Turns a mod option into what its row draws: an editor kind, and choices fetched one by one
// through the caller's callback, where a failed fetch leaves no row, so positions can differ from
// host indices.
ModOptionEditor mods_option_editor(const ModOption& option) {
  switch (option.type) {
    case kModOptionSwitch: return kModEditSwitch;
    case kModOptionChoice: return kModEditChoice;
    case kModOptionText: return kModEditText;
    default: return kModEditInteger;
  }
}

bool mods_switch_on(const char* value) { return std::strcmp(value, "true") == 0; }

ModChoiceRows mods_choice_rows(const ModOption& option, const char* value,
                               const ModsChoiceFetch& fetch_choice) {
  ModChoiceRows out{{}, value};
  bool named = false;
  for (int32_t i = 0; i < option.choice_count; ++i) {
    ModChoiceRow row{i, {}, false};
    if (!fetch_choice || !fetch_choice(i, &row.choice)) continue;
    mods_seal(&row.choice);
    row.selected = std::strcmp(row.choice.value, value) == 0;
    // Entries sharing the value are all marked selected, but the first one names the closed combo.
    // Without a match, shown stays the raw value.
    if (row.selected && !named) {
      out.shown = row.choice.label[0] ? row.choice.label : row.choice.value;
      named = true;
    }
    out.rows.push_back(row);
  }
  return out;
}
