// The controller page's profile buttons beside "Input source", for consoles that remember
// gamepads by GUID (disc console, N64, SUPER NINTENDO): "Save Profile" keeps the pad's
// layout, name and dead zone, "Rename" gives it a name of the player's choosing and
// "Delete" forgets it. Drawn disabled (without tooltips) while the player is not a pad
// player; nothing for other consoles. The disc console's "Save Profile" buttons belong to
// its binding tables.
#pragma once

#include <cstdint>

#include "launcher/console_profiles.h"

struct LauncherModel;
struct UiTheme;

// What one console's profile group shows. Null texts: the button or tooltip is absent.
struct PadProfileButtons {
  const char* save;            // "Save Profile"
  const char* save_tip;
  const char* rename;          // "Rename" or "Rename Gamepad"
  const char* remove;          // "Delete Profile" or "Delete Gamepad", 130 wide
  const char* remove_tip;
  const char* dialog;          // the rename dialog's title
  const char* prompt;          // its prompt
  const char* field_id;        // its text field's id
  bool remove_at_edge_always;  // the disc console: Delete always at the right edge - 130
  bool shows_saved;            // N64: "Input Profile Saved!" for 2.5 s after Save
};
// The group for the console family, or all-null texts for consoles without one.
PadProfileButtons pad_profile_buttons_for(ConsoleFamily family);
// Whether the group is enabled: the player is a pad player (source 2, a GUID).
bool pad_profile_buttons_enabled(const LauncherModel* model, int32_t player);
// The Delete button's x: the right edge - its width (130) when that lies right of the
// cursor (or always for the disc console), else the cursor.
float pad_profile_delete_x(const PadProfileButtons& b, float cursor_x, float right_edge,
                           float width = 130.0f);

// Whether the player has the group at all: a console with one, and for the SUPER NINTENDO
// players 1 and 2 only (its controller sections hold two). player: 0-based.
bool pad_profile_buttons_shown(const LauncherModel* model, int32_t player);
// Delete is 130 wide, or its label's width (with the frame padding) when that is wider.
float pad_profile_delete_width(float label_width);
// The buttons' actions for the console's store (player: 0-based). Save on the N64 also
// shows "Input Profile Saved!" until now + 2.5 s; the disc console has no Save here.
void pad_profile_save(LauncherModel* model, int32_t player, double now);
void pad_profile_forget(LauncherModel* model, int32_t player);
void pad_profile_rename(LauncherModel* model, int32_t player, const char* name);

// player: 0-based. Draws on the current line; the rename dialog when it is open.
void page_pad_profile_buttons(LauncherModel* model, int32_t player, const UiTheme* theme);
