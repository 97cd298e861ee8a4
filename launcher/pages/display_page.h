// The display page (settings section "video"): only the rows the host enabled in its
// descriptor, each showing a value from a label operation and changing it through one
// display operation (launcher/display_settings.h). Which rows appear, in which order, and
// what each one is, are the pure helpers of display_rows.h; the page draws that list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/pages/display_rows.h"
#include "launcher/window/theme.h"

struct LauncherModel;

void page_display(LauncherModel* model, const UiTheme* theme);
void page_window_scale_row(LauncherModel* model, const UiTheme* theme);
void page_fullscreen_row(LauncherModel* model, const UiTheme* theme);
void page_run_ahead_row(LauncherModel* model, const UiTheme* theme);
void page_aspect_row(LauncherModel* model, const UiTheme* theme);

// The window-scale combo's preview: "1x".."8x" for 1..8 (0 and below read as 1), "" above.
std::string window_scale_preview(int32_t stored);
// The value the window-scale row writes back: the stored value, 0 and below read as 1.
int32_t window_scale_current(int32_t stored);
