// The controller configuration page (view 2): the cards that edit one player's input. On the
// Game Boy Advance profile it is the input-source card and the binding table of the ten
// buttons; the other cards follow the host's flags.
#pragma once

#include <cstdint>

#include "launcher/window/theme.h"

struct LauncherModel;

void page_controller_config(LauncherModel* model, const UiTheme* theme);
void section_draw_controller_config(LauncherModel* model, const UiTheme* theme);

// The child ids of the cards the page draws for the current player, in order; the count.
int32_t controller_page_cards(const LauncherModel* model, const char** out, int32_t capacity);
// The motion card's meter: -rate x 128 x sensitivity, limited to -1536..1536.
float gyro_meter_output(float rate, float sensitivity);
// Whether the 3D camera card applies: the host's mod table reports an enabled feature with
// camera controls.
bool controller_page_has_camera(const LauncherModel* model);
// The camera card's rows: action names and the gamepad defaults.
inline constexpr int32_t kCameraRowCount = 12;
extern const char* const kCameraActions[kCameraRowCount];
extern const char* const kCameraPadDefaults[kCameraRowCount];
