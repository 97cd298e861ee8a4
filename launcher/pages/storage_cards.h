// The cards that manage what travels with the game: a memory-card slot (picture, switch,
// name, used blocks, Browse and New), the ROM patch card (enable, choose, clear, status)
// and the password and battery-save rows (view and edit a game password kept with the
// save; the save's name, Import, and Clear behind a confirmation). The work behind the
// buttons is done by the model's operations; the cards lay out state and call them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "launcher/window/theme.h"

struct LauncherModel;

void page_memory_cards(LauncherModel* model, const UiTheme* theme, int32_t slot);
void page_rom_patch(LauncherModel* model, const UiTheme* theme);
void page_password_and_save(LauncherModel* model, const UiTheme* theme);

// The battery-save confirmation's title (a modal the save row opens).
inline constexpr const char* kClearSaveDialog = "Clear battery save?";

// The longest prefix of text that, followed by "…", fits max_width (as `width` measures
// it); "…" alone when none does; the text itself when it fits.
std::string fit_text_end(const std::string& text, float max_width,
                         const std::function<float(const char*)>& width);
// The save file's size, or -1 when the path is empty or the file cannot be opened.
int64_t save_file_size(const char* path);
// The number of used blocks (bits 0..14) of a memory-card mask.
int32_t memcard_used_blocks(uint16_t mask);
// The card's name: the file-name part of the path, else "Memory Card <slot + 1>".
std::string memcard_display_name(const char* path, int32_t slot);
