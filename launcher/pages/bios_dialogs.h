// The two dialogs that ask what to do with a retail BIOS that cannot be used yet ("Switch
// BIOS?" for a BIOS the current build lacks, "BIOS not ready to Play" when PLAY is pressed
// with a BIOS that failed its check), and the window backdrop behind everything. The
// rebuild and open-BIOS ways out are offered only where the host and console have them;
// on this game's profile the prompt shows the check's message and a way back to choose.
#pragma once

#include <string>

#include "imgui.h"
#include "launcher/window/theme.h"

struct LauncherModel;

void page_switch_bios_dialog(LauncherModel* model, const UiTheme* theme);
void page_bios_not_ready_dialog(LauncherModel* model, const UiTheme* theme);
// Gradient, accent glow and (with style_flags) scan lines, in the theme in use.
void page_draw_backdrop(ImVec2 position, ImVec2 size);

// "Use OpenBIOS" is offered unless the console has no open BIOS (the Game Boy Advance
// profile) or the host's check refuses an empty path.
bool bios_dialog_offers_open_bios(const LauncherModel* model);
// "Generate & rebuild…" is offered only by a host that prepares and rebuilds games.
bool bios_dialog_offers_rebuild(const LauncherModel* model);
bool bios_dialog_rebuild_enabled(const LauncherModel* model);
// The disabled rebuild button's tooltip ("" when enabled).
const char* bios_dialog_rebuild_tooltip(const LauncherModel* model);
// The "BIOS not ready to Play" explanation for this model.
const char* bios_not_ready_explanation(const LauncherModel* model);
// Scan lines of a backdrop this high: one every 3 pixels from the top while above the
// bottom edge.
int backdrop_scan_line_count(float height);
