// The disc-console keyboard file (see psx_bindings.h).
#include "launcher/bindings/psx_bindings.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/file_io.h"
#include "common/ini.h"
#include "common/text.h"
#include "launcher/bindings/gba_bindings.h"
#include "launcher/bindings/ini_write.h"

const char* const kPsxKeyActions[kPsxKeyRows] = {
    "up",    "down",    "left",    "right",    "triangle", "circle",  "cross",   "square",
    "l1",    "l2",      "r1",      "r2",       "l3",       "r3",      "start",   "select",
    "ls_up", "ls_down", "ls_left", "ls_right", "rs_up",    "rs_down", "rs_left", "rs_right"};
const int32_t kPsxKeyDefaults[kPsxKeyRows] = {82, 81, 80, 79, 4,  22, 27, 29, 20, 8,  26, 21,
                                              23, 28, 40, 229, 82, 81, 80, 79, 0,  0,  0,  0};

namespace {

constexpr size_t kLineLimit = 255;

std::string file_of(const char* path) { return path && *path ? path : "keybinds.ini"; }

// The runtime's reading rules: C's white space trimmed at both ends of a line, a key and a
// value; lines over 255 characters skipped; a '[' line is a header whether or not it has its
// ']'; keys in any case (player_of reads the section's name).
common::IniReadOptions psx_read_rules() {
  common::IniReadOptions rules;
  rules.blanks = {common::kIniCSpace, common::kIniCSpace};
  rules.max_line = kLineLimit;
  return rules;
}

// The player a section holds: "player" (spelt so) and a number from 1 to 5 ("player01" and
// "player1 anything" are player 1 as well); -1 for any other section.
int32_t player_of(const std::string& section) {
  if (section.rfind("player", 0) != 0 || section.size() <= 6 || section[6] < '0' ||
      section[6] > '9')
    return -1;
  const int number = common::ini_int(section.substr(6));
  return number >= 1 && number <= kPsxKeyPlayers ? number - 1 : -1;
}

bool counts_as_usable(int32_t row) {
  // The face buttons, l1, r1 and the stick rows: lines only a binding file of this kind has.
  return (row >= 4 && row <= 8) || row == 10 || row >= 16;
}

void ensure_loaded(PsxBindings* store, const char* path) {
  if (!store->loaded) psx_bindings_load(store, path);
}

bool names_a_key(const std::string& name) {
  return psx_bindings_key_from_name(name.c_str()) != 0 || common::lower_ascii(name) == "none";
}

// A row's value as its two slots. The writer puts ", " between them, but a key's own name may
// hold a comma ("," and "Keypad ,"): the split is the first comma with a key name on both
// sides; a value that is one key name is the primary alone; anything else splits at its
// first comma.
void split_slots(const std::string& value, std::string* primary, std::string* secondary) {
  for (size_t comma = value.find(','); comma != std::string::npos;
       comma = value.find(',', comma + 1)) {
    const std::string left = common::trim_blanks(value.substr(0, comma));
    const std::string right = common::trim_blanks(value.substr(comma + 1));
    if (!left.empty() && !right.empty() && names_a_key(left) && names_a_key(right)) {
      *primary = left;
      *secondary = right;
      return;
    }
  }
  const size_t comma = value.find(',');
  if (comma == std::string::npos || names_a_key(value)) {
    *primary = value;
    secondary->clear();
    return;
  }
  *primary = common::trim_blanks(value.substr(0, comma));
  *secondary = common::trim_blanks(value.substr(comma + 1));
}

}  // namespace

const char* psx_bindings_key_name(int32_t code) {
  static const char* const kMouse[] = {"Mouse1", "Mouse2", "Mouse3", "Mouse4", "Mouse5"};
  if (code >= 513 && code <= 517) return kMouse[code - 513];
  if (code <= 0 || code >= SDL_NUM_SCANCODES) return "None";
  const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
  return name && *name ? name : "None";
}

int32_t psx_bindings_key_from_name(const char* name) {
  if (!name || !*name) return 0;
  if (const int32_t code = gba_bindings_key_from_name(name)) return code;
  const std::string lower = common::lower_ascii(std::string(name, strnlen(name, 31)));
  if (lower == "lalt") return 226;
  if (lower == "ralt") return 230;
  if (lower == "lmb") return 513;
  if (lower == "mmb") return 514;
  if (lower == "rmb") return 515;
  if (lower.size() == 6 && lower.rfind("mouse", 0) == 0 && lower[5] >= '1' && lower[5] <= '5')
    return 513 + (lower[5] - '1');
  return 0;
}

void psx_bindings_set_defaults(PsxBindings* store) {
  for (int32_t player = 0; player < kPsxKeyPlayers; ++player)
    for (int32_t row = 0; row < kPsxKeyRows; ++row) {
      store->keys[0][player][row] = kPsxKeyDefaults[row];
      store->keys[1][player][row] = 0;
    }
}

int32_t psx_bindings_read(PsxBindings* store, const char* path) {
  int32_t usable = 0;
  const auto entry = [&](const std::string& section, const std::string& key,
                         const std::string& value, int) {
    const int32_t player = player_of(section);
    if (player < 0) return;
    const std::string name = common::lower_ascii(key);
    std::string primary, secondary;
    split_slots(value, &primary, &secondary);
    for (int32_t row = 0; row < kPsxKeyRows; ++row) {
      if (name != kPsxKeyActions[row]) continue;
      store->keys[0][player][row] = psx_bindings_key_from_name(primary.c_str());
      store->keys[1][player][row] = psx_bindings_key_from_name(secondary.c_str());
      if (counts_as_usable(row)) ++usable;
      break;
    }
  };
  const common::IniFileRead read =
      common::ini_read_all_file(file_of(path), psx_read_rules(), entry);
  return read == common::IniFileRead::kRead ? usable : -1;
}

bool psx_bindings_write(PsxBindings* store, const char* path) {
  const std::string file = file_of(path);
  std::string existing, why;
  if (!ini_read_for_rewrite(file, "Keybinds", &existing)) return false;
  std::string out =
      "# Orvane Keyboard Keybinds (keyboard -> DualShock).\n"
      "# Written by the hearthkit launcher library, in the format of the runtime's own key reader;\n"
      "# also read/regenerated by the game's own runtime. Edit values and\n"
      "# restart, or rebind live in the launcher's Controls page.\n"
      "# Use SDL key names, or \"None\" to leave an input unbound.\n"
      "\n";
  for (int32_t player = 0; player < kPsxKeyPlayers; ++player) {
    common::appendf(out, "[player%d]\n", player + 1);
    for (int32_t row = 0; row < kPsxKeyRows; ++row) {
      const int32_t secondary = store->keys[1][player][row];
      if (secondary)
        common::appendf(out, "%-9s = %s, %s\n", kPsxKeyActions[row],
                        psx_bindings_key_name(store->keys[0][player][row]),
                        psx_bindings_key_name(secondary));
      else
        common::appendf(out, "%-9s = %s\n", kPsxKeyActions[row],
                        psx_bindings_key_name(store->keys[0][player][row]));
    }
    out += '\n';
  }
  if (common::safe_write_file(file, out, &why)) return true;
  std::fprintf(stderr, "[Keybinds] %s not written: %s\n", file.c_str(), why.c_str());
  return false;
}

void psx_bindings_load(PsxBindings* store, const char* path) {
  const std::string file = file_of(path);
  psx_bindings_set_defaults(store);
  store->loaded = true;
  if (!common::path_exists(file)) {
    psx_bindings_write(store, path);
    return;
  }
  const int32_t usable = psx_bindings_read(store, path);
  if (usable < 0) {
    std::fprintf(stderr, "[Keybinds] %s cannot be read; the defaults are used\n", file.c_str());
    return;
  }
  if (usable == 0) {
    // Not a binding file of this kind: kept aside, then replaced by the defaults.
    std::string why;
    if (!common::safe_copy_file(file, file + ".bak", &why)) {
      std::fprintf(stderr, "[Keybinds] %s left alone: no backup (%s)\n", file.c_str(), why.c_str());
      psx_bindings_set_defaults(store);
      return;
    }
    std::fprintf(stderr, "[Keybinds] %s holds no usable binding; kept as %s.bak and renewed\n",
                 file.c_str(), file.c_str());
    psx_bindings_set_defaults(store);
    psx_bindings_write(store, path);
    return;
  }
  for (int32_t player = 0; player < kPsxKeyPlayers; ++player) {
    bool any = false;
    for (int32_t row = 0; row < kPsxKeyRows; ++row) any = any || store->keys[0][player][row] != 0;
    if (!any)
      for (int32_t row = 0; row < kPsxKeyRows; ++row)
        store->keys[0][player][row] = kPsxKeyDefaults[row];
  }
}

int32_t psx_bindings_get(PsxBindings* store, const char* path, int32_t player, int32_t row,
                         int32_t slot) {
  ensure_loaded(store, path);
  if (player < 0 || player >= kPsxKeyPlayers || row < 0 || row >= kPsxKeyRows) return 0;
  return store->keys[slot == 1 ? 1 : 0][player][row];
}

void psx_bindings_set(PsxBindings* store, const char* path, int32_t player, int32_t row,
                      int32_t slot, int32_t key) {
  if (player < 0 || player >= kPsxKeyPlayers || row < 0 || row >= kPsxKeyRows) return;
  ensure_loaded(store, path);
  const int32_t mine = slot == 1 ? 1 : 0;
  store->keys[mine][player][row] = key;
  // One key never stands in both slots of a row: it moves.
  if (key != 0 && store->keys[1 - mine][player][row] == key) store->keys[1 - mine][player][row] = 0;
  psx_bindings_write(store, path);
}

void psx_bindings_reset_player(PsxBindings* store, const char* path, int32_t player) {
  if (player < 0 || player >= kPsxKeyPlayers) return;
  ensure_loaded(store, path);
  for (int32_t row = 0; row < kPsxKeyRows; ++row) {
    store->keys[0][player][row] = kPsxKeyDefaults[row];
    store->keys[1][player][row] = 0;
  }
  psx_bindings_write(store, path);
}

void psx_bindings_save(PsxBindings* store, const char* path) {
  ensure_loaded(store, path);
  psx_bindings_write(store, path);
}
