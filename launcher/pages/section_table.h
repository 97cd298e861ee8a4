// The section table's own visibility tests and draw operations (the rows of kLauncherSections
// whose page has no header of its own to hold them).
#pragma once

#include <cstdint>

#include "launcher/window/theme.h"

struct LauncherModel;

int32_t section_identity_visible(const LauncherModel* model);
int32_t section_save_visible(const LauncherModel* model);
int32_t section_tpak_visible(const LauncherModel* model);
int32_t section_input_visible(const LauncherModel* model);
int32_t section_system_visible(const LauncherModel* model);
int32_t section_solar_visible(const LauncherModel* model);

// The draw operations: the game card on the dashboard; on the settings page the display
// and audio pages (cards that follow their content, or fixed boxes side by side when two
// columns have nothing optional to show), and the system and solar cards.
void section_draw_game(LauncherModel* model, const UiTheme* theme);
void section_draw_video(LauncherModel* model, const UiTheme* theme);
void section_draw_audio(LauncherModel* model, const UiTheme* theme);
void section_draw_system(LauncherModel* model, const UiTheme* theme);
void section_draw_solar(LauncherModel* model, const UiTheme* theme);
