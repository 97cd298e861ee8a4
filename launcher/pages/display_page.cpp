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

// Entry i stands for scale i + 1. The array has kWindowScaleMax places, and raising that limit
// without adding names would leave null pointers at the end.
constexpr const char* kScaleItems[kWindowScaleMax] = {"1x", "2x", "3x", "4x", "5x", "6x", "7x", "8x"};
// The stored fullscreen setting is the index into this list, as the run-ahead setting is into the
// next, so reordering the names would change what stored values mean.
constexpr const char* kFullscreenItems[3] = {"Off", "Borderless", "Exclusive"};
constexpr const char* kRunAheadItems[5] = {"Off", "1 frame", "2 frames", "3 frames", "4 frames"};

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

// A combo over fixed items whose chosen (or current) value is written back every frame.
int32_t combo_value(const UiTheme* theme, const char* label, const char* id,
                    const char* const* items, int count, int32_t current) {
  // A value outside the list shows a blank preview and is returned unchanged until the user picks
  // something: 7 among five items stays 7.
  const char* preview = (current >= 0 && current < count) ? items[current] : "";
  const int chosen = row_combo(theme, label, id, kButtonWidth, preview, items, count, current);
  return chosen >= 0 ? chosen : current;
}

void draw_scanlines(LauncherModel* m, const UiTheme* theme) {
  if (row_checkbox(theme, "Scanlines", "##scanlines", m->settings.scanlines != 0))
    model_toggle_scanlines(m);
  row_delayed_tooltip(kScanlinesTip);
  // Read after the checkbox and not before it, so a toggle that has changed the setting takes
  // effect on the slider in the same frame.
  if (!m->settings.scanlines) return;
  ui_row_label("Scanline strength", theme, 0.0f);
  ImGui::PushID("scanline_strength");
  // The slider edits this local copy, and the model is told only when it moved.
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
      // Unnamed renderers are passed over but keep their number, so i stays the index that
      // renderer_index and model_select_renderer use.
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
  // Applies only where the console offers antialiasing and it is switched off. The button then
  // reads "Nearest" and is disabled, while the stored filter stays as it was and shows again once
  // antialiasing is back on.
  const bool hard = m->offer.antialiasing_option && m->settings.antialiasing == 0;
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
    // A checkbox has no third state: everything but mode 2 shows as ticked, adaptive (3) included.
    if (row_checkbox(theme, "VSync", "##vsync", m->settings.vsync != 2)) model_toggle_vsync(m);
    row_delayed_tooltip(kVsyncCheckboxTip);
    return;
  }
  static constexpr const char* kNames[3] = {"Off", "On", "Adaptive"};
  // Pairs with kNames by position, because the list order differs from the stored numbers: Off is
  // 2, On is 1 and Adaptive is 3. Both arrays must be changed together.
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
  // Buffer and interval stay visible but cannot be clicked while rewind is off, so their labels
  // can still be read.
  ImGui::BeginDisabled(!m->settings.rewind_enabled);
  if (row_button(theme, "Rewind buffer", model_rewind_buffer_label(m).text, kButtonWidth))
    model_cycle_rewind_buffer(m);
  row_delayed_tooltip(kRewindBufferTip);
  if (row_button(theme, "Rewind interval", model_rewind_interval_label(m).text, kButtonWidth))
    model_cycle_rewind_interval(m);
  row_delayed_tooltip(kRewindIntervalTip);
  ImGui::EndDisabled();
}

// Two layouts share the checkbox. The full one shows just the folder's last element with the path
// in a tooltip; the other shows the path itself and a Browse button.
void draw_hd_textures(LauncherModel* m, const UiTheme* theme, bool full) {
  const UiTheme& t = *theme;
  // ImGui flips this copy; the model does its own toggle when the checkbox reports a click.
  bool ticked = m->settings.hd_textures != 0;
  if (ImGui::Checkbox(full ? "HD textures" : "HD texture pack", &ticked)) model_toggle_hd_textures(m);
  ImGui::SameLine(0.0f, 14.0f);
  const char* folder = m->settings.hd_pack_folder;
  char fitted[192];
  if (full) {
    // The folder's last non-empty element.
    std::string shown = folder;
    while (!shown.empty() && (shown.back() == '/' || shown.back() == '\\')) shown.pop_back();
    // Trailing separators are already gone here, so the cut finds a real name: "packs/hd/" became
    // "packs/hd" and gives "hd". A path of separators alone ends up empty and shows "(none
    // selected)".
    const size_t cut = shown.find_last_of("/\\");
    if (cut != std::string::npos) shown = shown.substr(cut + 1);
    ui_fit_text(shown.empty() ? "(none selected)" : shown.c_str(), ImGui::GetContentRegionAvail().x,
                fitted, sizeof fitted);
    ImGui::TextColored(theme_colour(t.text_dim), "%s", fitted);
    if (folder[0]) row_tooltip(folder);
    return;
  }
  // What is left after the Browse button (78) and a gap: 300 with a gap of 8 leaves 214. The text
  // keeps at least 50 even when the row is narrower.
  const float room = ImGui::GetContentRegionAvail().x - 78.0f - t.space_s;
  ui_fit_text(folder[0] ? folder : "(not set)", room > 50.0f ? room : 50.0f, fitted, sizeof fitted);
  ImGui::TextColored(theme_colour(t.text_dim), "%s", fitted);
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 78.0f);
  if (ImGui::Button("Browse", ImVec2(78, kRowButtonHeight)))
    picker_request_folder(m, "Select HD pack folder (contains hires.txt)", [m](const char* path) {
      if (path) model_set_hd_pack_folder(m, path);
    });
}

void draw_frame_interpolation(LauncherModel* m, const UiTheme* theme) {
  if (row_checkbox(theme, "Frame interpolation", "##fi", m->settings.frame_interpolation != 0))
    model_toggle_frame_interpolation(m);
  // The target row belongs to interpolation and is left out while that is off.
  if (!m->settings.frame_interpolation) return;
  ui_row_label("Presentation target", theme, 150.0f);
  if (ImGui::Button(model_present_target_label(m).text, ImVec2(kButtonWidth, kRowButtonHeight)))
    model_cycle_present_target(m);
}

// The rows with a drawing step of their own (DisplayRowKind::kOwn).
using OwnRow = void (*)(LauncherModel* m, const UiTheme* theme, bool full);
// Ties a row to its drawing function. A plain function pointer is enough, as the lambdas below
// capture nothing.
struct OwnRowStep {
  DisplayRow row;
  OwnRow draw;
};
// draw_vsync and draw_hd_textures are listed directly because they use the full flag; the lambdas
// drop it for the others. A row of kind kOwn without an entry here is silently not drawn.
constexpr OwnRowStep kOwnRows[] = {
    {DisplayRow::kWindowScale,
     [](LauncherModel* m, const UiTheme* t, bool) { page_window_scale_row(m, t); }},
    {DisplayRow::kRenderer, [](LauncherModel* m, const UiTheme* t, bool) { draw_renderer(m, t); }},
    {DisplayRow::kFullscreen,
     [](LauncherModel* m, const UiTheme* t, bool) { page_fullscreen_row(m, t); }},
    {DisplayRow::kAspect, [](LauncherModel* m, const UiTheme* t, bool) { page_aspect_row(m, t); }},
    {DisplayRow::kFmvFilter,
     [](LauncherModel* m, const UiTheme* t, bool) { draw_fmv_filter(m, t); }},
    {DisplayRow::kShader,
     [](LauncherModel* m, const UiTheme* t, bool) { page_shader_presets(m, t, 0.0f); }},
    {DisplayRow::kScanlines,
     [](LauncherModel* m, const UiTheme* t, bool) { draw_scanlines(m, t); }},
    {DisplayRow::kFrameInterpolation,
     [](LauncherModel* m, const UiTheme* t, bool) { draw_frame_interpolation(m, t); }},
    {DisplayRow::kVsync, draw_vsync},
    {DisplayRow::kRewind, [](LauncherModel* m, const UiTheme* t, bool) { draw_rewind(m, t); }},
    {DisplayRow::kRunAhead,
     [](LauncherModel* m, const UiTheme* t, bool) { page_run_ahead_row(m, t); }},
    {DisplayRow::kHdTextures, draw_hd_textures},
};

// A kOwn row is handed to its function in kOwnRows. Any other row is built from its
// display_row_entry: a button for kButton, otherwise a checkbox, then its change callback if
// clicked, then its tooltip.
void draw_row(LauncherModel* m, const UiTheme* theme, DisplayRow row, bool full) {
  const DisplayRowEntry& entry = display_row_entry(row);
  if (entry.kind == DisplayRowKind::kOwn) {
    for (const OwnRowStep& own : kOwnRows)
      if (own.row == row) own.draw(m, theme, full);
    return;
  }
  // Some entries have no scope. The same test guards the pop at the end, so the ID stack stays
  // balanced.
  if (entry.scope) ImGui::PushID(entry.scope);
  const char* label = display_row_label(m, row);
  const bool changed =
      entry.kind == DisplayRowKind::kButton
          ? row_button(theme, label, entry.value(m).c_str(), full ? entry.width : entry.short_width)
          : row_checkbox(theme, label, entry.id, entry.checked(m));
  if (changed) entry.change(m);
  // tip_waits chooses between the delayed tooltip and the immediate one; an entry without a tip
  // gets neither.
  if (entry.tip && entry.tip_waits) row_delayed_tooltip(entry.tip);
  else if (entry.tip) row_tooltip(entry.tip);
  if (entry.scope) ImGui::PopID();
}

}  // namespace

std::string window_scale_preview(int32_t stored) {
  const int32_t current = window_scale_current(stored);
  // A stored scale of 0 previews as "1x" and 3 as "3x". One above the maximum, such as 12, gives
  // an empty text instead of reading past the names.
  return current <= kWindowScaleMax ? kScaleItems[current - 1] : "";
}

// Zero and negative values count as 1. There is no upper limit here, so callers that index the
// names must check it themselves.
int32_t window_scale_current(int32_t stored) { return stored <= 0 ? 1 : stored; }

void page_window_scale_row(LauncherModel* model, const UiTheme* theme) {
  if (!model) return;
  const int32_t current = window_scale_current(model->settings.window_scale);
  const std::string preview = window_scale_preview(model->settings.window_scale);
  const int chosen = row_combo(theme, "Window scale", "##window_scale", kButtonWidth,
                               preview.c_str(), kScaleItems, kWindowScaleMax, current - 1);
  // List positions start at 0 and scales at 1: scale 3 is preselected as position 2, and picking
  // position 4 stores 5. With no pick the current scale is written back, so a stored 0 becomes 1
  // as soon as the row is drawn.
  model_set_window_scale(model, chosen >= 0 ? chosen + 1 : current);
}

void page_fullscreen_row(LauncherModel* model, const UiTheme* theme) {
  if (!model) return;
  // Called on every draw, with the unchanged value when nothing was picked.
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
  // The check is repeated here because this function can be called apart from the page's row list.
  // The theme is not checked and must not be null.
  if (!model || !display_has_aspect_row(model)) return;
  const UiTheme& t = *theme;
  const char* label = display_row_label(model, DisplayRow::kAspect);
  const char* tag = "EXPERIMENTAL";
  // The width to keep free for what follows the label: 180 for the button, plus the tag and its
  // gap of 8 when the aspect list is offered. A tag 100 wide makes it 288.
  const float reserved =
      180.0f + (model->offer.aspect_list_option ? ImGui::CalcTextSize(tag).x + 8.0f : 0.0f);
  ImGui::PushID("aspect_ratio");
  ui_row_label_aligned(label, theme, reserved);
  if (ImGui::Button(model_aspect_label(model), ImVec2(180, kRowButtonHeight))) model_cycle_aspect(model);
  if (model->offer.aspect_list_option) {
    ImGui::SameLine(0.0f, 8.0f);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_colour(t.warn), "%s", tag);
  }
  const char* tip = model->offer.aspect_texts[1];
  if (tip && tip[0]) row_delayed_tooltip(tip);
  ImGui::PopID();
}

// Runs once per frame. display_page_rows decides which rows appear and in what order, and draw_row
// draws them one by one, passing changes straight to the model. A new row thus needs a place in
// that list, a display_row_entry and, for kind kOwn, a line in kOwnRows.
void page_display(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme) return;
  ui_section_header("DISPLAY");
  // Picked once for the whole page: it selects the button widths, the three-way VSync list instead
  // of the checkbox, and the short folder display.
  const bool full = model_has_display_options(model);
  for (DisplayRow row : display_page_rows(model)) draw_row(model, theme, row, full);
}
