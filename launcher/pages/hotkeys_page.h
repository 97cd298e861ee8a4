// The hotkeys card of the settings page: the console's hotkey actions, each with a button
// showing its key; pressing one starts a hotkey capture and the next key (with Ctrl, Alt or
// Shift) becomes the binding in config.ini's [KeyMap].
#pragma once

#include <cstdint>
#include <string>

#include "launcher/window/theme.h"

struct LauncherModel;

void page_hotkeys(LauncherModel* model, const UiTheme* theme);
void section_draw_hotkeys(LauncherModel* model, const UiTheme* theme);
// The actions shown (bit n: action n): the profile's mask (all eleven without one), the three
// light-sensor actions with the sensor, "Open launcher" when the host offers it.
uint32_t hotkey_shown_mask(const LauncherModel* model);
// Columns for an available width: width / 280, limited to 1..3.
int32_t hotkey_columns(float available_width);
// The tooltip of a hotkey button whose [KeyMap] text the game would not take (shown as
// unbound): that text and why; "" for every other hotkey.
std::string hotkey_button_tooltip(const LauncherModel* model, int32_t index);
