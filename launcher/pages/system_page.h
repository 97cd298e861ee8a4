// The system page (settings section "system", for consoles whose game needs a retail
// BIOS): the chosen BIOS file with Browse and Clear, the BIOS check's message under it,
// and on the disc-console profile the switch to OpenBIOS and the FMV optimisation. Choices
// go through model_set_bios_path, which asks the host's check again.
#pragma once

#include <string>

#include "launcher/window/theme.h"

struct LauncherModel;

void page_system_bios(LauncherModel* model, const UiTheme* theme);

// The line under the BIOS row: the check's message, shown as a warning unless the BIOS
// passed without one. Empty text when there is nothing to say.
struct SystemPageMessage {
  std::string text;
  bool warning = false;
};
SystemPageMessage system_page_message(const LauncherModel* model);
// The value shown beside "BIOS": the chosen path, else what the console uses without one.
const char* system_page_bios_value(const LauncherModel* model);
// The picker title of "Browse".
const char* system_page_browse_title(const LauncherModel* model);
