// The keyboard lines of runtime_prefs.ini (see gb_bindings.h).
#include "launcher/bindings/gb_bindings.h"
#include "launcher/bindings/ini_write.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/ini.h"
#include "common/text.h"

// Keeps a table of two key codes per action in step with text lines of a preferences file. Loading
// lays down the defaults, puts the file's lines over them and then clears keys held twice. Get and
// set load on first use through the loaded flag, and set clears the key elsewhere, stores it and
// writes the file at once. Reader and writer share the same line names and reading rules, so both
// agree on which lines belong to the table.
const char* const kGbActions[kGbActionCount] = {
    "up", "down", "left", "right", "a", "b", "start", "select"};
// Rows follow the order of kGbActions, columns are slots 0 and 1, and 0 means no key. The nonzero
// codes all differ, which the duplicate pass and the reset rely on.
const int32_t kGbKeyDefaults[kGbActionCount][2] = {
    {82, 26}, {81, 22}, {80, 4}, {79, 7}, {29, 13}, {27, 14}, {40, 0}, {42, 229}};

namespace {

constexpr size_t kLineLimit = 255;

// Action 4 with slot 1 gives "keyboard.a.1". The action is not checked here, so callers must pass
// 0..7.
std::string line_name(int32_t action, int32_t slot) {
  return std::string("keyboard.") + kGbActions[action] + "." + std::to_string(slot);
}

void set_defaults(GbBindings* store) {
  std::memcpy(store->keys, kGbKeyDefaults, sizeof store->keys);
}

// The runtime's reading rules: "keyboard.<action>.<slot>" lines anywhere in the file, whatever
// section they stand in, spelt exactly; blanks and tabs trimmed in front of a line and of a
// value, C's white space behind a line, a name and a value; lines over 255 characters
// skipped. The writer replaces exactly the lines this reader takes, so the line it writes is
// the line read.
common::IniReadOptions gb_read_rules() {
  common::IniReadOptions rules;
  rules.blanks = {common::kIniBlanks, common::kIniCSpaceAndNul};
  rules.max_line = kLineLimit;
  return rules;
}

}  // namespace

// Changes just the slots that a line names, so the caller fills in defaults first. When a name
// occurs twice, the later line wins.
bool gb_bindings_read(GbBindings* store, const char* path) {
  if (!path) return false;
  std::string why;
  const auto entry = [store](const std::string&, const std::string& name,
                             const std::string& value, int) {
    for (int32_t action = 0; action < kGbActionCount; ++action)
      for (int32_t slot = 0; slot < 2; ++slot) {
        if (name != line_name(action, slot)) continue;
        // "key:40" stores 40. A value that is neither this form nor "none" leaves the slot as it
        // was.
        if (value.rfind("key:", 0) == 0)
          store->keys[action][slot] = common::ini_int(value.substr(4));
        else if (value == "none")
          store->keys[action][slot] = 0;
      }
  };
  if (common::ini_read_all_file(path, gb_read_rules(), entry, {}, {}, &why) !=
      common::IniFileRead::kUnreadable)
    return true;
  std::fprintf(stderr, "[runtime_prefs] %s not read: %s\n", path, why.c_str());
  return false;
}

// If the file gives b slot 0 the code 29, a slot 0 holds it too, by default. For b it is a
// rebinding, so b keeps 29 and a slot 0 becomes 0.
void gb_bindings_resolve_duplicates(GbBindings* store) {
  struct Slot {
    int32_t action, slot;
  };
  for (int32_t action = 0; action < kGbActionCount; ++action)
    for (int32_t slot = 0; slot < 2; ++slot) {
      const int32_t key = store->keys[action][slot];
      // Several slots may be unbound at once, so 0 is no duplicate.
      if (!key) continue;
      std::vector<Slot> holders;
      for (int32_t a = 0; a < kGbActionCount; ++a)
        for (int32_t s = 0; s < 2; ++s)
          if (store->keys[a][s] == key) holders.push_back({a, s});
      if (holders.size() < 2) continue;
      Slot keeper = holders[0];
      for (const Slot& h : holders)
        if (kGbKeyDefaults[h.action][h.slot] != key) {
          keeper = h;  // the first rebinding
          break;
        }
      for (const Slot& h : holders)
        if (h.action != keeper.action || h.slot != keeper.slot) store->keys[h.action][h.slot] = 0;
    }
}

void gb_bindings_unbind_elsewhere(GbBindings* store, int32_t key, int32_t action, int32_t slot) {
  if (!key) return;
  for (int32_t a = 0; a < kGbActionCount; ++a)
    for (int32_t s = 0; s < 2; ++s)
      if ((a != action || s != slot) && store->keys[a][s] == key) store->keys[a][s] = 0;
}

bool gb_bindings_write(GbBindings* store, const char* path) {
  if (!path) return false;
  std::string text, why;
  if (!ini_read_for_rewrite(path, "runtime_prefs", &text)) return false;
  std::vector<std::string> lines = common::ini_split_lines(text);
  // Every line the reader takes, by name (0-based): the later one would win otherwise.
  std::map<std::string, std::vector<size_t>> taken;
  // The reader counts lines from 1 and the vector from 0, hence the subtraction.
  common::ini_read_all_text(text, gb_read_rules(),
                            [&taken](const std::string&, const std::string& name,
                                     const std::string&, int line_number) {
                              taken[name].push_back(size_t(line_number - 1));
                            });
  for (int32_t action = 0; action < kGbActionCount; ++action)
    for (int32_t slot = 0; slot < 2; ++slot) {
      const std::string name = line_name(action, slot);
      const int32_t key = store->keys[action][slot];
      const std::string line = key ? name + "=key:" + std::to_string(key) : name + "=none";
      const auto found = taken.find(name);
      if (found == taken.end()) {
        // Appending at the end is enough because the reader ignores sections, and it leaves the
        // collected indexes valid.
        lines.push_back(line);
        continue;
      }
      for (size_t index : found->second) lines[index] = line;
    }
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  if (common::safe_write_file(path, out, &why)) return true;
  std::fprintf(stderr, "[runtime_prefs] %s not written: %s\n", path, why.c_str());
  return false;
}

// The flag is set even when reading fails, so the defaults stay in use and later calls don't try
// the file again.
void gb_bindings_load(GbBindings* store, const char* path) {
  set_defaults(store);
  gb_bindings_read(store, path);
  gb_bindings_resolve_duplicates(store);
  store->loaded = true;
}

int32_t gb_bindings_get(GbBindings* store, const char* path, int32_t action, int32_t slot) {
  if (!store->loaded) gb_bindings_load(store, path);
  if (action < 0 || action >= kGbActionCount || slot < 0 || slot > 1) return 0;
  return store->keys[action][slot];
}

// Key 0 unbinds the slot. The load must come first, or a later one would overwrite the change.
void gb_bindings_set(GbBindings* store, const char* path, int32_t action, int32_t slot,
                     int32_t key) {
  if (action < 0 || action >= kGbActionCount || slot < 0 || slot > 1 || key < 0 ||
      key >= 512)
    return;
  if (!store->loaded) gb_bindings_load(store, path);
  gb_bindings_unbind_elsewhere(store, key, action, slot);
  store->keys[action][slot] = key;
  gb_bindings_write(store, path);
}

void gb_bindings_reset(GbBindings* store, const char* path) {
  if (!store->loaded) {
    set_defaults(store);
    gb_bindings_read(store, path);
    store->loaded = true;
  }
  // No duplicate pass is needed after this, since no default key occurs twice.
  set_defaults(store);
  gb_bindings_write(store, path);
}
