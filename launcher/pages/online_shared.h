// The online pages' internal entry points, shared between their files.
#pragma once

#include "imgui.h"
#include "launcher/window/theme.h"

// These routines share state through one LauncherModel pointer, forward-declared so the header
// needs no model definition; all but the view size selector also take the theme, and the footer
// and room controls are placed by coordinates from their caller.
struct LauncherModel;

void netplay_view_size_selector(LauncherModel* model);
void netplay_page_mode(LauncherModel* model, const UiTheme& t);
void netplay_page_sign_in(LauncherModel* model, const UiTheme& t);
void netplay_page_lobbies(LauncherModel* model, const UiTheme& t);
void netplay_page_lobby_room(LauncherModel* model, const UiTheme& t);
void netplay_lobby_footer(LauncherModel* model, const UiTheme& t, ImVec2 top, float width,
                          float row_top);
void netplay_room_controls(LauncherModel* model, const UiTheme& t, float x, float y, float width,
                           float button_height);
