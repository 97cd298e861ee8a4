// The launcher's hotkeys in config.ini's [KeyMap]: read into the eighteen labels the hotkeys
// page shows, and one key line written per captured hotkey. The game's host layer reads the
// same section at start, so the key names and the value grammar ("None", or "Ctrl+", "Alt+",
// "Shift+" in that order before SDL's key name) are shared with it.
#pragma once

#include <cstdint>
#include <string>

#include "launcher/input_capture.h"

struct LauncherModel;

extern const char* const kHotkeyNames[kHotkeyActionCount];
// What a hotkey is bound to when [KeyMap] has no line for it: the game's own defaults, so a
// label never shows a key the game would not answer (empty: unbound).
extern const char* const kHotkeyDefaults[kHotkeyActionCount];

// Fills the labels from the defaults, then from every [KeyMap] section of the configuration
// file (bind_config_path). An unreadable file leaves the defaults.
void bind_load_hotkeys(LauncherModel* model);
// Writes the hotkey's line ("None" for key 0) and sets its label; an index outside 0..17 is
// ignored.
void bind_save_hotkey(LauncherModel* model, int32_t index, int32_t key_code, uint16_t modifiers);
// The [KeyMap] value of a key and modifier state: "Ctrl+", "Alt+", "Shift+" then SDL's key
// name; "None" for key 0 or a key SDL has no name for.
std::string bind_hotkey_value(int32_t key_code, uint16_t modifiers);
// The label of a [KeyMap] value: "(unbound)" for an empty value, "None" or "(unbound)", and
// for a value the game would not take (a prefix spelt otherwise than "Ctrl+", "Alt+",
// "Shift+", a key name SDL does not know); else the value as written.
std::string bind_hotkey_label(const std::string& value);
// Whether the game takes the value as a hotkey (the host's own parse).
bool bind_hotkey_parses(const std::string& value);
// The [KeyMap] text of a hotkey shown as unbound because the game would not take it (for
// the tooltip); empty otherwise.
std::string bind_hotkey_rejected_text(const LauncherModel* model, int32_t index);
