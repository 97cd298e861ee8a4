// Display settings operations: every control of the display page calls one of these to
// clamp, cycle or toggle one field of the model's LauncherSettings, and every value shown
// beside a row comes from a label operation here. Rows that only some hosts offer are
// gated by the option flag the model copied from the descriptor; an operation whose flag is
// off changes nothing. Nothing here writes a file: the host reads the settings back when
// the launcher closes.
//
// Label operations that format a number return a static buffer of their own, overwritten
// by the next call of the same operation (UI thread only).
#pragma once

#include <cstdint>

#include "launcher/setting_label.h"

struct LauncherModel;

// The game shell's --scale accepts 1..8, so the launcher stores the same range.
inline constexpr int32_t kWindowScaleMax = 8;

// ---- Setters ---------------------------------------------------------------------------
void model_set_window_scale(LauncherModel* model, int32_t scale);  // clamped to 1..8
void model_set_fullscreen(LauncherModel* model, int32_t mode);     // 0 off, 1 borderless, 2 exclusive
void model_set_scanline_strength(LauncherModel* model, int32_t strength);  // 1..100
// 1 on, 2 off, 3 adaptive; other values are ignored.
void model_set_vsync_mode(LauncherModel* model, int32_t mode);
void model_select_renderer(LauncherModel* model, int32_t choice);
// The selected renderer's id into the settings (empty without an id list).
void model_sync_renderer_id(LauncherModel* model);
// A non-empty preset forces the OpenGL output and renderer.
void model_set_shader_preset(LauncherModel* model, const char* path);
void model_clear_shader_preset(LauncherModel* model);
void model_set_hd_pack_folder(LauncherModel* model, const char* folder);

// ---- Cyclers (each press moves to the next value) --------------------------------------
void model_cycle_window_size(LauncherModel* model);     // 960, 1280, 1600, 1920
void model_cycle_present_target(LauncherModel* model);  // 0, 90, 120, 144, 165, 240
void model_cycle_antialiasing(LauncherModel* model);    // 0, 2, 4, 8
void model_cycle_supersampling(LauncherModel* model);   // 1..4
void model_cycle_fmv_filter(LauncherModel* model);      // 1..4
void model_cycle_scaling_filter(LauncherModel* model);  // nearest, linear, sharp fractional
void model_cycle_aspect(LauncherModel* model);
void model_cycle_screen_layout(LauncherModel* model);
void model_cycle_screen_model(LauncherModel* model);

// ---- Toggles ---------------------------------------------------------------------------
void model_toggle_linear_filter(LauncherModel* model);
void model_toggle_texture_filter(LauncherModel* model);
void model_toggle_affine_filter(LauncherModel* model);
void model_toggle_integer_scaling(LauncherModel* model);
void model_toggle_hd_textures(LauncherModel* model);
void model_toggle_frame_blend(LauncherModel* model);
void model_toggle_frame_interpolation(LauncherModel* model);
void model_toggle_perspective_textures(LauncherModel* model);
void model_toggle_skip_fmv(LauncherModel* model);
void model_toggle_scanlines(LauncherModel* model);
void model_toggle_vsync(LauncherModel* model);
// The host's wide view and adaptive view (the game shell reads both back).
void model_toggle_widescreen(LauncherModel* model);
void model_toggle_adaptive_view(LauncherModel* model);

// ---- Labels and queries ----------------------------------------------------------------
SettingLabel model_window_size_label(const LauncherModel* model);  // "1280 × 720"
SettingLabel model_present_target_label(const LauncherModel* model);
const char* model_antialiasing_label(const LauncherModel* model);
SettingLabel model_supersampling_label(const LauncherModel* model);
const char* model_fmv_filter_label(const LauncherModel* model);
const char* model_scaling_filter_label(const LauncherModel* model);
const char* model_texture_filter_label(const LauncherModel* model);
const char* model_vsync_label(const LauncherModel* model);
const char* model_aspect_label(const LauncherModel* model);
const char* model_screen_layout_label(const LauncherModel* model);
const char* model_screen_model_label(const LauncherModel* model);
int32_t model_scanline_strength(const LauncherModel* model);
int32_t model_renderer_count(const LauncherModel* model);
const char* model_renderer_label(const LauncherModel* model);
const char* model_renderer_name(const LauncherModel* model, int32_t n);
const char* model_renderer_hint(const LauncherModel* model);
bool model_has_renderer_choice(const LauncherModel* model);
// The display page uses its full layout (rows beyond scale, full screen and filter).
bool model_has_display_options(const LauncherModel* model);
