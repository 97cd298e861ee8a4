// The built-in file browser drawn with Dear ImGui: it answers the pending picker request
// (launcher/pickers.h) inside the launcher window, with the rules of launcher/file_browser.h.
// The main frame draws it in its own modal; the first-run setup dialog draws an embedded
// request inside its body.
#pragma once

#include "launcher/window/theme.h"

struct LauncherModel;

// The modal's name; the main frame opens it while a request is pending.
inline constexpr const char* kBuiltinPickerModal = "##builtin_picker_modal";
inline constexpr float kBuiltinPickerWidth = 720.0f;

// Draws the browser for the pending request. With in_popup the browser sits in its own
// modal and closes it when the request ends; otherwise the caller owns the dialog.
void picker_builtin_browser(LauncherModel* model, const UiTheme* theme, bool in_popup);
// The main frame's modal: open while a request waits that is not embedded, centred on the
// viewport every frame, 720 wide, its height following its content.
void picker_builtin_modal(LauncherModel* model, const UiTheme* theme);
