// The game card, the dashboard's "game" section: box art, whether the chosen file is the
// one the host expects ("ROM verified", "ROM not recognized", "No ROM loaded"), the file's
// details, the button that picks the file, the launcher's own browser when the desktop has
// no file picker, the MSU-1 offer, and the save tools below a separator. All choices go
// through model and picker operations; every decision is a pure helper below.
#pragma once

#include <string>

#include "launcher/window/theme.h"

struct LauncherModel;

// fill: the card is as tall as its column; otherwise it grows with its content.
void page_game(LauncherModel* model, const UiTheme* theme, bool fill);

// The media label ("ROM" when the host names none).
const char* game_card_media_label(const LauncherModel* model);
// Height kept below the box art for the rest of the card; builtin_row: the built-in
// browse note and button show (a desktop without a file picker).
float game_card_boxart_reserve(const LauncherModel* model, bool builtin_row);
// The box art's height: min(368, max(248, available - reserve)). A card that fills its
// column cannot grow past it, so there the art gives way down to 120 before the rows under
// it (the Save row at 1280 x 800) are pushed out of sight.
inline constexpr float kBoxArtFillFloor = 120.0f;
float game_card_boxart_height(float available_height, float reserve, bool fills_column = false);
// "No ROM loaded", "ROM verified" or "ROM not recognized" (at most 63 characters).
std::string game_card_status_text(const LauncherModel* model);
// "Browse For ROM" (with the disc number of a set, and " / SBI" with the host's resolver).
std::string game_card_browse_label(const LauncherModel* model);
// The desktop picker's title for that button.
std::string game_card_picker_title(const LauncherModel* model);
// The note above the built-in browse button, or null when the button is not offered: the
// desktop picker failed earlier, or there is none.
const char* game_card_builtin_note(bool native_failed, bool native_available);
