// The controller page's light-gun card ("ZAPPER (LIGHT GUN)"): whether the mouse acts as the
// Zapper and whether a crosshair is drawn, stored in the NES binding file's [zapper] section.
#pragma once

struct LauncherModel;
struct UiTheme;

void page_zapper_card(LauncherModel* model, const UiTheme* theme);
