// The display page (see display_page.h).
#include "launcher/pages/display_page.h"

#include <cstdio>

#include "launcher/audio_sensor_settings.h"
#include "launcher/display_settings.h"
#include "launcher/launcher_model.h"
#include "launcher/pages/setting_rows.h"
#include "launcher/pages/shader_presets.h"
#include "launcher/pickers.h"
#include "launcher/window/ui_kit.h"

namespace {

constexpr float kButtonWidth = 150.0f;

constexpr const char* kScaleItems[kWindowScaleMax] = {"1x", "2x", "3x", "4x", "5x", "6x", "7x", "8x"};
constexpr const char* kFullscreenItems[3] = {"Off", "Borderless", "Exclusive"};
constexpr const char* kRunAheadItems[5] = {"Off", "1 frame", "2 frames", "3 frames", "4 frames"};

constexpr const char* kSupersamplingTip =
    "Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): "
    "present quality via GPU FBO;\nCPU VRAM authority stays at 1x for snaps/digests.";
constexpr const char* kFrameBlendTip =
    "Average each frame with the previous one.\nSteadies alternate-frame flicker "
    "transparency\n(thrusters, explosions) as a CRT would; costs a\nlittle motion ghosting.";
constexpr const char* kPerspectiveTip =
    "Interpolates textures with perspective, which stops large floors and walls from warping as "
    "the camera moves.\n\nApplied only to polygons the runtime can prove came from the 3D "
    "pipeline, so 2D art and menus are left alone.";
constexpr const char* kScanlinesTip =
    "Darkens the gaps between display lines for a CRT look.\nApplied at the console's own "
    "scanline pitch; cleanest when the\nwindow is at least twice the console's line count tall.";
constexpr const char* kVsyncComboTip =
    "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 "
    "lowest display latency, may tear.\nAdaptive: vsync while the game keeps up, immediate when "
    "it drops below the refresh rate.\n\nThe runtime still paces frames to the console's own "
    "rate either way, so Off does not run the game fast.";
constexpr const char* kVsyncCheckboxTip =
    "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 "
    "lowest display latency, may tear.\n\nThe runtime still paces frames to the console's own "
    "rate either way, so Off does not run the game fast.";
constexpr const char* kRewindTip =
    "Rewind the last few seconds of play (F8, or Select+R3).\nOff by default: it keeps "
    "whole-machine snapshots in memory,\nwhich costs hundreds of MB and a capture every few "
    "frames.\nTurning it off frees that immediately.";
constexpr const char* kRewindBufferTip =
    "How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nEach one is a few MB of "
    "machine state.\nTakes effect on the next launch.";
constexpr const char* kRewindIntervalTip =
    "Frames between rewind snapshots (1 / 4 / 8 / 12 / 15).\nFMV still densifies toward 4 when "
    "this is sparser.\nTakes effect on the next launch.";
constexpr const char* kRunAheadTip =
    "Emulate ahead and show a frame from the future, so\nthe game's own input lag is hidden. Each "
    "frame of depth\ncosts one extra emulated frame -- start at 1.\n\nLocal only: the runtime "
    "turns it off during netplay,\nwhere a peer's input cannot be predicted.";
constexpr const char* kWidescreenTip = "Show the game's wider view, with more of its world at the sides.";
constexpr const char* kAdaptiveViewTip =
    "Let the view's width follow the window's shape, as far as the game allows.";

bool has_aspect_row(const LauncherModel* m) {
  return (m->aspect_names && m->aspect_count >= 1) || m->aspect_mask != 0;
}

void add_full_rows(const LauncherModel* m, std::vector<DisplayRow>& rows) {
  using R = DisplayRow;
  rows.push_back(m->window_size_option ? R::kWindowSize : R::kWindowScale);
  if (m->integer_scaling_option) rows.push_back(R::kIntegerScaling);
  if (model_has_renderer_choice(m)) rows.push_back(R::kRenderer);
  if (m->supersampling_option) rows.push_back(R::kSupersampling);
  rows.push_back(R::kFullscreen);
  if (m->layout_count > 0) rows.push_back(R::kScreenLayout);
  if (has_aspect_row(m)) rows.push_back(R::kAspect);
  if (m->widescreen_option) rows.push_back(R::kWidescreen);
  if (m->adaptive_view_option) rows.push_back(R::kAdaptiveView);
  rows.push_back(m->scaling_filter_option   ? R::kScalingFilter
                 : m->texture_filter_option ? R::kTextureFilter
                                            : R::kLinearFilter);
  if (m->frame_blend_option) rows.push_back(R::kFrameBlend);
  if (m->antialiasing_option) rows.push_back(R::kAntialiasing);
  if (m->fmv_filter_option) rows.push_back(R::kFmvFilter);
  if (m->affine_smoothing_option) rows.push_back(R::kAffineSmoothing);
  if (m->shader_option) rows.push_back(R::kShader);
  if (m->perspective_option) rows.push_back(R::kPerspective);
  if (m->screen_model_option) rows.push_back(R::kScreenModel);
  if (m->scanlines_option) rows.push_back(R::kScanlines);
  if (m->frame_interpolation_option && m->settings.renderer_index != 0)
    rows.push_back(R::kFrameInterpolation);
  if (m->vsync_option) rows.push_back(R::kVsync);
  if (m->skip_fmv_option) rows.push_back(R::kSkipFmv);
  if (m->rewind_option) rows.push_back(R::kRewind);
  if (m->run_ahead_option) rows.push_back(R::kRunAhead);
  if (m->hd_textures_option) rows.push_back(R::kHdTextures);
}

void add_short_rows(const LauncherModel* m, std::vector<DisplayRow>& rows) {
  using R = DisplayRow;
  rows.push_back(R::kWindowScale);
  rows.push_back(R::kFullscreen);
  if (m->layout_count > 0) rows.push_back(R::kScreenLayout);
  if (has_aspect_row(m)) rows.push_back(R::kAspect);
  if (m->widescreen_option) rows.push_back(R::kWidescreen);
  if (m->adaptive_view_option) rows.push_back(R::kAdaptiveView);
  if (m->integer_scaling_option) rows.push_back(R::kIntegerScaling);
  rows.push_back(m->scaling_filter_option ? R::kScalingFilter : R::kLinearFilter);
  if (m->affine_smoothing_option) rows.push_back(R::kAffineSmoothing);
  if (m->frame_blend_option) rows.push_back(R::kFrameBlend);
  if (m->run_ahead_option) rows.push_back(R::kRunAhead);
  if (m->vsync_option) rows.push_back(R::kVsync);
  if (m->shader_option) rows.push_back(R::kShader);
  if (m->hd_textures_option) rows.push_back(R::kHdTextures);
}

// A combo over fixed items whose chosen (or current) value is written back every frame.
int32_t combo_value(const UiTheme* theme, const char* label, const char* id,
                    const char* const* items, int count, int32_t current) {
  const char* preview = (current >= 0 && current < count) ? items[current] : "";
  const int chosen = row_combo(theme, label, id, kButtonWidth, preview, items, count, current);
  return chosen >= 0 ? chosen : current;
}

void draw_scanlines(LauncherModel* m, const UiTheme* theme) {
  if (row_checkbox(theme, "Scanlines", "##scanlines", m->settings.scanlines != 0))
    model_toggle_scanlines(m);
  row_delayed_tooltip(kScanlinesTip);
  if (!m->settings.scanlines) return;
  ui_row_label("Scanline strength", theme, 0.0f);
  ImGui::PushID("scanline_strength");
  int strength = model_scanline_strength(m);
  ImGui::SetNextItemWidth(kButtonWidth);
  if (ImGui::SliderInt("##scanline_strength", &strength, 1, 100, "%d%%"))
    model_set_scanline_strength(m, strength);
  ImGui::PopID();
}

void draw_renderer(LauncherModel* m, const UiTheme* theme) {
  ui_row_label_aligned("Renderer", theme, kButtonWidth);
  ImGui::SetNextItemWidth(kButtonWidth);
  if (ImGui::BeginCombo("##renderer", model_renderer_label(m))) {
    for (int32_t i = 0; i < model_renderer_count(m); ++i) {
      const char* name = model_renderer_name(m, i);
      if (!name[0]) continue;
      ImGui::PushID(i);
      if (ImGui::Selectable(name, i == m->settings.renderer_index)) model_select_renderer(m, i);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  row_delayed_tooltip(model_renderer_label(m));
  const char* hint = model_renderer_hint(m);
  if (hint && hint[0]) ImGui::TextColored(theme_colour(theme->text_dim), "%s", hint);
}

void draw_fmv_filter(LauncherModel* m, const UiTheme* theme) {
  const bool hard = m->antialiasing_option && m->settings.antialiasing == 0;
  ImGui::PushID("fmv_filter");
  ImGui::BeginDisabled(hard);
  if (row_button(theme, "FMV filtering", hard ? "Nearest" : model_fmv_filter_label(m), kButtonWidth))
    model_cycle_fmv_filter(m);
  ImGui::EndDisabled();
  if (hard) row_tooltip("Antialiasing is off, so video is presented with hard pixels.");
  ImGui::PopID();
}

void draw_vsync(LauncherModel* m, const UiTheme* theme, bool full) {
  if (!full) {
    if (row_checkbox(theme, "VSync", "##vsync", m->settings.vsync != 2)) model_toggle_vsync(m);
    row_delayed_tooltip(kVsyncCheckboxTip);
    return;
  }
  static constexpr const char* kNames[3] = {"Off", "On", "Adaptive"};
  static constexpr int32_t kModes[3] = {2, 1, 3};
  ui_row_label_aligned("VSync", theme, kButtonWidth);
  ImGui::SetNextItemWidth(kButtonWidth);
  if (ImGui::BeginCombo("##vsync_mode", model_vsync_label(m))) {
    for (int i = 0; i < 3; ++i)
      if (ImGui::Selectable(kNames[i], m->settings.vsync == kModes[i])) model_set_vsync_mode(m, kModes[i]);
    ImGui::EndCombo();
  }
  row_delayed_tooltip(kVsyncComboTip);
}

void draw_rewind(LauncherModel* m, const UiTheme* theme) {
  if (row_checkbox(theme, "Rewind", "##rewind_enabled", m->settings.rewind_enabled != 0))
    model_toggle_rewind(m);
  row_delayed_tooltip(kRewindTip);
  ImGui::BeginDisabled(!m->settings.rewind_enabled);
  if (row_button(theme, "Rewind buffer", model_rewind_buffer_label(m), kButtonWidth))
    model_cycle_rewind_buffer(m);
  row_delayed_tooltip(kRewindBufferTip);
  if (row_button(theme, "Rewind interval", model_rewind_interval_label(m), kButtonWidth))
    model_cycle_rewind_interval(m);
  row_delayed_tooltip(kRewindIntervalTip);
  ImGui::EndDisabled();
}

void draw_hd_textures(LauncherModel* m, const UiTheme* theme, bool full) {
  const UiTheme& t = *theme;
  bool ticked = m->settings.hd_textures != 0;
  if (ImGui::Checkbox(full ? "HD textures" : "HD texture pack", &ticked)) model_toggle_hd_textures(m);
  ImGui::SameLine(0.0f, 14.0f);
  const char* folder = m->settings.hd_pack_folder;
  char fitted[192];
  if (full) {
    // The folder's last non-empty element.
    std::string shown = folder;
    while (!shown.empty() && (shown.back() == '/' || shown.back() == '\\')) shown.pop_back();
    const size_t cut = shown.find_last_of("/\\");
    if (cut != std::string::npos) shown = shown.substr(cut + 1);
    ui_fit_text(shown.empty() ? "(none selected)" : shown.c_str(), ImGui::GetContentRegionAvail().x,
                fitted, sizeof fitted);
    ImGui::TextColored(theme_colour(t.text_dim), "%s", fitted);
    if (folder[0]) row_tooltip(folder);
    return;
  }
  const float room = ImGui::GetContentRegionAvail().x - 78.0f - t.space_s;
  ui_fit_text(folder[0] ? folder : "(not set)", room > 50.0f ? room : 50.0f, fitted, sizeof fitted);
  ImGui::TextColored(theme_colour(t.text_dim), "%s", fitted);
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 78.0f);
  if (ImGui::Button("Browse", ImVec2(78, kRowButtonHeight)))
    picker_request_folder(m, "Select HD pack folder (contains hires.txt)", [m](const char* path) {
      if (path) model_set_hd_pack_folder(m, path);
    });
}

void draw_row(LauncherModel* m, const UiTheme* theme, DisplayRow row, bool full) {
  using R = DisplayRow;
  const char* label = display_row_label(m, row);
  switch (row) {
    case R::kWindowSize:
      if (row_button(theme, label, model_window_size_label(m), kButtonWidth)) model_cycle_window_size(m);
      break;
    case R::kWindowScale: page_window_scale_row(m, theme); break;
    case R::kIntegerScaling:
      if (row_checkbox(theme, label, "##intscale", m->settings.integer_scaling != 0))
        model_toggle_integer_scaling(m);
      break;
    case R::kRenderer: draw_renderer(m, theme); break;
    case R::kSupersampling:
      ImGui::PushID("supersampling");
      if (row_button(theme, label, model_supersampling_label(m), kButtonWidth))
        model_cycle_supersampling(m);
      row_delayed_tooltip(kSupersamplingTip);
      ImGui::PopID();
      break;
    case R::kFullscreen: page_fullscreen_row(m, theme); break;
    case R::kScreenLayout:
      ImGui::PushID("screen_layout");
      if (row_button(theme, label, model_screen_layout_label(m), 180.0f)) model_cycle_screen_layout(m);
      ImGui::PopID();
      break;
    case R::kAspect: page_aspect_row(m, theme); break;
    case R::kWidescreen:
      if (row_checkbox(theme, label, "##widescreen", m->settings.widescreen != 0)) model_toggle_widescreen(m);
      row_delayed_tooltip(kWidescreenTip);
      break;
    case R::kAdaptiveView:
      if (row_checkbox(theme, label, "##adaptive_view", m->settings.adaptive_view != 0))
        model_toggle_adaptive_view(m);
      row_delayed_tooltip(kAdaptiveViewTip);
      break;
    case R::kScalingFilter:
      if (row_button(theme, label, model_scaling_filter_label(m), full ? kButtonWidth : 180.0f))
        model_cycle_scaling_filter(m);
      break;
    case R::kTextureFilter:
      if (row_button(theme, label, model_texture_filter_label(m), kButtonWidth)) model_toggle_texture_filter(m);
      break;
    case R::kLinearFilter:
      if (row_checkbox(theme, label, "##filter", m->settings.linear_filter != 0)) model_toggle_linear_filter(m);
      break;
    case R::kFrameBlend:
      if (row_checkbox(theme, label, "##frame_blend", m->settings.frame_blend != 0)) model_toggle_frame_blend(m);
      row_delayed_tooltip(kFrameBlendTip);
      break;
    case R::kAntialiasing:
      ImGui::PushID("antialiasing");
      if (row_button(theme, label, model_antialiasing_label(m), kButtonWidth)) model_cycle_antialiasing(m);
      ImGui::PopID();
      break;
    case R::kFmvFilter: draw_fmv_filter(m, theme); break;
    case R::kAffineSmoothing:
      if (row_checkbox(theme, label, "##affine_filter", m->settings.affine_filter != 0))
        model_toggle_affine_filter(m);
      break;
    case R::kShader: page_shader_presets(m, theme, 0.0f); break;
    case R::kPerspective:
      if (row_checkbox(theme, label, "##persptex", m->settings.perspective_textures != 0))
        model_toggle_perspective_textures(m);
      row_tooltip(kPerspectiveTip);
      break;
    case R::kScreenModel:
      if (row_button(theme, label, model_screen_model_label(m), 220.0f)) model_cycle_screen_model(m);
      break;
    case R::kScanlines: draw_scanlines(m, theme); break;
    case R::kFrameInterpolation:
      if (row_checkbox(theme, label, "##fi", m->settings.frame_interpolation != 0))
        model_toggle_frame_interpolation(m);
      if (m->settings.frame_interpolation) {
        ui_row_label("Presentation target", theme, 150.0f);
        if (ImGui::Button(model_present_target_label(m), ImVec2(kButtonWidth, kRowButtonHeight)))
          model_cycle_present_target(m);
      }
      break;
    case R::kVsync: draw_vsync(m, theme, full); break;
    case R::kSkipFmv:
      if (row_checkbox(theme, label, "##skipfmv", m->settings.skip_fmv != 0)) model_toggle_skip_fmv(m);
      break;
    case R::kRewind: draw_rewind(m, theme); break;
    case R::kRunAhead: page_run_ahead_row(m, theme); break;
    case R::kHdTextures: draw_hd_textures(m, theme, full); break;
  }
}

}  // namespace

std::vector<DisplayRow> display_page_rows(const LauncherModel* model) {
  std::vector<DisplayRow> rows;
  if (!model) return rows;
  if (model_has_display_options(model)) add_full_rows(model, rows);
  else add_short_rows(model, rows);
  return rows;
}

const char* display_row_label(const LauncherModel* model, DisplayRow row) {
  using R = DisplayRow;
  switch (row) {
    case R::kWindowSize: return "Window size";
    case R::kWindowScale: return "Window scale";
    case R::kIntegerScaling: return "Integer scaling";
    case R::kRenderer: return "Renderer";
    case R::kSupersampling: return "Supersampling";
    case R::kFullscreen: return "Fullscreen";
    case R::kScreenLayout: return "Screen layout";
    case R::kAspect:
      return (model && model->aspect_texts[0] && model->aspect_texts[0][0]) ? model->aspect_texts[0]
                                                                           : "Aspect ratio";
    case R::kWidescreen: return "Widescreen";
    case R::kAdaptiveView: return "Adaptive view";
    case R::kScalingFilter: return "Scaling filter";
    case R::kTextureFilter: return "Texture filtering";
    case R::kLinearFilter: return "Linear filtering";
    case R::kFrameBlend: return "Frame blending";
    case R::kAntialiasing: return "Antialiasing";
    case R::kFmvFilter: return "FMV filtering";
    case R::kAffineSmoothing: return "Affine background smoothing";
    case R::kShader: return "Shader";
    case R::kPerspective: return "Perspective textures";
    case R::kScreenModel: return "Screen model";
    case R::kScanlines: return "Scanlines";
    case R::kFrameInterpolation: return "Frame interpolation";
    case R::kVsync: return "VSync";
    case R::kSkipFmv: return "Skip FMVs";
    case R::kRewind: return "Rewind";
    case R::kRunAhead: return "Run-ahead";
    case R::kHdTextures: return model_has_display_options(model) ? "HD textures" : "HD texture pack";
  }
  return "";
}

bool display_has_optional_rows(const LauncherModel* model) {
  if (!model) return false;
  const LauncherModel& m = *model;
  return model_has_display_options(model) || (m.aspect_count >= 1 && m.aspect_names) ||
         m.aspect_mask != 0 || m.shader_option || m.scaling_filter_option ||
         m.affine_smoothing_option || m.frame_blend_option || m.vsync_option ||
         m.run_ahead_option || m.layout_count > 0 || m.integer_scaling_option ||
         m.hd_textures_option || m.widescreen_option || m.adaptive_view_option;
}

std::string window_scale_preview(int32_t stored) {
  const int32_t current = window_scale_current(stored);
  return current <= kWindowScaleMax ? kScaleItems[current - 1] : "";
}

int32_t window_scale_current(int32_t stored) { return stored <= 0 ? 1 : stored; }

void page_window_scale_row(LauncherModel* model, const UiTheme* theme) {
  if (!model) return;
  const int32_t current = window_scale_current(model->settings.window_scale);
  const std::string preview = window_scale_preview(model->settings.window_scale);
  const int chosen = row_combo(theme, "Window scale", "##window_scale", kButtonWidth,
                               preview.c_str(), kScaleItems, kWindowScaleMax, current - 1);
  model_set_window_scale(model, chosen >= 0 ? chosen + 1 : current);
}

void page_fullscreen_row(LauncherModel* model, const UiTheme* theme) {
  if (!model) return;
  model_set_fullscreen(model, combo_value(theme, "Fullscreen", "##fullscreen", kFullscreenItems, 3,
                                          model->settings.fullscreen));
}

void page_run_ahead_row(LauncherModel* model, const UiTheme* theme) {
  if (!model) return;
  model_set_run_ahead(model, combo_value(theme, "Run-ahead", "##run_ahead", kRunAheadItems, 5,
                                         model->settings.run_ahead));
  row_delayed_tooltip(kRunAheadTip);
}

void page_aspect_row(LauncherModel* model, const UiTheme* theme) {
  if (!model || !has_aspect_row(model)) return;
  const UiTheme& t = *theme;
  const char* label = display_row_label(model, DisplayRow::kAspect);
  const char* tag = "EXPERIMENTAL";
  const float reserved = 180.0f + (model->aspect_list_option ? ImGui::CalcTextSize(tag).x + 8.0f : 0.0f);
  ImGui::PushID("aspect_ratio");
  ui_row_label_aligned(label, theme, reserved);
  if (ImGui::Button(model_aspect_label(model), ImVec2(180, kRowButtonHeight))) model_cycle_aspect(model);
  if (model->aspect_list_option) {
    ImGui::SameLine(0.0f, 8.0f);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_colour(t.warn), "%s", tag);
  }
  const char* tip = model->aspect_texts[1];
  if (tip && tip[0]) row_delayed_tooltip(tip);
  ImGui::PopID();
}

void page_display(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme) return;
  ui_section_header("DISPLAY");
  const bool full = model_has_display_options(model);
  for (DisplayRow row : display_page_rows(model)) draw_row(model, theme, row, full);
}
