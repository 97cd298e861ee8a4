// Binding capture and input sources: the pages start and end a capture of a key or gamepad
// input for a binding row, an assist action, a hotkey or a pad-map element through these
// operations; the capture handler stores what it reads through model_set_captured_key and
// model_set_captured_pad. Also each player's input source, controller type, dead zone and
// mouse settings, and the controller counts that decide how many player cards are drawn.
// At most one kind of capture runs at a time (LauncherModel::capture_mode): beginning one
// ends any other. Players are clamped to 0..7 everywhere.
#pragma once

#include <cstdint>

struct LauncherModel;

inline constexpr int32_t kHotkeyActionCount = 18;
inline constexpr int32_t kPadMapElementCount = 12;
inline constexpr int32_t kAutoMapSteps = 24;
// The order in which "Map All Bindings" asks for the 24 binding rows.
extern const int32_t kAutoMapOrder[kAutoMapSteps];

// A binding-row or assist capture is running (the kinds a captured code is stored for).
bool model_capturing_row(const LauncherModel* model);
void model_begin_key_capture(LauncherModel* model, int32_t row);
void model_begin_key_capture_slot(LauncherModel* model, int32_t row, int32_t slot);
// As a key capture; afterwards any running capture (even one this call did not start,
// for a row out of range) waits for a gamepad input.
void model_begin_pad_capture(LauncherModel* model, int32_t row);
void model_begin_assist_capture(LauncherModel* model, int32_t row, bool from_pad);
void model_begin_hotkey_capture(LauncherModel* model, int32_t action);
void model_end_hotkey_capture(LauncherModel* model);
void model_begin_pad_map_capture(LauncherModel* model, int32_t element);
void model_end_pad_map_capture(LauncherModel* model);
void model_end_capture(LauncherModel* model);
// "Map All Bindings" (PlayStation profile only): starts at row 0; each stored input moves
// on through kAutoMapOrder, and the 24th ends the walk.
void model_auto_map_start(LauncherModel* model);
void model_auto_map_advance(LauncherModel* model);
// Store the captured code; neither ends the capture.
void model_set_captured_key(LauncherModel* model, int32_t code);
void model_set_captured_pad(LauncherModel* model, int32_t code);
// The settings-held bindings (assist tables on): the player's (clamped to 0..7) key_binds and
// pad_binds rows copied from the defaults block; nothing without the option or the block.
void model_reset_player_binds(LauncherModel* model, int32_t player);
int32_t model_binding_row_count(const LauncherModel* model, int32_t player);
// "?" outside 0..17.
const char* model_hotkey_action_label(int32_t action);

// source: 0 none, 1 keyboard, 2 gamepad (instance, name and GUID kept only for 2).
void model_set_input_source(LauncherModel* model, int32_t player, int32_t source,
                            int32_t instance, const char* name, const char* guid);
void model_use_keyboard_input(LauncherModel* model, int32_t with_mouse);
void model_derive_controller_type(LauncherModel* model, int32_t player);
void model_set_controller_type(LauncherModel* model, int32_t player, int32_t type);
bool model_player_uses_pad(const LauncherModel* model);
const char* model_input_source_label(const LauncherModel* model, int32_t player);
void model_set_deadzone(LauncherModel* model, int32_t player, int32_t percent);
void model_set_mouse_sensitivity(LauncherModel* model, float value);
void model_toggle_mouse_invert_x(LauncherModel* model);
void model_toggle_mouse_invert_y(LauncherModel* model);
void model_set_mouse_button_bind(LauncherModel* model, int32_t button, int32_t row);
void model_open_controller_config(LauncherModel* model, int32_t player);
// Whether controller chords can be bound in the assist tables (reads the model's gamepad list).
bool model_assist_pad_available(const LauncherModel* model);

bool model_multitap_applies(const LauncherModel* model);
bool model_multitap_enabled(const LauncherModel* model);
bool model_multitap_analog_applies(const LauncherModel* model);
bool model_multitap_analog_enabled(const LauncherModel* model);
void model_toggle_multitap(LauncherModel* model);
void model_toggle_multitap_analog(LauncherModel* model);
int32_t model_controller_count(const LauncherModel* model);
