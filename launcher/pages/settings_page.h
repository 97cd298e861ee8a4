// The settings view (view 1): the sections the console profile lists for settings, in two
// columns when the window is wide enough and in one otherwise. The display page ("video")
// fills the left column, the audio page heads the right one, and the other right-column
// sections (system, solar, ...) follow it; "hotkeys" spans the width below both (it joins
// the right column on the disc-console profile).
#pragma once

#include "launcher/window/theme.h"

struct LauncherModel;

// Sets model->pages.settings_two_columns every frame; the audio and video sections read it.
void page_settings(LauncherModel* model, const UiTheme* theme);

// Two columns when each half of the width (less the gap) holds the widest row label, a
// 150-pixel control and three gaps.
bool settings_two_columns(float available_width, float widest_label, float gap);
