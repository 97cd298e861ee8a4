// The input.ini gamepad mapping store (see psx_n64_pads.h).
#include "launcher/bindings/psx_n64_pads.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/ini.h"
#include "common/text.h"

namespace {

// Row numbers are indexes into this list: the pages, PadDevice::mapping and kDiscDefaults share
// them. Row 0 is "up", whose default "dpup" stands first below, and row 16 is "ls_up" with
// "lefty-". An entry added, removed or moved here must change in the defaults and in the layout's
// count too. The names are also the keys of input.ini, so a renamed one no longer matches the
// lines already saved.
constexpr const char* kDiscInputs[] = {
    "up",    "down",  "left",  "right", "triangle", "circle",  "cross", "square",
    "l1",    "l2",    "r1",    "r2",    "l3",       "r3",      "start", "select",
    "ls_up", "ls_down", "ls_left", "ls_right", "rs_up", "rs_down", "rs_left", "rs_right"};
constexpr const char* kDiscDefaults[] = {
    "dpup",    "dpdown",  "dpleft",  "dpright",  "y",       "b",       "a",       "x",
    "leftshoulder", "lefttrigger", "rightshoulder", "righttrigger", "leftstick", "rightstick",
    "start",   "back",    "lefty-",  "lefty+",   "leftx-",  "leftx+",  "righty-", "righty+",
    "rightx-", "rightx+"};
// Used by write_store only when the file has no line of its own to keep. The [controller] section
// lies outside the store's sections, so read_store ignores its "deadzone" and later rewrites carry
// the lines over as they stand on disk. The closing nullptr ends the write loop.
constexpr const char* kDiscTemplate[] = {
    "; Orvane input mapping. PSX buttons are active when any listed",
    "; source is pressed. Per-device overrides live in [mapping.<guid>].",
    "; [gamepads] lists previously used pads (guid = display name).",
    "",
    "[controller]",
    "enabled = true",
    "device = 0",
    "deadzone = 3277",
    "",
    nullptr};
// Line starts that show a file already has the stick rows. A readable file without any such line
// is written again by psx_n64_pads_open, which adds those rows with their defaults.
constexpr const char* kDiscSignature[] = {"ls_", "rs_", nullptr};

// Parallel to kN64Defaults by row, as with the disc tables: row 2 is "z" on "lefttrigger+", rows 4
// to 7 are the d-pad, and row 14 is "stick_up" on "lefty-".
constexpr const char* kN64Inputs[] = {
    "a",    "b",      "z",        "start",     "dpad_up",  "dpad_down", "dpad_left",
    "dpad_right", "l", "r",       "c_up",      "c_down",   "c_left",    "c_right",
    "stick_up", "stick_down", "stick_left", "stick_right"};
constexpr const char* kN64Defaults[] = {
    "a",      "b",       "lefttrigger+", "start",  "dpup",    "dpdown",
    "dpleft", "dpright", "leftshoulder", "rightshoulder", "righty-", "righty+",
    "rightx-", "rightx+", "lefty-",      "lefty+", "leftx-",  "leftx+"};
constexpr const char* kN64Template[] = {
    "; pellinor input mapping. An N64 input is active when its listed source is",
    "; pressed. Per-device overrides live in [mapping.<guid>], keyed by SDL",
    "; joystick GUID so each controller keeps its own layout.",
    "; [gamepads] lists previously used pads (guid = display name).",
    "; Keyboard binds are NOT here \xE2\x80\x94 they stay in the runners' own input.cfg.",
    "",
    nullptr};
// An empty list means there is nothing to look for: a readable N64 file that needs no repair is
// then left as it is on opening.
constexpr const char* kNoSignature[] = {nullptr};

// Lines longer than this are not settings lines of this file and are skipped.
constexpr size_t kLineLimit = 255;

void copy(char* dest, size_t capacity, const std::string& text) {
  common::copy_text(dest, capacity, text.c_str());
}

// A GUID as the store keeps it: lower case, letters and digits only (SDL writes hex), at
// most 39 characters; empty when it holds anything else, so no section can be injected.
std::string clean_guid(const char* guid) {
  if (!guid) return "";
  std::string out = common::lower_ascii(guid);
  // The cut comes before the character check, so a bad character past the 39th does not reject the
  // GUID.
  if (out.size() > 39) out.resize(39);
  for (char c : out)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return "";
  return out;
}

// A source value: cut at ',', trimmed, lower case, at most 47 characters; "none" and
// "disabled" read as empty.
std::string parse_source(const std::string& value) {
  // "LeftX+ , a" becomes "leftx+". Without a comma, find gives npos and substr takes the whole
  // value.
  std::string out = common::lower_ascii(common::trim_blanks(value.substr(0, value.find(','))));
  if (out.size() > kPadSourceCapacity - 1) out.resize(kPadSourceCapacity - 1);
  // An empty source is the store's form of an unbound row; write_store turns it back into "none",
  // so the state survives a round trip.
  if (out == "none" || out == "disabled") return "";
  return out;
}

// The comparison is exact, so callers lower the key first. An unknown key gives -1 and its line is
// ignored.
int32_t input_row(const PadLayout* layout, const std::string& key) {
  for (int32_t i = 0; i < layout->input_count; ++i)
    if (key == layout->inputs[i]) return i;
  return -1;
}

// Fills all kPadMaxInputs rows, not just the layout's: those past input_count become empty, so no
// row keeps old text.
void set_defaults(const PadLayout* layout, char (*mapping)[kPadSourceCapacity]) {
  for (int32_t i = 0; i < kPadMaxInputs; ++i)
    copy(mapping[i], kPadSourceCapacity, i < layout->input_count ? layout->defaults[i] : "");
}

// Only entries in use count. An empty GUID, which is also what clean_guid returns for a rejected
// one, matches nothing.
PadDevice* find_device(PadStore* store, const std::string& guid) {
  if (guid.empty()) return nullptr;
  for (PadDevice& device : store->devices)
    if (device.in_use && guid == device.guid) return &device;
  return nullptr;
}

// Gives null for an empty GUID or when every slot is taken, so callers must check. The pointer
// leads into the store's own array and is good only until the store is read again, as read_store
// clears that array.
PadDevice* find_or_add_device(PadStore* store, const std::string& guid) {
  if (guid.empty()) return nullptr;
  if (PadDevice* found = find_device(store, guid)) return found;
  for (PadDevice& device : store->devices) {
    if (device.in_use) continue;
    device = PadDevice{};
    device.in_use = 1;
    device.deadzone = store->layout->default_deadzone;
    copy(device.guid, sizeof device.guid, guid);
    set_defaults(store->layout, device.mapping);
    // A new pad starts from the defaults, overlaid with the shared [mapping] rows that have a
    // source. If the shared file says "a = x", the pad starts with "x"; if it says "a = none", the
    // pad keeps the default "a".
    for (int32_t i = 0; i < store->layout->input_count; ++i)
      if (store->mapping[i][0]) std::memcpy(device.mapping[i], store->mapping[i], kPadSourceCapacity);
    return &device;
  }
  return nullptr;
}

int32_t clamp_percent(int32_t value) { return std::clamp(value, 0, 100); }

// Undoes a direction duplicated onto another direction's default ("up = dpdown" while down
// still holds "dpdown"). True when a row changed.
bool repair(const PadLayout* layout, char (*mapping)[kPadSourceCapacity]) {
  // Only rows first to end - 1 are looked at, with the end held to input_count. Take up = "dpdown"
  // and down = "dpdown": row "up" is off its default and equals the default that "down" still
  // holds, so it goes back to "dpup". A real swap, up = "dpdown" and down = "dpup", is left alone
  // because neither row holds its own default.
  bool changed = false;
  const int32_t first = layout->first_repair_row;
  const int32_t end = std::min(first + layout->repair_count, layout->input_count);
  for (int32_t i = first; i < end; ++i) {
    if (!mapping[i][0] || std::strcmp(mapping[i], layout->defaults[i]) == 0) continue;
    for (int32_t j = first; j < end; ++j) {
      if (j == i || std::strcmp(mapping[j], layout->defaults[j]) != 0) continue;
      if (std::strcmp(layout->defaults[j], mapping[i]) != 0) continue;
      copy(mapping[i], kPadSourceCapacity, layout->defaults[i]);
      changed = true;
      break;
    }
  }
  return changed;
}

// Missing and unreadable are kept apart because they lead to opposite actions: a missing file may
// be created, an unreadable one must not be overwritten.
enum class FileState { kMissing, kRead, kUnreadable };

FileState read_file_text(const std::string& path, std::string& text) {
  text.clear();
  // Checked before reading, so that a failed read below can only be reported as unreadable. In
  // both of those cases the caller must go by the state, not by the text.
  if (!common::path_exists(path)) return FileState::kMissing;
  std::string why;
  if (common::read_text_file(path, text, common::kIniFileLimit, &why)) return FileState::kRead;
  std::fprintf(stderr, "[pad_binds] %s not read: %s\n", path.c_str(), why.c_str());
  return FileState::kUnreadable;
}

std::string line_content(const std::string& line) { return common::trim_blanks(line); }

// input.ini's reading rules: C's white space trimmed at both ends of a line, a key and a
// value; a '[' line without its ']' is no header (the section goes on); sections and keys in
// any case (the reader lowers them); lines over 255 characters skipped.
common::IniReadOptions pad_read_rules() {
  common::IniReadOptions rules;
  rules.header.needs_close = true;
  rules.blanks = {common::kIniCSpace, common::kIniCSpace};
  rules.max_line = kLineLimit;
  return rules;
}

// A header's section as the store compares it: lower case, at most 95 characters.
std::string store_section_name(const std::string& name) {
  // The cut leaves room for the longest section the store writes: "mapping." is 8 characters and a
  // GUID at most 39, so 47 in all.
  return common::lower_ascii(name.substr(0, 95));
}

// One line of a [mapping.<guid>] section (the key in lower case).
void read_device_line(const PadLayout* layout, PadDevice* device, const std::string& name,
                      const std::string& value) {
  if (name == "deadzone") {
    // The stored dead zone is a percentage: "deadzone = 250" reads as 100 and a negative number as
    // 0.
    device->deadzone = clamp_percent(common::ini_int(value));
  } else if (name == "name_custom") {
    device->name_custom = common::ini_int(value) != 0;
  } else if (name == "name") {
    // This line only fills a gap: a name already read from [gamepads] stays. write_store puts
    // names in [gamepads] alone, so a name found here moves there on the next rewrite.
    if (!device->name[0]) psx_n64_pads_clean_name(value.c_str(), device->name, sizeof device->name);
  } else {
    const int32_t row = input_row(layout, name.substr(0, 31));
    if (row >= 0) copy(device->mapping[row], kPadSourceCapacity, parse_source(value));
  }
}

// Replaces everything the store held, starting from the defaults, so a row with no line in the
// file keeps its default and empty text gives a full default store. Order in the file matters: a
// pad added along the way copies the shared rows as read so far, which is why write_store puts
// [mapping] before the [mapping.<guid>] sections.
void read_store(PadStore* store, const std::string& text) {
  const PadLayout* layout = store->layout;
  set_defaults(layout, store->mapping);
  for (PadDevice& device : store->devices) device = PadDevice{};
  std::string section;
  PadDevice* device = nullptr;   // a [mapping.<guid>] section's entry
  const auto header = [&](const std::string& name, int) {
    section = store_section_name(name);
    // Cleared at each header, so lines under a section whose GUID is rejected or finds no free
    // slot are dropped and do not land in the pad before it.
    device = nullptr;
    if (section.rfind("mapping.", 0) == 0 && section.size() > 8)
      device = find_or_add_device(store, clean_guid(section.c_str() + 8));
  };
  // The section comes from the header callback above, already lowered and cut, so the one passed
  // in here is not used. Lines before the first header, or in a foreign section, match no branch.
  const auto entry = [&](const std::string&, const std::string& key, const std::string& value,
                         int) {
    if (section == "mapping") {
      const int32_t row = input_row(layout, common::lower_ascii(key).substr(0, 31));
      if (row >= 0) copy(store->mapping[row], kPadSourceCapacity, parse_source(value));
    } else if (section.rfind("mapping.", 0) == 0) {
      if (device) read_device_line(layout, device, common::lower_ascii(key), value);
    } else if (section == "gamepads") {
      const std::string guid = clean_guid(common::lower_ascii(key).substr(0, 39).c_str());
      // A pad listed here without a mapping section still gets an entry, with inherited sources
      // and the layout's dead zone. The value is cleaned because it is free text, and it replaces
      // a name read earlier.
      if (PadDevice* pad = find_or_add_device(store, guid))
        psx_n64_pads_clean_name(value.c_str(), pad->name, sizeof pad->name);
    }
  };
  common::ini_read_all_text(text, pad_read_rules(), entry, header);
}

int32_t key_width(const PadLayout* layout) {
  if (layout->key_width > 0) return layout->key_width;
  // 11 is the length of "name_custom", the longest of the fixed keys write_store pads. Longer
  // input names widen the column; "z" at width 11 is followed by ten spaces of padding.
  size_t width = 11;
  for (int32_t i = 0; i < layout->input_count; ++i)
    width = std::max(width, std::strlen(layout->inputs[i]));
  return int32_t(width);
}

// Sections named here are dropped and rebuilt from memory on each write. One added to the store
// must be listed here, or its old lines are kept as foreign and stand beside the new ones.
bool is_store_section(const std::string& name) {
  return name == "mapping" || name == "gamepads" || name.rfind("mapping.", 0) == 0;
}

// Rewrites the file: the lines outside the store's sections (blank lines dropped), or the
// template when there are none, then the store's sections. Never over a file it could not
// read.
bool write_store(const PadStore* store) {
  const PadLayout* layout = store->layout;
  std::string text;
  // Read afresh at every write, so changes made on disk to foreign sections since the store was
  // opened are kept. The store's own sections are taken from memory instead, and edits made to
  // them on disk meanwhile are replaced.
  if (read_file_text(store->path, text) == FileState::kUnreadable) return false;
  std::string out;
  bool kept = false;
  bool in_store_section = false;
  const common::IniReadOptions rules = pad_read_rules();
  for (const std::string& raw : common::ini_split_lines(text)) {
    if (line_content(raw).empty()) continue;
    // The sections as the reader sees them, so no line it reads elsewhere is lost.
    std::string section;
    // A line that is no header leaves the flag as it was. Lines before the first header count as
    // foreign and are kept.
    if (common::ini_line_header(raw, rules, &section))
      in_store_section = is_store_section(store_section_name(section));
    if (in_store_section) continue;
    out += raw;
    out += '\n';
    kept = true;
  }
  // Reached for a missing or empty file, and also for one that held only the store's sections.
  if (!kept)
    for (const char* const* line = layout->template_lines; *line; ++line) {
      out += *line;
      out += '\n';
    }
  const int32_t width = key_width(layout);
  bool any_named = false;
  for (const PadDevice& device : store->devices)
    if (device.in_use && device.name[0]) any_named = true;
  // The section is left out when no pad has a name. An unnamed pad is still saved, through its
  // [mapping.<guid>] section below.
  if (any_named) {
    out += "[gamepads]\n";
    for (const PadDevice& device : store->devices)
      if (device.in_use && device.name[0]) common::appendf(out, "%s = %s\n", device.guid, device.name);
    out += '\n';
  }
  out += "[mapping]\n";
  // Each row is written, with "none" for an empty one. Leaving an unbound row out would bring its
  // default back at the next read, since read_store starts from the defaults.
  for (int32_t i = 0; i < layout->input_count; ++i)
    common::appendf(out, "%-*s = %s\n", width, layout->inputs[i],
                    store->mapping[i][0] ? store->mapping[i] : "none");
  out += '\n';
  // These come after [mapping] so that pads first met here inherit the shared rows when the file
  // is read. An entry no longer in use gets no section, which is how a forgotten pad leaves the
  // file.
  for (const PadDevice& device : store->devices) {
    if (!device.in_use) continue;
    common::appendf(out, "[mapping.%s]\n", device.guid);
    common::appendf(out, "%-*s = %d\n", width, "deadzone", device.deadzone);
    common::appendf(out, "%-*s = %d\n", width, "name_custom", device.name_custom ? 1 : 0);
    for (int32_t i = 0; i < layout->input_count; ++i)
      common::appendf(out, "%-*s = %s\n", width, layout->inputs[i],
                      device.mapping[i][0] ? device.mapping[i] : "none");
    out += '\n';
  }
  std::string why;
  if (common::safe_write_file(store->path, out, &why)) return true;
  std::fprintf(stderr, "[pad_binds] %s not written: %s\n", store->path, why.c_str());
  return false;
}

// Looks at all lines in whatever section, with the limit the reader uses, so an overlong line it
// would skip does not count. The match is case-sensitive and at the start of the trimmed line.
bool has_signature_line(const PadLayout* layout, const std::string& text) {
  for (const std::string& raw : common::ini_split_lines(text)) {
    if (raw.size() > kLineLimit) continue;
    const std::string line = line_content(raw);
    for (const char* const* prefix = layout->signature_prefixes; *prefix; ++prefix)
      if (line.rfind(*prefix, 0) == 0) return true;
  }
  return false;
}

// The device entry an operation works on, after the store is open.
PadDevice* open_device(PadStores* stores, const PadLayout* layout, const char* path,
                       const char* guid, bool add, PadStore** store_out) {
  // Opening may read the file again and clear the device array, so the entry must be looked up
  // after it. With `add` false an unknown GUID gives null and leaves no new entry; store_out is
  // set even then, which lets psx_n64_pads_mapping_label fall back to the shared rows.
  PadStore* store = psx_n64_pads_open(stores, layout, path);
  if (store_out) *store_out = store;
  if (!store) return nullptr;
  const std::string clean = clean_guid(guid);
  return add ? find_or_add_device(store, clean) : find_device(store, clean);
}

}  // namespace

// The 24 must match the length of both disc tables, as loops up to input_count index them without
// any other check. The same goes for the 18 of the N64 layout.
const PadLayout kDiscPadLayout = {kDiscInputs, kDiscDefaults, 24, 4, 10, 9,
                                       kDiscTemplate, kDiscSignature, 0};
const PadLayout kN64PadLayout = {kN64Inputs, kN64Defaults, 18, 4, 15, 0,
                                      kN64Template, kNoSignature, 4};

// A slot belongs to a layout by its address, so callers must pass the same PadLayout object each
// time, not a copy. The first call for a layout claims a free slot, not yet loaded; with all slots
// taken by other layouts the result is null.
PadStore* psx_n64_pads_store_for(PadStores* stores, const PadLayout* layout) {
  if (!layout) return nullptr;
  for (PadStore& store : stores->slots)
    if (store.layout == layout) return &store;
  for (PadStore& store : stores->slots) {
    if (store.layout) continue;
    store = PadStore{};
    store.layout = layout;
    return &store;
  }
  std::fprintf(stderr,
               "[pad_binds] no free store for layout %p \xE2\x80\x94 raise HKT_PAD_MAX_STORES\n",
               static_cast<const void*>(layout));
  return nullptr;
}

// One store holds one file at a time: another path replaces what is in memory. A file should serve
// one layout only, since write_store replaces the [mapping] rows with those of its own layout.
PadStore* psx_n64_pads_open(PadStores* stores, const PadLayout* layout, const char* path) {
  PadStore* store = psx_n64_pads_store_for(stores, layout);
  if (!store) return nullptr;
  // Without a path the shortcut below is never taken, so each such call reads "input.ini" again.
  // With the same path as last time the file is not read, and changes made outside show only after
  // psx_n64_pads_reload.
  const bool given = path && *path;
  if (store->loaded && given && store->path[0] && std::strcmp(store->path, path) == 0)
    return store;
  common::copy_text(store->path, sizeof store->path, given ? path : "input.ini");
  std::string text;
  const FileState state = read_file_text(store->path, text);
  read_store(store, text);
  // Both the shared rows and each pad's rows are repaired, and a single changed row is enough to
  // have the file written.
  bool repaired = repair(layout, store->mapping);
  for (PadDevice& device : store->devices)
    if (device.in_use && repair(layout, device.mapping)) repaired = true;
  // Decides whether the file can stay as it is. A missing file is always written, which creates it
  // from the template and defaults. A file that was read is written if a row was repaired, or if
  // the layout has signature prefixes and no line starts with one.
  bool done = state == FileState::kUnreadable;  // never rewritten
  if (state == FileState::kRead && !repaired)
    done = !layout->signature_prefixes[0] || has_signature_line(layout, text);
  if (!done) write_store(store);
  // Set whatever the outcome, so an unreadable file or a failed write is not tried again on each
  // call; the store then works from memory.
  store->loaded = 1;
  return store;
}

void psx_n64_pads_reload(PadStores* stores, const PadLayout* layout, const char* path) {
  // Clearing the flag defeats the same-path shortcut in psx_n64_pads_open, so the file is read
  // even if the path has not changed.
  if (PadStore* store = psx_n64_pads_store_for(stores, layout)) store->loaded = 0;
  psx_n64_pads_open(stores, layout, path);
}

int32_t psx_n64_pads_device_deadzone(PadStores* stores, const PadLayout* layout, const char* path,
                                     const char* guid) {
  // Looked up without adding: asking about an unknown pad creates no entry and gives the layout's
  // default.
  const PadDevice* device = open_device(stores, layout, path, guid, false, nullptr);
  if (device) return clamp_percent(device->deadzone);
  return layout ? layout->default_deadzone : 0;
}

void psx_n64_pads_forget_device(PadStores* stores, const PadLayout* layout, const char* path,
                                const char* guid) {
  PadStore* store = nullptr;
  PadDevice* device = open_device(stores, layout, path, guid, false, &store);
  if (!device) return;
  *device = PadDevice{};
  // The cleared entry is no longer in use, so the rewrite leaves out both its [gamepads] line and
  // its mapping section. The slot is free for another pad.
  write_store(store);
}

int32_t psx_n64_pads_device_at(PadStores* stores, const PadLayout* layout, const char* path,
                               int32_t n, char* guid_out, size_t guid_capacity, char* name_out,
                               size_t name_capacity) {
  PadStore* store = psx_n64_pads_open(stores, layout, path);
  if (!store || n < 0) return 0;
  for (const PadDevice& device : store->devices) {
    // `n` goes down only on entries in use, so free slots do not count. With n = 1 the first used
    // entry is passed over, n becomes 0, and the second is returned. Valid indexes run from 0 to
    // psx_n64_pads_device_count - 1, but they shift when a pad is forgotten.
    if (!device.in_use || n-- > 0) continue;
    if (guid_out && guid_capacity) common::copy_text(guid_out, guid_capacity, device.guid);
    if (name_out && name_capacity) {
      std::string name = device.name;
      // "Gamepad" is treated as no name, so that several such pads can be told apart by the end of
      // their GUIDs. For a 32-character GUID the label shows characters 24 to 31.
      if (name.empty() || name == "Gamepad") {
        const size_t length = std::strlen(device.guid);
        name = length < 8 ? "Controller"
                          : std::string("Controller \xE2\x80\xA6") + (device.guid + length - 8);
      }
      common::copy_text(name_out, name_capacity, name.c_str());
    }
    return 1;
  }
  return 0;
}

int32_t psx_n64_pads_device_count(PadStores* stores, const PadLayout* layout, const char* path) {
  PadStore* store = psx_n64_pads_open(stores, layout, path);
  if (!store) return 0;
  int32_t count = 0;
  for (const PadDevice& device : store->devices) count += device.in_use ? 1 : 0;
  return count;
}

void psx_n64_pads_mapping_label(PadStores* stores, const PadLayout* layout, const char* path,
                                const char* guid, int32_t row, char* out, size_t capacity) {
  if (!out || capacity == 0) return;
  PadStore* store = nullptr;
  const PadDevice* device = open_device(stores, layout, path, guid, false, &store);
  const char* label = "(unbound)";
  // The first source found wins: the pad's own row, then the shared [mapping] row, then the
  // layout's default. An unknown pad starts at the shared row, and a row out of range stays
  // "(unbound)".
  if (store && row >= 0 && row < layout->input_count) {
    if (device && device->mapping[row][0]) label = device->mapping[row];
    else if (store->mapping[row][0]) label = store->mapping[row];
    else if (layout->defaults[row] && *layout->defaults[row]) label = layout->defaults[row];
  }
  common::copy_text(out, capacity, label);
}

void psx_n64_pads_device_name(PadStores* stores, const PadLayout* layout, const char* path,
                              const char* guid, char* out, size_t capacity) {
  if (!out || capacity == 0) return;
  const PadDevice* device = open_device(stores, layout, path, guid, false, nullptr);
  common::copy_text(out, capacity, device ? device->name : "");
}

int32_t psx_n64_pads_name_is_custom(PadStores* stores, const PadLayout* layout, const char* path,
                                    const char* guid) {
  const PadDevice* device = open_device(stores, layout, path, guid, false, nullptr);
  return device ? device->name_custom : 0;
}

void psx_n64_pads_note_device(PadStores* stores, const PadLayout* layout, const char* path,
                              const char* guid, const char* name, int32_t deadzone) {
  PadStore* store = nullptr;
  PadDevice* device = open_device(stores, layout, path, guid, true, &store);
  if (!device) return;
  char clean[64];
  psx_n64_pads_clean_name(name, clean, sizeof clean);
  // A detected name must not replace one the user chose, so a custom name is only filled in when
  // it is empty. "Gamepad" tells nothing and is never stored from here.
  if (clean[0] && std::strcmp(clean, "Gamepad") != 0 && (!device->name_custom || !device->name[0]))
    common::copy_text(device->name, sizeof device->name, clean);
  // A negative dead zone means "leave it as it is", unlike in psx_n64_pads_set_device, where it
  // asks for the layout's default.
  if (deadzone >= 0) device->deadzone = std::min(deadzone, 100);
  write_store(store);
}

void psx_n64_pads_set_custom_name(PadStores* stores, const PadLayout* layout, const char* path,
                                  const char* guid, const char* name) {
  char clean[64];
  psx_n64_pads_clean_name(name, clean, sizeof clean);
  // Checked before opening with `add`, so an unusable name leaves no new entry behind.
  if (!clean[0] || clean_guid(guid).empty()) return;
  PadStore* store = nullptr;
  PadDevice* device = open_device(stores, layout, path, guid, true, &store);
  if (!device) return;
  common::copy_text(device->name, sizeof device->name, clean);
  device->name_custom = 1;
  write_store(store);
}

void psx_n64_pads_reset_device(PadStores* stores, const PadLayout* layout, const char* path,
                               const char* guid) {
  PadStore* store = nullptr;
  PadDevice* device = open_device(stores, layout, path, guid, true, &store);
  if (!device) return;
  // Goes back to the layout's defaults, not to the shared [mapping] rows a new pad would inherit.
  // The name, its custom flag and the dead zone stay.
  set_defaults(layout, device->mapping);
  write_store(store);
}

void psx_n64_pads_set_device(PadStores* stores, const PadLayout* layout, const char* path,
                             const char* guid, const char* name, int32_t name_custom,
                             int32_t deadzone) {
  PadStore* store = nullptr;
  PadDevice* device = open_device(stores, layout, path, guid, true, &store);
  if (!device) return;
  char clean[64];
  psx_n64_pads_clean_name(name, clean, sizeof clean);
  // An empty or rejected name keeps the stored one, while the custom flag and the dead zone are
  // replaced in any case.
  if (clean[0]) common::copy_text(device->name, sizeof device->name, clean);
  device->name_custom = name_custom != 0;
  device->deadzone = clamp_percent(deadzone < 0 ? layout->default_deadzone : deadzone);
  write_store(store);
}

void psx_n64_pads_set_row(PadStores* stores, const PadLayout* layout, const char* path,
                          const char* guid, int32_t row, int32_t kind, int32_t code,
                          int32_t direction) {
  PadStore* store = nullptr;
  PadDevice* device = open_device(stores, layout, path, guid, true, &store);
  if (!device) return;
  if (row >= 0 && row < layout->input_count) {
    // Stays empty for a `kind` other than 1 or 2, which unbinds the row and is written as "none".
    // Kind 1 is a button and kind 2 an axis.
    std::string source;
    if (kind == 1) {
      const char* name =
          SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(code));
      source = name ? name : "";
    } else if (kind == 2) {
      const char* name =
          SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(code));
      // The sign picks the half of the axis: SDL's left X axis with direction -1 gives "leftx-",
      // with 0 or 1 "leftx+". This is the same form the default tables use for the sticks.
      source = std::string(name && *name ? name : "axis") + (direction >= 0 ? '+' : '-');
    }
    copy(device->mapping[row], kPadSourceCapacity, source);
  }
  write_store(store);
}

void psx_n64_pads_path_beside(const char* path, const char* name, char* out, size_t capacity) {
  if (!out || capacity == 0) return;
  std::string result;
  if (name && *name) {
    const char* slash = path ? std::strrchr(path, '/') : nullptr;
    const char* backslash = path ? std::strrchr(path, '\\') : nullptr;
    // Either separator may come last, as in "C:\games/disc/keys.ini", which with "input.ini" gives
    // "C:\games/disc/input.ini". The + 1 below keeps the separator itself. A path without one
    // gives the bare name, and an empty name an empty result.
    const char* last = std::max(slash, backslash);
    if (last) result.assign(path, size_t(last - path) + 1);
    result += name;
  }
  common::copy_text(out, capacity, result.c_str());
}

void psx_n64_pads_clean_name(const char* name, char* out, size_t capacity) {
  if (!out || capacity == 0) return;
  std::string clean;
  for (const char* p = name ? name : ""; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    // A line break inside a name would start a new line in input.ini, so control characters go.
    // Bytes from 0x80 up stay, which keeps UTF-8 names whole; the unsigned cast matters here, as a
    // signed char would make them negative and drop them.
    if (c >= 0x20 && c != 0x7F) clean += *p;
  }
  clean = common::trim_blanks(clean);
  // Such a name is refused as a whole: the result is empty, which the callers take as no name
  // given.
  if (!clean.empty() && clean[0] == '[') clean.clear();
  common::copy_text(out, capacity, clean.c_str());
}

// The fixed wrappers.
int32_t psx_pads_deadzone(PadStores* stores, const char* path, const char* guid) {
  return psx_n64_pads_device_deadzone(stores, &kDiscPadLayout, path, guid);
}
void psx_pads_forget(PadStores* stores, const char* path, const char* guid) {
  psx_n64_pads_forget_device(stores, &kDiscPadLayout, path, guid);
}
void psx_pads_reload(PadStores* stores, const char* path) {
  psx_n64_pads_reload(stores, &kDiscPadLayout, path);
}
int32_t psx_pads_device_at(PadStores* stores, const char* path, int32_t n, char* guid_out,
                           size_t guid_capacity, char* name_out, size_t name_capacity) {
  return psx_n64_pads_device_at(stores, &kDiscPadLayout, path, n, guid_out, guid_capacity, name_out,
                                name_capacity);
}
int32_t psx_pads_device_count(PadStores* stores, const char* path) {
  return psx_n64_pads_device_count(stores, &kDiscPadLayout, path);
}
void psx_pads_mapping_label(PadStores* stores, const char* path, const char* guid, int32_t row,
                            char* out, size_t capacity) {
  psx_n64_pads_mapping_label(stores, &kDiscPadLayout, path, guid, row, out, capacity);
}
void psx_pads_device_name(PadStores* stores, const char* path, const char* guid, char* out,
                          size_t capacity) {
  psx_n64_pads_device_name(stores, &kDiscPadLayout, path, guid, out, capacity);
}
int32_t psx_pads_name_is_custom(PadStores* stores, const char* path, const char* guid) {
  return psx_n64_pads_name_is_custom(stores, &kDiscPadLayout, path, guid);
}
void psx_pads_note_device(PadStores* stores, const char* path, const char* guid, const char* name,
                          int32_t deadzone) {
  psx_n64_pads_note_device(stores, &kDiscPadLayout, path, guid, name, deadzone);
}
void psx_pads_set_custom_name(PadStores* stores, const char* path, const char* guid,
                              const char* name) {
  psx_n64_pads_set_custom_name(stores, &kDiscPadLayout, path, guid, name);
}
void psx_pads_reset_device(PadStores* stores, const char* path, const char* guid) {
  psx_n64_pads_reset_device(stores, &kDiscPadLayout, path, guid);
}
void psx_pads_set_device(PadStores* stores, const char* path, const char* guid, const char* name,
                         int32_t name_custom, int32_t deadzone) {
  psx_n64_pads_set_device(stores, &kDiscPadLayout, path, guid, name, name_custom, deadzone);
}
// `row` indexes kDiscInputs, so 16 is "ls_up".
void psx_pads_set_row(PadStores* stores, const char* path, const char* guid, int32_t row,
                      int32_t kind, int32_t code, int32_t direction) {
  psx_n64_pads_set_row(stores, &kDiscPadLayout, path, guid, row, kind, code, direction);
}

// The N64 wrappers work on a store of their own: the same GUID has a separate entry, name and
// mapping there, and forgetting it here leaves the disc entry in place.
void n64_pads_forget(PadStores* stores, const char* path, const char* guid) {
  psx_n64_pads_forget_device(stores, &kN64PadLayout, path, guid);
}
void n64_pads_reload(PadStores* stores, const char* path) {
  psx_n64_pads_reload(stores, &kN64PadLayout, path);
}
void n64_pads_mapping_label(PadStores* stores, const char* path, const char* guid, int32_t row,
                            char* out, size_t capacity) {
  psx_n64_pads_mapping_label(stores, &kN64PadLayout, path, guid, row, out, capacity);
}
int32_t n64_pads_name_is_custom(PadStores* stores, const char* path, const char* guid) {
  return psx_n64_pads_name_is_custom(stores, &kN64PadLayout, path, guid);
}
void n64_pads_note_device(PadStores* stores, const char* path, const char* guid, const char* name,
                          int32_t deadzone) {
  psx_n64_pads_note_device(stores, &kN64PadLayout, path, guid, name, deadzone);
}
void n64_pads_set_custom_name(PadStores* stores, const char* path, const char* guid,
                              const char* name) {
  psx_n64_pads_set_custom_name(stores, &kN64PadLayout, path, guid, name);
}
void n64_pads_reset_device(PadStores* stores, const char* path, const char* guid) {
  psx_n64_pads_reset_device(stores, &kN64PadLayout, path, guid);
}
void n64_pads_set_device(PadStores* stores, const char* path, const char* guid, const char* name,
                         int32_t name_custom, int32_t deadzone) {
  psx_n64_pads_set_device(stores, &kN64PadLayout, path, guid, name, name_custom, deadzone);
}
// `row` indexes kN64Inputs, where the order differs from the disc list: 16 is "stick_left" here.
void n64_pads_set_row(PadStores* stores, const char* path, const char* guid, int32_t row,
                      int32_t kind, int32_t code, int32_t direction) {
  psx_n64_pads_set_row(stores, &kN64PadLayout, path, guid, row, kind, code, direction);
}
void n64_pads_path_beside(const char* path, char* out, size_t capacity) {
  psx_n64_pads_path_beside(path, "input.ini", out, capacity);
}
