// The controller page's profile buttons for consoles that remember gamepads by GUID (disc
// console, N64, SUPER NINTENDO): "Save Profile" keeps the pad's layout, name and dead zone,
// "Rename Gamepad" gives it a name of the player's choosing and "Delete Gamepad" forgets it
// (its players fall back to the keyboard). The disc console's "Save Profile" buttons belong
// to its binding tables. Draws nothing for other consoles.
#pragma once

#include <cstdint>

struct LauncherModel;
struct UiTheme;

// player: 0-based.
void page_pad_profile_buttons(LauncherModel* model, int32_t player, const UiTheme* theme);
