// The Genesis input sections of settings.ini (see genesis_bindings.h).
#include "launcher/bindings/genesis_bindings.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/file_io.h"
#include "common/ini.h"
#include "common/text.h"
#include "launcher/bindings/ini_write.h"

// Holds keyboard and controller bindings for four players in the store's tables and mirrors each
// player to an "input.pN" section. Getters and setters load the store on first use; a setter then
// changes one table entry and rewrites that player's section. Loading lays the defaults down first
// and the file's lines over them, so a button without a line keeps its default. The order of the
// names here is the column order of the tables, and the names complete the file's keys after
// "key." and "pad.".
const char* const kGenesisButtons[kGenesisButtonCount] = {
    "Up", "Down", "Left", "Right", "A", "B", "C", "Start", "X", "Y", "Z", "Mode"};

namespace {

// Columns follow kGenesisButtons: "A" is column 4, so player 0 gets 29 and player 1 gets 17. There
// are rows for players 0 and 1 only.
constexpr int32_t kKeyDefaults[2][kGenesisButtonCount] = {
    {82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42}, {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56}};
// One row shared by all four players, stored with kind 1: column 0 makes the line "pad.Up =
// button:11".
constexpr int32_t kPadDefaults[kGenesisButtonCount] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};
constexpr size_t kLineLimit = 511;

std::string file_of(const char* path) { return path && *path ? path : "settings.ini"; }

// The flag is set even when the read failed, so an unreadable file is reported once and not
// retried at every access.
void ensure_loaded(GenesisBindings* store, const char* path) {
  if (!store->loaded) genesis_bindings_load(store, path);
}

// The inverse of the "pad." branch in read_line: {2, 2, -1} becomes "axis:2:-". A direction of 0
// is written as "+", and a kind other than 1 or 2 as "none".
std::string pad_field(const GenesisPadBinding& pad) {
  if (pad.kind == 1) return "button:" + std::to_string(pad.index);
  if (pad.kind == 2)
    return "axis:" + std::to_string(pad.index) + ":" + (pad.direction < 0 ? "-" : "+");
  return "none";
}

bool valid(int32_t player, int32_t button) {
  return player >= 0 && player < 4 && button >= 0 && button < kGenesisButtonCount;
}

// The runtime's reading rules: a header needs its ']' and is spelt exactly ("input.p1": the
// reader compares the names, the writer's header rule is the same); a '[' line without one is
// skipped and the section goes on; every copy read, the later line winning; keys spelt
// exactly; lines over 511 characters skipped. The writer follows the same rules, so the line
// it changes is the line read.
common::IniReadOptions genesis_read_rules() {
  common::IniReadOptions rules;
  rules.header.whole_name = true;
  rules.header.ignore_case = false;
  rules.header.needs_close = true;
  rules.max_line = kLineLimit;
  return rules;
}

void read_line(GenesisBindings* store, int32_t player, const std::string& key,
               const std::string& value);

}  // namespace

// Case matters, so "start" is not found. A null name ends the loop before its first pass and gives
// -1.
int32_t genesis_bindings_button_index(const char* name) {
  for (int32_t i = 0; name && i < kGenesisButtonCount; ++i)
    if (std::strcmp(name, kGenesisButtons[i]) == 0) return i;
  return -1;
}

void genesis_bindings_set_defaults(GenesisBindings* store, int32_t player) {
  if (player < 0 || player > 3) return;
  for (int32_t b = 0; b < kGenesisButtonCount; ++b) {
    // Players 2 and 3 start without keys; the test also keeps them from indexing past the two rows
    // of kKeyDefaults.
    store->keys[player][b] = player < 2 ? kKeyDefaults[player][b] : 0;
    store->pads[player][b] = {1, kPadDefaults[b], 0};
  }
}

namespace {

// Applies one line to the tables, ignoring keys with another prefix or an unknown button. "key.A"
// loses its four-character prefix, and "A" selects column 4.
void read_line(GenesisBindings* store, int32_t player, const std::string& key,
               const std::string& value) {
  if (key.rfind("key.", 0) == 0) {
    const int32_t b = genesis_bindings_button_index(key.c_str() + 4);
    if (b >= 0) store->keys[player][b] = common::ini_int(value);
  } else if (key.rfind("pad.", 0) == 0) {
    const int32_t b = genesis_bindings_button_index(key.c_str() + 4);
    if (b < 0) return;
    GenesisPadBinding& pad = store->pads[player][b];
    // Cleared before the value is examined, so "none" and any unrecognised text both unbind the
    // button instead of leaving its default.
    pad = {0, 0, 0};
    if (value.rfind("button:", 0) == 0) {
      pad = {1, common::ini_int(value.substr(7)), 0};
    } else if (value.rfind("axis:", 0) == 0) {
      // The sign follows the last colon. In "axis:2:-" that colon is at 6 and '-' comes next,
      // giving -1; in "axis:2" it is at 4 and '2' comes next, giving +1.
      const size_t last = value.rfind(':');
      const bool minus = last + 1 < value.size() && value[last + 1] == '-';
      pad = {2, common::ini_int(value.substr(5)), minus ? -1 : 1};
    }
  }
}

}  // namespace

// Only overlays: it neither restores defaults nor sets the loaded flag, which
// genesis_bindings_load does around it. Entries in other sections are passed over.
bool genesis_bindings_read(GenesisBindings* store, const char* path) {
  const std::string file = file_of(path);
  std::string why;
  const auto entry = [store](const std::string& section, const std::string& key,
                             const std::string& value, int) {
    for (int32_t player = 0; player < 4; ++player)
      if (section == "input.p" + std::to_string(player + 1)) read_line(store, player, key, value);
  };
  if (common::ini_read_all_file(file, genesis_read_rules(), entry, {}, {}, &why) !=
      common::IniFileRead::kUnreadable)
    return true;
  std::fprintf(stderr, "[settings.ini] %s not read: %s\n", file.c_str(), why.c_str());
  return false;
}

// Sends all 24 lines, twelve keys and then twelve pads, in one rewrite. It does not load the
// store, so the caller must have done so or the section receives whatever the tables hold.
bool genesis_bindings_write_player(GenesisBindings* store, const char* path, int32_t player) {
  if (player < 0 || player > 3) return false;
  std::vector<std::pair<std::string, std::string>> lines;
  for (int32_t b = 0; b < kGenesisButtonCount; ++b)
    lines.emplace_back(std::string("key.") + kGenesisButtons[b],
                       std::to_string(store->keys[player][b]));
  for (int32_t b = 0; b < kGenesisButtonCount; ++b)
    lines.emplace_back(std::string("pad.") + kGenesisButtons[b], pad_field(store->pads[player][b]));
  IniWriteRules rules;
  rules.header = genesis_read_rules().header;
  rules.max_line = kLineLimit;
  rules.key_exact_case = true;
  return ini_write_values(file_of(path).c_str(), ("input.p" + std::to_string(player + 1)).c_str(),
                          lines, rules);
}

void genesis_bindings_load(GenesisBindings* store, const char* path) {
  for (int32_t p = 0; p < 4; ++p) genesis_bindings_set_defaults(store, p);
  genesis_bindings_read(store, path);
  store->loaded = true;
}

int32_t genesis_bindings_get_key(GenesisBindings* store, const char* path, int32_t player,
                                 int32_t button) {
  ensure_loaded(store, path);
  return valid(player, button) ? store->keys[player][button] : 0;
}

void genesis_bindings_get_pad(GenesisBindings* store, const char* path, int32_t player,
                              int32_t button, int32_t* kind, int32_t* index, int32_t* direction) {
  ensure_loaded(store, path);
  const GenesisPadBinding pad =
      valid(player, button) ? store->pads[player][button] : GenesisPadBinding{0, 0, 0};
  if (kind) *kind = pad.kind;
  if (index) *index = pad.index;
  if (direction) *direction = pad.direction;
}

void genesis_bindings_set_key(GenesisBindings* store, const char* path, int32_t player,
                              int32_t button, int32_t key) {
  if (!valid(player, button)) return;
  // Loading has to come before the assignment, since a later load would put defaults and file
  // values over the new key.
  ensure_loaded(store, path);
  store->keys[player][button] = key;
  genesis_bindings_write_player(store, path, player);
}

void genesis_bindings_set_pad(GenesisBindings* store, const char* path, int32_t player,
                              int32_t button, int32_t kind, int32_t index, int32_t direction) {
  if (!valid(player, button)) return;
  ensure_loaded(store, path);
  // Direction is normalised here: an axis given 0 is stored as +1, while any other kind stores 0
  // whatever was passed.
  store->pads[player][button] = {kind, index, kind == 2 ? (direction < 0 ? -1 : 1) : 0};
  genesis_bindings_write_player(store, path, player);
}

// Writes the defaults out as explicit lines rather than removing the player's lines from the file.
void genesis_bindings_reset_player(GenesisBindings* store, const char* path, int32_t player) {
  if (player < 0 || player > 3) return;
  ensure_loaded(store, path);
  genesis_bindings_set_defaults(store, player);
  genesis_bindings_write_player(store, path, player);
}
