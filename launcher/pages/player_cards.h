// The players' cards of the dashboard ("controller" section) and the input-source list they
// share with the controller configuration page: who plays with what, and "Configure" to
// open that player's bindings.
#pragma once

#include <cstdint>
#include <string>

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


constexpr int32_t kNoInputSource = -1;

// The input-source list as data (what page_controller draws): label, whether it is selected
// and whether it can be chosen.
struct InputSourceEntry {
  char label[112];
  char guid[40];
  char name[64];
  int32_t source;     // an InputSource, or kNoInputSource for "(no gamepad connected)"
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

// The card's title: "PLAYER <n>", or for player 1 while online play is on
// "PLAYER <seat + 1> / NETPLAY" (the seat from the match's launch record, else the room
// member holding the local name, else seat 0).
std::string player_card_title(const LauncherModel* model, int32_t player);
int32_t player_netplay_seat(const LauncherModel* model);
// Which pad picture the card shows: 0 the profile's pad_image, 1 its analog picture, 2 its
// digital picture (a keyboard player of a profile without controller kinds, or kind 2).
int32_t player_pad_picture(const LauncherModel* model, int32_t player);
// A picture of width x height fitted into 120 x 78, keeping its aspect ratio.
void player_pad_picture_size(int32_t width, int32_t height, float* out_w, float* out_h);
// The controller-kind buttons of a player's card: the profile's kinds (at most 8) or
// "Analog" (1) and "D-Pad" (2). Returns the count.
struct ControllerTypeButton {
  int32_t id;
  const char* name;
  bool chosen;    // drawn in the accent colour
  bool disabled;  // a keyboard player of a profile without kinds: "Analog" alone, disabled
};
int32_t controller_type_buttons(const LauncherModel* model, int32_t player,
                                ControllerTypeButton out[8]);
void page_controller_type_row(LauncherModel* model, const UiTheme* theme, int32_t player,
                              float width);
