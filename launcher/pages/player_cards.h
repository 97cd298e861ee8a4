// The players' cards of the dashboard ("controller" section) and the input-source list they
// share with the controller configuration page: who plays with what, and "Configure" to
// open that player's bindings.
#pragma once

#include <cstdint>

#include "launcher/window/theme.h"

struct LauncherModel;

// The entries of an input-source combo: "None", "Keyboard" (or "Keyboard + Mouse" and
// "Keyboard" for player 1 with a mouse), then the gamepads; choosing one stores it.
void page_controller(LauncherModel* model, int32_t player);
// One player's card, `width` wide: pad picture, input source, "Configure" and the state.
void page_player_assignment(LauncherModel* model, const UiTheme* theme, int32_t player,
                            float width);
// The dashboard's cards, one per controller (at most 8), on a grid of cards at least 300 wide.
void section_draw_controller(LauncherModel* model, const UiTheme* theme);

// The grid rule: columns for n cards in width w (a column's share at least 300), and each
// card's width with gaps g between them.
int32_t card_grid_columns(int32_t cards, float width, float gap);
float card_grid_width(int32_t columns, float width, float gap);

// The input-source list as data (what page_controller draws): label, whether it is selected
// and whether it can be chosen.
struct InputSourceEntry {
  char label[112];
  char guid[40];
  char name[64];
  int32_t source;     // 0 none, 1 keyboard, 2 gamepad
  int32_t device;     // gamepad instance id
  int32_t with_mouse; // -1: not a mouse choice
  bool selected;
  bool enabled;
};
// At most `capacity` entries; the count.
// Choosing an entry of the input-source list: the source set, then the console's follow-up
// (disc console: the pad's stored profile applied and the labels refreshed; N64: labels;
// SNES: the pad's stored controller map applied and the labels refreshed).
void model_choose_input_source(LauncherModel* model, int32_t player, const InputSourceEntry& e);
int32_t input_source_entries(const LauncherModel* model, int32_t player, InputSourceEntry* out,
                             int32_t capacity);
