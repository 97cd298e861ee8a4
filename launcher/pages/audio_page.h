// The audio page (settings section "audio"): sample rate, volume, the output device, the
// console-specific sound options (high-quality SPU, MSU-1 music) and, under its own
// heading, the game's language. Rows beyond sample rate and volume appear only when the
// host supplies their data. All changes go through launcher/audio_sensor_settings.h.
#pragma once

#include "launcher/window/theme.h"

struct LauncherModel;

void page_audio(LauncherModel* model, const UiTheme* theme);
// The audio section has a row beyond sample rate and volume (its card then follows its
// content rather than filling a fixed box).
bool audio_has_optional_rows(const LauncherModel* model);
