// Audio, system and sensor settings operations: sample rate, volume and output device,
// the console-specific sound options (high-quality SPU, MSU-1 music), rewind, run-ahead,
// the game's language, the light sensor (live sunlight or a fixed level, the location and
// the irradiance of full sun), the motion sensor and the touch-screen stylus. Each control
// of the audio, system and sensor pages calls one of these; an operation whose feature the
// host does not offer changes nothing. The launcher applies none of these values itself.
//
// Label operations that format a number return a static buffer of their own (UI thread).
#pragma once

#include <cstdint>

#include "launcher/setting_label.h"

struct LauncherModel;

void model_cycle_sample_rate(LauncherModel* model);  // 32040, 32000, 44100, 48000
SettingLabel model_sample_rate_label(const LauncherModel* model);  // "%d Hz"
void model_adjust_volume(LauncherModel* model, int32_t step);      // clamped to 0..100
void model_set_audio_device(LauncherModel* model, const char* name);  // null: system default
const char* model_audio_device_label(const LauncherModel* model);
void model_toggle_spu_hq(LauncherModel* model);
void model_toggle_msu1(LauncherModel* model);
void model_set_msu1_folder(LauncherModel* model, const char* folder);

void model_toggle_rewind(LauncherModel* model);
void model_cycle_rewind_buffer(LauncherModel* model);    // 50, 100, 150, 200
void model_cycle_rewind_interval(LauncherModel* model);  // 1, 4, 8, 12, 15, 30
SettingLabel model_rewind_buffer_label(const LauncherModel* model);
SettingLabel model_rewind_interval_label(const LauncherModel* model);
void model_set_run_ahead(LauncherModel* model, int32_t frames);  // 0..4

void model_cycle_language(LauncherModel* model);
const char* model_language_label(const LauncherModel* model);

void model_set_solar_source(LauncherModel* model, int32_t fixed);  // 0 live, 1 fixed level
void model_set_solar_level(LauncherModel* model, int32_t level);   // 0..8
void model_set_solar_full_sun(LauncherModel* model, int32_t irradiance);  // 300..1200 W/m²
// Blanks and tabs trimmed at both ends; at most 15 (postal code) or 7 (country) characters
// kept; null clears.
void model_set_solar_zip(LauncherModel* model, const char* text);
void model_set_solar_country(LauncherModel* model, const char* text);

void model_set_gyro_sensitivity(LauncherModel* model, float sensitivity);  // 0.25..4.0
void model_toggle_virtual_stylus(LauncherModel* model);
bool model_virtual_stylus_enabled(const LauncherModel* model);
bool model_has_stylus(const LauncherModel* model);
