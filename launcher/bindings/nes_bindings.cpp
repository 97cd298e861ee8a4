// The NES keybinds.ini store (see nes_bindings.h).
#include "launcher/bindings/nes_bindings.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/file_io.h"
#include "common/ini.h"
#include "common/text.h"
#include "launcher/bindings/gba_bindings.h"
#include "launcher/bindings/ini_write.h"
#include "platform/platform.h"

// Keeps the NES key, camera and Zapper settings in a NesBindings store and mirrors them to an INI
// file. Loading fills the store with defaults, lays the file's lines over them, then appends
// camera lines the file lacks; a missing file is written whole instead. The getters, key setters
// and resets first load on demand, guarded by the loaded flag. Changes go to the store first and
// then to the matching section, so the running launcher sees them even if the write fails. Keys
// are numbers in memory and names in the file.
const char* const kNesKeyActions[kNesKeyRows] = {"up", "down", "left",  "right",
                                                 "a",  "b",    "start", "select"};
// The position in this table is the camera row: it indexes store->camera, camera_seen and
// kCameraDefaults, so all of them must keep the same order. The strings are also the keys looked
// up and written in [camera].
const char* const kNesCameraActions[kNesCameraRows] = {
    "look_up", "look_down", "look_left", "look_right",     "roll_left",     "roll_right",
    "zoom_in", "zoom_out",  "sprite_smaller", "sprite_larger", "reset", "toggle"};

namespace {

// SDL scancodes, one line per player, in the row order of kNesKeyActions: kKeyDefaults[0][4] is
// 29, the first player's "a". Only two players have defaults.
constexpr int32_t kKeyDefaults[2][kNesKeyRows] = {{82, 81, 80, 79, 29, 27, 40, 49},
                                                  {26, 22, 4, 7, 14, 15, 49, 229}};
// In the order of kNesCameraActions, so "look_up" gets 96 and "toggle" 98. It is copied with
// memcpy over store->camera, so element type and count must match that array.
constexpr int32_t kCameraDefaults[kNesCameraRows] = {96, 90, 92, 94, 95, 97,
                                                     87, 86, 89, 91, 93, 98};
// Shared by the read and write rules, so that both skip the same overlong lines.
constexpr size_t kLineLimit = 255;

// The fallback is a relative name, so it resolves against the working directory.
std::string file_of(const char* path) { return path && *path ? path : "keybinds.ini"; }

// Turns a scancode into the text put in the file. Zero, a negative code, a code past SDL's range
// and a key SDL has no name for all come out as "None". The range check has to precede the cast
// and the SDL call.
const char* key_name(int32_t code) {
  if (code <= 0 || code >= SDL_NUM_SCANCODES) return "None";
  const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
  return name && *name ? name : "None";
}

// Players 2 and 3, counted from zero, have no row in the two-row default table; the test keeps the
// index inside it and leaves their keys at 0, which key_name writes as "None".
void player_defaults(NesBindings* store, int32_t player) {
  for (int32_t row = 0; row < kNesKeyRows; ++row)
    store->keys[player][row] = player < 2 ? kKeyDefaults[player][row] : 0;
}

// camera_seen is cleared as well, so a repeated load judges missing camera lines by the file it
// reads now and not by the previous one.
void set_defaults(NesBindings* store) {
  store->mouse = store->crosshair = 1;
  for (int32_t player = 0; player < 4; ++player) player_defaults(store, player);
  std::memcpy(store->camera, kCameraDefaults, sizeof store->camera);
  std::memset(store->camera_seen, 0, sizeof store->camera_seen);
}

// Loads at most once per store, because the load sets the flag even when the file cannot be read.
void ensure_loaded(NesBindings* store, const char* path) {
  if (!store->loaded) nes_bindings_load(store, path);
}

// Players count from 0 in the store and from 1 in the file: player 0 is "player1".
std::string player_section(int32_t player) { return "player" + std::to_string(player + 1); }

// The file's reading rules: a section named up to ']' and spelt exactly ("player1".."player4",
// "zapper", "camera": the reader compares the names, the writer's header rule is the same),
// every copy read with the later line winning, keys in any case, lines over 255 characters
// skipped, no comments inside a value. The key writer follows the same header and length
// rules, so the line it changes is the line read.
common::IniReadOptions nes_read_rules() {
  common::IniReadOptions rules;
  rules.header.whole_name = true;
  rules.header.ignore_case = false;
  rules.max_line = kLineLimit;
  return rules;
}

// Expects the name already in lower case, as the table's names are. A name that matches no row is
// ignored, and a repeated key overwrites the earlier value.
void read_player_line(NesBindings* store, int32_t player, const std::string& name,
                      const std::string& value) {
  for (int32_t row = 0; row < kNesKeyRows; ++row)
    if (name == kNesKeyActions[row]) store->keys[player][row] = gba_bindings_key_from_name(value.c_str());
}

// A row counts as seen because its line exists, whatever its value. A camera key deliberately set
// to "None" is therefore not taken for missing by the load and stays unbound.
void read_camera_line(NesBindings* store, const std::string& name, const std::string& value) {
  for (int32_t row = 0; row < kNesCameraRows; ++row)
    if (name == kNesCameraActions[row]) {
      store->camera[row] = gba_bindings_key_from_name(value.c_str());
      store->camera_seen[row] = true;
    }
}

// Only "true", "1" and "yes", in any case, switch on; every other word, an empty value included,
// switches off. A key that is absent altogether keeps the default of 1.
void read_zapper_line(NesBindings* store, const std::string& name, const std::string& value) {
  const std::string word = common::lower_ascii(value.substr(0, 15));
  const int32_t on = word == "true" || word == "1" || word == "yes";
  if (name == "mouse") store->mouse = on;
  if (name == "crosshair") store->crosshair = on;
}

IniWriteRules nes_write_rules() {
  IniWriteRules rules;
  rules.header = nes_read_rules().header;
  rules.max_line = kLineLimit;
  return rules;
}

}  // namespace

// Lays the file over whatever the store holds and resets nothing itself, so keys without a line
// keep their values; the load sets the defaults beforehand. It leaves the loaded flag alone.
bool nes_bindings_read(NesBindings* store, const char* path) {
  const auto entry = [store](const std::string& section, const std::string& key,
                             const std::string& value, int) {
    // Only the key is lowered; the section is compared as spelt, in line with the reading rules.
    const std::string name = common::lower_ascii(key);
    // All four players are read, although the full write below emits sections for just two.
    for (int32_t player = 0; player < 4; ++player)
      if (section == player_section(player)) read_player_line(store, player, name, value);
    if (section == "camera") read_camera_line(store, name, value);
    if (section == "zapper") read_zapper_line(store, name, value);
  };
  return common::ini_read_all_file(file_of(path), nes_read_rules(), entry) ==
         common::IniFileRead::kRead;
}

// Builds the whole file from fixed text and the store and merges nothing from the old contents, so
// hand edits would be lost. The load therefore calls it only when the path does not exist.
bool nes_bindings_write(NesBindings* store, const char* path) {
  const std::string file = file_of(path);
  std::string existing, why;
  // Gives up before anything is built or written if the present contents cannot be obtained.
  if (!ini_read_for_rewrite(file, "Keybinds", &existing)) return false;
  std::string out =
      "# NES Controller Keybinds\n"
      "# Edit key names to customize. Use SDL key names.\n"
      "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
      "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n\n";
  // The file lists the buttons ahead of the directions, unlike the table. The numbers are rows of
  // kNesKeyActions: 4, 5, 7, 6 give a, b, select, start, and 0 to 3 give up, down, left, right.
  static constexpr int32_t kFileOrder[kNesKeyRows] = {4, 5, 7, 6, 0, 1, 2, 3};
  for (int32_t player = 0; player < 2; ++player) {
    common::appendf(out, "[player%d]\n", player + 1);
    for (int32_t row : kFileOrder)
      common::appendf(out, "%s = %s\n", kNesKeyActions[row], key_name(store->keys[player][row]));
    out += '\n';
  }
  common::appendf(out,
                  "[zapper]\n"
                  "# Mouse as the Zapper light gun (default on for Zapper games):\n"
                  "# left click = trigger, mouse position = aim.  Set false to disable.\n"
                  "mouse = %s\n"
                  "# Show a crosshair at the aim point (and hide the OS cursor).\n"
                  "crosshair = %s\n\n",
                  store->mouse ? "true" : "false", store->crosshair ? "true" : "false");
  out += "[camera]\n# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n";
  // Every row is written, unbound ones as "None", so the next load finds no camera line missing.
  for (int32_t row = 0; row < kNesCameraRows; ++row)
    common::appendf(out, "%s = %s\n", kNesCameraActions[row], key_name(store->camera[row]));
  out +=
      "\n# Gamepad bindings (SDL game-controller button names).\n"
      "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n"
      "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
      "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
      "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
      "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n\n";
  // These sections are constant text with nothing from the store in them, and nes_bindings_read
  // passes over them.
  for (int32_t pad = 1; pad <= 2; ++pad)
    common::appendf(out,
                    "[gamepad%d]\na = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\n"
                    "down = dpdown\nleft = dpleft\nright = dpright\ndeadzone = 16000\n"
                    "analog = true\n\n",
                    pad);
  if (common::safe_write_file(file, out, &why)) return true;
  std::fprintf(stderr, "[Keybinds] %s not written: %s\n", file.c_str(), why.c_str());
  return false;
}

void nes_bindings_load(NesBindings* store, const char* path) {
  const std::string file = file_of(path);
  // Must come before the read, which touches only the keys it finds in the file.
  set_defaults(store);
  // Set before the early returns, so a file that cannot be created or read is not tried again on
  // each later get or set.
  store->loaded = true;
  if (!common::path_exists(file)) {
    // The result can be ignored: the store already holds the defaults, and a failed safe write has
    // reported itself.
    nes_bindings_write(store, path);
    return;
  }
  if (!nes_bindings_read(store, path)) {
    // Never replaced while it cannot be read: the defaults serve this run.
    std::fprintf(stderr, "[Keybinds] %s cannot be read; the defaults are used\n", file.c_str());
    return;
  }
  // Completes a file that lacks some camera keys: one holding only "look_up" and "toggle" gets the
  // other ten, with their defaults, in a single write. A complete file is not touched.
  std::vector<std::pair<std::string, std::string>> missing;
  for (int32_t row = 0; row < kNesCameraRows; ++row)
    if (!store->camera_seen[row])
      missing.emplace_back(kNesCameraActions[row], key_name(store->camera[row]));
  if (!missing.empty()) ini_write_values(file.c_str(), "camera", missing, nes_write_rules());
}

// An index out of range gives 0, the same answer as an unbound key.
int32_t nes_bindings_get(NesBindings* store, const char* path, int32_t player, int32_t row) {
  ensure_loaded(store, path);
  if (player < 0 || player > 3 || row < 0 || row >= kNesKeyRows) return 0;
  return store->keys[player][row];
}

void nes_bindings_set(NesBindings* store, const char* path, int32_t player, int32_t row,
                      int32_t key) {
  // Checked before loading, so a bad index neither reads nor creates the file.
  if (player < 0 || player > 3 || row < 0 || row >= kNesKeyRows) return;
  ensure_loaded(store, path);
  // The store keeps the code as given while the file gets its name. A code SDL cannot name works
  // until the next load, which then finds "None".
  store->keys[player][row] = key;
  ini_write_value(file_of(path).c_str(), player_section(player).c_str(), kNesKeyActions[row],
                  key_name(key), nes_write_rules());
}

// Restores one player's eight keys and writes them in one go. For players 2 and 3 that means
// unbinding everything, as their default is 0.
void nes_bindings_reset_player(NesBindings* store, const char* path, int32_t player) {
  if (player < 0 || player > 3) return;
  ensure_loaded(store, path);
  player_defaults(store, player);
  std::vector<std::pair<std::string, std::string>> lines;
  for (int32_t row = 0; row < kNesKeyRows; ++row)
    lines.emplace_back(kNesKeyActions[row], key_name(store->keys[player][row]));
  ini_write_values(file_of(path).c_str(), player_section(player).c_str(), lines,
                   nes_write_rules());
}

int32_t nes_bindings_camera_get(NesBindings* store, const char* path, int32_t row) {
  ensure_loaded(store, path);
  return row >= 0 && row < kNesCameraRows ? store->camera[row] : 0;
}

void nes_bindings_camera_set(NesBindings* store, const char* path, int32_t row, int32_t key) {
  if (row < 0 || row >= kNesCameraRows) return;
  // Loading has to come first: a load after the assignment would put the defaults and the file's
  // value over the new key.
  ensure_loaded(store, path);
  store->camera[row] = key;
  ini_write_value(file_of(path).c_str(), "camera", kNesCameraActions[row], key_name(key),
                  nes_write_rules());
}

// Writes all twelve lines, so bindings equal to the default are spelt out in the file too.
void nes_bindings_camera_reset(NesBindings* store, const char* path) {
  ensure_loaded(store, path);
  std::memcpy(store->camera, kCameraDefaults, sizeof store->camera);
  std::vector<std::pair<std::string, std::string>> lines;
  for (int32_t row = 0; row < kNesCameraRows; ++row)
    lines.emplace_back(kNesCameraActions[row], key_name(store->camera[row]));
  ini_write_values(file_of(path).c_str(), "camera", lines, nes_write_rules());
}

// Either pointer may be null when the caller wants just one switch.
void nes_bindings_zapper_get(NesBindings* store, const char* path, int32_t* mouse,
                             int32_t* crosshair) {
  ensure_loaded(store, path);
  if (mouse) *mouse = store->mouse;
  if (crosshair) *crosshair = store->crosshair;
}

void nes_bindings_write_zapper(NesBindings* store, const char* path, int32_t mouse,
                               int32_t crosshair) {
  // Any nonzero argument is stored as 1, the same form the reader produces.
  store->mouse = mouse != 0;
  store->crosshair = crosshair != 0;
  const std::string file =
      path && *path ? std::string(path) : platform::executable_folder() + "/keybinds.ini";
  ini_write_values(file.c_str(), "zapper",
                   {{"mouse", store->mouse ? "true" : "false"},
                    {"crosshair", store->crosshair ? "true" : "false"}},
                   nes_write_rules());
}
