// The main bar along the bottom of every view ("Skip launcher on boot" or "Restore
// Defaults" on the left, QUIT GAME or NETPLAY, and PLAY or RESUME on the right) and the
// dashboard (view 0), which arranges the profile's dashboard sections in one or two
// columns by the window's logical width. Every decision is a pure helper below.
#pragma once

#include <cstdint>
#include <string>

#include "launcher/window/theme.h"

struct LauncherModel;

inline constexpr float kMainBarHeight = 92.0f;
inline constexpr float kPlayWidth = 210.0f;
inline constexpr float kBarRowHeight = 46.0f;
// At this logical width and above the dashboard has two columns.
inline constexpr float kDashboardTwoColumnWidth = 820.0f;

void page_launcher_main(LauncherModel* model, const UiTheme* theme, float bar_height);
// Hands the sections its layout hints in model->pages (dash_game_fills, dash_save_stretch).
void page_dashboard(LauncherModel* model, const UiTheme* theme, float logical_width);

// "RESUME" in a running game, else "PLAY".
const char* play_button_label(const LauncherModel* model);
// Enabled when Play is possible, or when pressing it should open the BIOS prompt.
bool play_button_enabled(const LauncherModel* model);
// Why a disabled PLAY is disabled (its tooltip), first reason that applies.
std::string play_blocked_reason(const LauncherModel* model);
// The button left of PLAY: "QUIT GAME" in a running game, "NETPLAY" with online play on
// views 0 to 2, else null.
const char* main_bar_secondary_label(const LauncherModel* model);
// Backspace, or a gamepad's Start or right face button, puts keyboard focus on PLAY while
// nothing else takes keys.
bool main_bar_focus_play(bool wants_text, bool item_active, bool popup_open, bool key_pressed);

enum class DashboardLayout {
  kOneColumn,            // narrow window
  kColumnsWithSave,      // two columns, save section under the controllers
  kColumnsScrollingPads, // two columns, three or more controller cards in a scrolling list
  kColumnsWithoutSave,   // two columns, the game card filling its column
};
DashboardLayout dashboard_layout(float logical_width, bool has_save, int32_t controllers);
