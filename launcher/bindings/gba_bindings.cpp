// keybinds.ini (see gba_bindings.h).
#include "launcher/bindings/gba_bindings.h"

#include <SDL.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/file_io.h"
#include "common/ini.h"
#include "common/settings_rules.h"
#include "common/text.h"
#include "launcher/bindings/ini_write.h"
#include "platform/platform.h"

// Holds sixteen key codes for each of two players and turns them into a text file with one section
// per player, and back. The tables fill with defaults on first access. Loading chooses and
// remembers the path, then reads the file or creates it. Set and reset change memory alone, so a
// save must follow to keep the change, and it writes to the remembered path.
const char* const kGbaActions[kGbaActionCount] = {
    "a", "b", "x", "y", "l", "r", "start", "select", "up", "down", "left", "right",
    "l2", "r2", "l3", "r3"};

// Matched by index with kGbaActions and used for both players. The last two rows, l3 and r3, start
// unbound.
const int32_t kGbaKeyDefaults[kGbaActionCount] = {27, 29, 22, 4,  6,  25, 40, 229,
                                                         82, 81, 80, 79, 20, 8,  0,  0};

namespace {

constexpr const char* kHeader =
    "# Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
    "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

// The ready flag makes this run once, so later calls don't put defaults over keys already loaded
// or set.
void ensure_tables(GbaBindings* store) {
  if (store->ready) return;
  for (auto& table : store->keys)
    std::copy(std::begin(kGbaKeyDefaults), std::end(kGbaKeyDefaults), table);
  store->ready = 1;
}

// Player 2 gets the second table and any other number the first. The row is not checked, so
// callers must do that.
int32_t& key_at(GbaBindings* store, int32_t player, int32_t row) {
  ensure_tables(store);
  return store->keys[player == 2 ? 1 : 0][row];
}

void remember_path(GbaBindings* store, const std::string& path) {
  common::copy_text(store->path, sizeof store->path, path.c_str());
}

}  // namespace

// SDL's own names are tried first, and the extra names just for what SDL doesn't know. An empty
// name gives 0.
int32_t gba_bindings_key_from_name(const char* name) {
  if (!name || !*name) return 0;
  const SDL_Scancode code = SDL_GetScancodeFromName(name);
  if (code != SDL_SCANCODE_UNKNOWN) return code;
  return common::settings_extra_key(name);
}

// Row 0 with code 4 gives "a", padded to seven characters, then " = A". A code out of range or
// without a name is written as "None", and a row out of range is treated as row 0.
std::string gba_bindings_line(int32_t row, int32_t scancode) {
  const char* name =
      scancode > 0 && scancode < SDL_NUM_SCANCODES ? SDL_GetScancodeName(SDL_Scancode(scancode)) : "";
  char line[128];
  std::snprintf(line, sizeof line, "%-7s = %s", kGbaActions[row < 0 || row >= kGbaActionCount ? 0 : row],
                name && *name ? name : "None");
  return line;
}

// Tests by a round trip: the key is written as a line, read back under the file's rules and must
// return as the same code. Row 0 merely serves as a carrier. Code 0 passes, as unbound can be
// stored, and negative codes fail.
bool gba_bindings_storable(int32_t scancode) {
  if (scancode <= 0) return scancode == 0;
  int32_t read = 0;
  const std::string text = "[player1]\n" + gba_bindings_line(0, scancode) + "\n";
  common::ini_read_text(text, "player1", common::settings_read_rules(),
                        [&](const std::string&, const std::string& value, int) {
                          read = gba_bindings_key_from_name(value.c_str());
                        });
  return read == scancode;
}

// Reads the file once per player section. Rows without a line keep their present keys.
bool gba_bindings_read(GbaBindings* store, const std::string& path) {
  ensure_tables(store);
  const common::IniReadOptions rules = common::settings_read_rules();
  std::string error;
  for (int32_t player = 1; player <= 2; ++player) {
    const std::string section = player == 1 ? "player1" : "player2";
    const auto entry = [&](const std::string& key, const std::string& value, int) {
      for (int32_t row = 0; row < kGbaActionCount; ++row) {
        // Action names match in any case, so "Start" sets start. Names that match no row are
        // ignored.
        if (strcasecmp(key.c_str(), kGbaActions[row]) != 0) continue;
        key_at(store, player, row) = gba_bindings_key_from_name(value.c_str());
        return;
      }
    };
    if (common::ini_read_file(path, section, rules, entry, {}, &error) ==
        common::IniFileRead::kUnreadable) {
      std::fprintf(stderr, "[Keybinds] cannot read %s: %s; left unchanged\n", path.c_str(),
                   error.c_str());
      return false;
    }
  }
  std::printf("[Keybinds] Loaded %s\n", path.c_str());
  std::fflush(stdout);
  return true;
}

bool gba_bindings_write(GbaBindings* store, const std::string& path) {
  ensure_tables(store);
  std::string existing, error;
  // The old text is read just to prove that the file is readable. None of it enters the new text,
  // which is built from the header and the tables.
  if (!ini_read_for_rewrite(path, "Keybinds", &existing)) return false;
  std::string text = kHeader;
  for (int32_t player = 1; player <= 2; ++player) {
    text += player == 1 ? "[player1]\n" : "[player2]\n";
    for (int32_t row = 0; row < kGbaActionCount; ++row)
      text += gba_bindings_line(row, key_at(store, player, row)) + "\n";
    text += "\n";
  }
  if (!common::safe_write_file(path, text, &error)) {
    std::fprintf(stderr, "[Keybinds] %s not written: %s\n", path.c_str(), error.c_str());
    return false;
  }
  std::printf("[Keybinds] Wrote %s\n", path.c_str());
  std::fflush(stdout);
  return true;
}

void gba_bindings_load(GbaBindings* store, const char* near_path) {
  ensure_tables(store);
  const std::string given = near_path ? near_path : "";
  const size_t cut = given.find_last_of("/\\");
  // "saves/config.ini" leads to "saves/keybinds.ini". The folder with its separator takes cut + 1
  // characters, the file name 12 and the terminator 1, which makes cut + 14. A longer path, or one
  // without a separator, falls back to the program's folder.
  if (cut != std::string::npos && cut + 14 < 512)
    remember_path(store, given.substr(0, cut + 1) + "keybinds.ini");
  else
    remember_path(store, platform::executable_folder() + "/keybinds.ini");
  // A missing file is created from the tables as they stand, which on first use are the defaults.
  if (common::path_exists(store->path))
    gba_bindings_read(store, store->path);
  else
    gba_bindings_write(store, store->path);
}

bool gba_bindings_save(GbaBindings* store) {
  // Covers a save before any load, when no path has been remembered.
  if (!store->path[0]) remember_path(store, platform::executable_folder() + "/keybinds.ini");
  return gba_bindings_write(store, store->path);
}

const char* gba_bindings_path(const GbaBindings* store) { return store->path; }

int32_t gba_bindings_get(GbaBindings* store, int32_t player, int32_t row) {
  if (row < 0 || row >= kGbaActionCount) return 0;
  return key_at(store, player, row);
}

void gba_bindings_set(GbaBindings* store, int32_t player, int32_t row, int32_t scancode) {
  if (row < 0 || row >= kGbaActionCount) return;
  key_at(store, player, row) = scancode;
}

void gba_bindings_reset_player(GbaBindings* store, int32_t player) {
  ensure_tables(store);
  std::copy(std::begin(kGbaKeyDefaults), std::end(kGbaKeyDefaults),
            store->keys[player == 2 ? 1 : 0]);
}
