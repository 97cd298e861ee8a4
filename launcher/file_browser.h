// The built-in file browser's rules, apart from its drawing: which entries a folder lists
// and in what order, which files pass a request's patterns, and what each of its buttons
// does to the pending request (launcher/pickers.h). The browser answers a request when no
// desktop dialog can, or when a page offers it directly; it lists one folder at a time and
// checks the choice before handing it on. File-system errors never escape: a folder that
// cannot be listed gives an empty list and a message, unreadable entries are left out.
#pragma once

#include <string>
#include <vector>

#include "launcher/pickers.h"

struct PickerEntry {
  std::string path;  // as the file system gives it
  bool is_folder = false;
};

// Whether a file passes a pattern list: an empty list, an empty pattern, "*" or "*.*" take
// every file; "*rest" takes a name ending in rest; any other pattern must equal the name
// (ASCII case ignored throughout).
bool picker_patterns_match(const std::vector<std::string>& patterns, const std::string& path);
// The same with the pending request's patterns.
bool picker_filter_match(const std::string& path);
// Folders first, then by file name lower-cased byte by byte.
bool picker_entry_order(const PickerEntry& a, const PickerEntry& b);
// The entries of `folder` a request of `kind` shows (folders only for a folder request;
// folders and matching files otherwise), sorted. False when the folder cannot be listed.
bool picker_list_folder(const std::string& folder, PickerKind kind,
                        const std::vector<std::string>& patterns, std::vector<PickerEntry>& out);

// ---- What the browser's controls do to the pending state --------------------------------
// Enter in the folder field: clears the message, or says the folder cannot be opened.
void picker_folder_entered(PickerState& state);
// "Up": to the parent folder ("/" stays "/"), clearing name and message.
void picker_go_up(PickerState& state);
// "Home": to HOME when it is set, clearing name and message.
void picker_go_home(PickerState& state);
// A click on a listed entry: into a folder (name cleared), or a file into the name field.
void picker_choose_entry(PickerState& state, const PickerEntry& entry);
// Editing the name field disarms a pending overwrite.
void picker_name_edited(PickerState& state);

// The main button ("Use this folder", "Save here" / "Overwrite", "Use selected file"). When
// the choice is acceptable, `finish` is set with the path to deliver; otherwise the state's
// message says why (and a save over an existing file arms the overwrite first). A typed
// relative name is taken relative to the folder shown.
struct PickerPress {
  bool finish = false;
  std::string path;
};
PickerPress picker_press_main(PickerState& state);
// The main button's label for the state.
const char* picker_main_button_label(const PickerState& state);
// The name as a path: absolute as typed, else joined to the folder shown.
std::string picker_name_target(const PickerState& state);
