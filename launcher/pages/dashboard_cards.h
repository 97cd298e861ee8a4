// The dashboard's cards beside the players': the save cards (battery-save tools, or one
// card per memory-card slot), the transfer-pak cards of players who have one, the online
// nickname card, and the settings page's INPUT card (multitap, multitap analog, virtual
// stylus). The decisions (texts, counts, widths) are plain functions below; the draw
// functions only lay them out.
#pragma once

#include <cstdint>
#include <string>

#include "launcher/window/theme.h"

struct LauncherModel;

// The section rows' draw functions (kLauncherSections).
void section_draw_save(LauncherModel* model, const UiTheme* theme);
void section_draw_tpak(LauncherModel* model, const UiTheme* theme);
void section_draw_identity(LauncherModel* model, const UiTheme* theme);
void section_draw_input(LauncherModel* model, const UiTheme* theme);
// The transfer-pak slot card of one player (the "Transfer Pak" kind's card).
void section_draw_tpak_slot(LauncherModel* model, const UiTheme* theme, int32_t player);

// The INPUT card's checkboxes: "Multitap", "Multitap analog (hack)", "Virtual Stylus".
void page_input(LauncherModel* model, const UiTheme* theme);
// The letter-spaced header above a pak card: "PLAYER <n> - <NAME>" in the heading colour.
void page_player_row(int32_t player, const char* name);
// The accessory combo of a player: "None" or "Transfer Pak".
void page_pak_kind_combo(LauncherModel* model, int32_t player, float width);

// Accessory kinds, in order; kind 1 has the transfer-pak slot card.
inline constexpr int32_t kPakKindCount = 2;
extern const char* const kPakKindNames[kPakKindCount];

// page_player_row's text: "PLAYER %d - %s" (1-based), upper-cased (a..z only), 63 bytes at most.
std::string player_row_text(int32_t player, const char* name);
// The memory-card cards shown: the profile's save_slot_count when 1 or 2, else 2.
int32_t memcard_card_count(int32_t save_slot_count);
// Memory-card card width: 300, or the whole width when one card does not fit in 300.
float memcard_card_width(float available);
// The players whose transfer-pak card is drawn: those below the pak slot count whose pak
// is in, at most 4, in order. Returns the count.
int32_t tpak_card_players(const LauncherModel* model, int32_t out[4]);

// The transfer-pak slot card's texts for a player.
struct TpakCardText {
  std::string title;   // "Empty", the cartridge's title, or its file name
  std::string detail;  // "No cartridge", "ID <id>", or "No save data"
  std::string button;  // "Insert cartridge..." or "Change cartridge..."
  std::string save;    // the battery save's file name, or "Default (runtime chooses)"
  bool has_cartridge;
};
TpakCardText tpak_card_text(const LauncherModel* model, int32_t player);
// The INPUT card's rows shown, in order (labels as drawn); the count.
int32_t input_card_rows(const LauncherModel* model, const char* out[3]);
