// The built-in file browser's rules (see file_browser.h).
#include "launcher/file_browser.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/text.h"

namespace {

namespace fs = std::filesystem;

// Works out what the built-in file browser shows and what its controls do to the pending
// PickerState. Listing runs each entry through the type checks and the pattern test, then sorts. A
// press of the main button goes to one function per request kind, which either returns a finished
// PickerPress with the path or leaves a message in the state and returns an unfinished one. Saving
// over an existing file takes two presses, joined by overwrite_armed, which an edit of the name
// clears.
bool folder_exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

void set_message(PickerState& s, const char* text) {
  common::copy_text(s.message, sizeof s.message, text, 255);
}

// The name is emptied with the move because a relative name is joined to the folder: left in
// place, it would point at a file in the new one.
void set_folder(PickerState& s, const std::string& folder) {
  common::copy_text(s.folder, sizeof s.folder, folder.c_str(), 1023);
  s.name[0] = '\0';
  s.message[0] = '\0';
}

// The folder as a path without trailing separators (the root kept).
fs::path folder_path(const char* folder) {
  // "/a/b/" has an empty last part, so its plain parent would be "/a/b" and going up would seem to
  // do nothing. The loop reduces it to "/a/b" first; "/" has no relative part and ends the loop at
  // once.
  fs::path p(folder);
  while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

PickerPress finish_with(const std::string& path) { return PickerPress{true, path}; }

PickerPress press_folder(PickerState& s) {
  if (folder_exists(s.folder)) return finish_with(s.folder);
  set_message(s, "Open an existing folder first.");
  return {};
}

PickerPress press_save(PickerState& s) {
  const fs::path typed(s.name);
  // A name ending in a separator, such as "saves/", has text but no file part, so it is refused
  // like an empty one.
  if (!s.name[0] || typed.filename().empty()) {
    set_message(s, "Type a file name to save as.");
    return {};
  }
  const fs::path target = picker_name_target(s);
  // A bare name with an empty folder gives a target without a parent. The fallback is then the
  // empty folder, which folder_exists refuses.
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(s.folder);
  if (!folder_exists(parent.string())) {
    set_message(s, "That folder does not exist.");
    return {};
  }
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as an
  // existing file and asks for the second press.
  const bool exists = fs::exists(fs::symlink_status(target, ec));
  // The first press on an existing file arms and returns unfinished; the second finds the flag set
  // and finishes.
  if (!exists || s.overwrite_armed) return finish_with(target.string());
  s.overwrite_armed = true;
  set_message(s, "That file already exists. Press Overwrite to replace it.");
  return {};
}

PickerPress press_open(PickerState& s) {
  // An empty name must stay an empty target, since joining it to the folder would name the folder
  // itself.
  const std::string target = s.name[0] ? picker_name_target(s) : std::string();
  std::error_code ec;
  // The patterns are tested again here because a typed name has not been through the listing's
  // filter.
  if (!target.empty() && fs::is_regular_file(target, ec) && picker_patterns_match(s.patterns, target))
    return finish_with(target);
  char text[256];
  if (!s.description.empty())
    std::snprintf(text, sizeof text, "Select an existing file matching: %s", s.description.c_str());
  else
    std::snprintf(text, sizeof text, "Select an existing file of the right type.");
  set_message(s, text);
  return {};
}

}  // namespace

bool picker_patterns_match(const std::vector<std::string>& patterns, const std::string& path) {
  if (patterns.empty()) return true;
  const std::string name = common::lower_ascii(fs::path(path).filename().string());
  for (const std::string& raw : patterns) {
    const std::string pattern = common::lower_ascii(raw);
    // "*.*" has to be caught here: the suffix test below would take its ".*" literally.
    if (pattern.empty() || pattern == "*" || pattern == "*.*") return true;
    if (pattern[0] == '*') {
      // For "*.gba" the rest is ".gba"; "Game.GBA" is lowered to "game.gba" and its last four
      // characters match. A star further on in the pattern is an ordinary character.
      const std::string rest = pattern.substr(1);
      // The size test comes first because the unsigned subtraction would wrap for a name shorter
      // than the rest.
      if (name.size() >= rest.size() && name.compare(name.size() - rest.size(), rest.size(), rest) == 0)
        return true;
    } else if (pattern == name) {
      return true;
    }
  }
  return false;
}

bool picker_filter_match(const std::string& path) {
  return picker_patterns_match(g_picker_pending.patterns, path);
}

bool picker_entry_order(const PickerEntry& a, const PickerEntry& b) {
  if (a.is_folder != b.is_folder) return a.is_folder;
  const std::string x = common::lower_ascii(fs::path(a.path).filename().string());
  const std::string y = common::lower_ascii(fs::path(b.path).filename().string());
  // Bytes compare as unsigned, so those from 0x80 up sort after ASCII whatever the sign of char.
  // Names differing only in ASCII case count as equal, and std::sort leaves their order open.
  return std::lexicographical_compare(
      x.begin(), x.end(), y.begin(), y.end(),
      [](char l, char r) { return static_cast<unsigned char>(l) < static_cast<unsigned char>(r); });
}

bool picker_list_folder(const std::string& folder, PickerKind kind,
                        const std::vector<std::string>& patterns, std::vector<PickerEntry>& out) {
  out.clear();
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec || folder.empty()) return false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // An error part-way ends the walk, yet the entries gathered so far are still sorted and
    // returned with true.
    if (ec) break;
    std::error_code type_error;
    // Links are followed, so a link to a folder is listed as a folder.
    const bool is_dir = it->is_directory(type_error);
    if (type_error) continue;
    if (is_dir) {
      out.push_back(PickerEntry{it->path().string(), true});
      continue;
    }
    if (kind == kPickerFolder) continue;
    const bool regular = it->is_regular_file(type_error);
    if (type_error || !regular) continue;
    if (picker_patterns_match(patterns, it->path().string()))
      out.push_back(PickerEntry{it->path().string(), false});
  }
  std::sort(out.begin(), out.end(), picker_entry_order);
  return true;
}

void picker_folder_entered(PickerState& state) {
  if (folder_exists(state.folder)) state.message[0] = '\0';
  else set_message(state, "That folder does not exist or cannot be opened.");
}

void picker_go_up(PickerState& state) {
  // From "/home/a/" this gives "/home". A relative folder of one part, such as "games", has an
  // empty parent, and the state is left as it was.
  const fs::path parent = folder_path(state.folder).parent_path();
  if (parent.empty()) return;
  set_folder(state, parent.string());
}

void picker_go_home(PickerState& state) {
  const char* home = std::getenv("HOME");
  if (home) set_folder(state, home);
}

void picker_choose_entry(PickerState& state, const PickerEntry& entry) {
  if (entry.is_folder) {
    set_folder(state, entry.path);
    return;
  }
  // The name field receives the entry's whole path; when that is absolute, picker_name_target
  // returns it without joining the folder.
  common::copy_text(state.name, sizeof state.name, entry.path.c_str(), 1023);
  state.message[0] = '\0';
}

void picker_name_edited(PickerState& state) { state.overwrite_armed = false; }

std::string picker_name_target(const PickerState& state) {
  const fs::path typed(state.name);
  if (typed.is_absolute()) return typed.string();
  return (fs::path(state.folder) / typed).string();
}

PickerPress picker_press_main(PickerState& state) {
  switch (state.kind) {
    case kPickerFolder: return press_folder(state);
    case kPickerSave: return press_save(state);
    // Leaving the switch sends a kind outside the enum's three to the open rules too, matching the
    // label function's fallback.
    case kPickerOpen: break;
  }
  return press_open(state);
}

const char* picker_main_button_label(const PickerState& state) {
  switch (state.kind) {
    case kPickerFolder: return "Use this folder";
    case kPickerSave: return state.overwrite_armed ? "Overwrite" : "Save here";
    case kPickerOpen: break;
  }
  return "Use selected file";
}
