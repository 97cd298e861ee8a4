// The whole launcher window, drawn once per frame: a borderless window over the viewport
// on the backdrop, the header (brand mark, title, console name, navigation buttons), the
// current view's page in a scrolling body, the main bar with PLAY, then the modal dialogs.
// The frame keeps no state beyond the model; its decisions are pure helpers below.
#pragma once

#include <cstdint>
#include <string>

#include "launcher/window/theme.h"

struct LauncherModel;

void page_main_frame(LauncherModel* model, const UiTheme* theme, int32_t logical_width,
                     int32_t logical_height);

struct HeaderButton {
  const char* label;
  int32_t view;  // the view the button switches to
  float width;
};
// The navigation buttons at the header's right, left to right: on the dashboard
// "Settings" and, as the host offers them, "Mods" (or "ROM Patch" for a game that offers
// patching without a mod table: view 4 then shows the patch card alone), "Assist Tools" and
// "Credits"; on every other view but the lobby room "< Back". Returns the count (at most 4).
int32_t header_nav_buttons(const LauncherModel* model, HeaderButton out[4]);
// The 170-pixel player-name button left of "< Back": in the lobby browser and the online
// mode chooser while online play is on. Its label is the online display name, or
// "Set player name" while there is none.
bool header_shows_name_button(const LauncherModel* model);
const char* header_name_button_label(const LauncherModel* model);
// Where "< Back" leads from a view: the online mode chooser from the lobby browser and the
// sign-in wait, else the dashboard.
int32_t header_back_target(int32_t view);
// The skip-launcher confirmation text, naming the profile's setting.
std::string skip_launcher_dialog_text(const LauncherModel* model);
// While online play is on: moves between the lobby browser and the lobby room as the
// host says whether a room is joined.
void frame_lobby_follow_up(LauncherModel* model);
