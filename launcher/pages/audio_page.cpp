// The audio page (see audio_page.h).
#include "launcher/pages/audio_page.h"

#include <cfloat>
#include <cstdio>
#include <cstring>

#include "launcher/audio_sensor_settings.h"
#include "launcher/launcher_model.h"
#include "launcher/pages/setting_rows.h"
#include "launcher/pickers.h"
#include "launcher/window/ui_kit.h"

namespace {

// Lays out the audio page from top to bottom, adding optional rows only where the host offers
// them, with a language section at the end. Each row reads its current value from the model and
// passes a change back through a model call, so no edit state is kept here and the next frame
// shows what the model accepted. The music folder is the exception in timing: it is set from the
// folder picker's callback.
constexpr float kSlot = 74.0f;

void draw_volume(LauncherModel* m, const UiTheme* theme) {
  ImGui::PushID("vol");
  ui_row_label("Volume", theme, 0.0f);
  const float x = ImGui::GetCursorPosX();
  if (ImGui::Button("-", ImVec2(32, kRowButtonHeight))) model_adjust_volume(m, -5);
  ImGui::SameLine(0.0f, 6.0f);
  const float slot_x = ImGui::GetCursorPosX();
  char text[32];
  std::snprintf(text, sizeof text, "%d%s", m->settings.volume, "%");
  const float width = ImGui::CalcTextSize(text).x;
  // Centres the text in the 74 wide slot: a width of 30 leaves 44, so it starts 22 in. Text wider
  // than the slot starts at its left edge.
  ImGui::SetCursorPosX(slot_x + (kSlot > width ? (kSlot - width) / 2.0f : 0.0f));
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text);
  // The position is counted from the row's start, 118 after x, and not from the text, so the plus
  // button stays put as the number gains or loses digits.
  ImGui::SameLine(x + 32.0f + 6.0f + kSlot + 6.0f);
  if (ImGui::Button("+", ImVec2(32, kRowButtonHeight))) model_adjust_volume(m, 5);
  ImGui::PopID();
}

void draw_device(LauncherModel* m, const UiTheme* theme) {
  ui_row_label("Output device", theme, 0.0f);
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (!ImGui::BeginCombo("##audiodev", model_audio_device_label(m))) return;
  // An empty stored name means the system default, which is chosen by passing null.
  if (ImGui::Selectable("(system default)", m->settings.audio_device[0] == '\0'))
    model_set_audio_device(m, nullptr);
  for (int32_t i = 0; i < m->offer.audio_device_count; ++i) {
    const char* name = m->offer.audio_device_names[i];
    if (!name || !name[0]) continue;
    // The index as id keeps two devices with the same name apart.
    ImGui::PushID(i);
    if (ImGui::Selectable(name, std::strcmp(name, m->settings.audio_device) == 0))
      model_set_audio_device(m, name);
    ImGui::PopID();
  }
  ImGui::EndCombo();
}

void draw_msu1(LauncherModel* m, const UiTheme& t) {
  bool enabled = m->settings.msu1_enabled != 0;
  // The local flag only feeds the checkbox; the model flips its own setting.
  if (ImGui::Checkbox("Enable MSU-1 music", &enabled)) model_toggle_msu1(m);
  if (m->offer.msu1_note && m->offer.msu1_note[0]) {
    ImGui::SameLine(0.0f, 6.0f);
    ImGui::TextColored(theme_colour(t.accent), "(?)");
    if (ImGui::IsItemHovered()) {
      ImGui::BeginTooltip();
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 360.0f);
      ImGui::TextUnformatted(m->offer.msu1_note);
      ImGui::PopTextWrapPos();
      ImGui::EndTooltip();
    }
  }
  ImGui::SameLine(0.0f, 14.0f);
  // Reserves the 78 wide Browse button and a gap, then shortens the folder to what remains, with
  // 50 as the least width.
  const float room = ImGui::GetContentRegionAvail().x - 78.0f - t.space_s;
  char fitted[192];
  ui_fit_text(m->settings.msu1_folder[0] ? m->settings.msu1_folder : "(not set)",
              room > 50.0f ? room : 50.0f, fitted, sizeof fitted);
  ImGui::TextColored(theme_colour(t.text_dim), "%s", fitted);
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 78.0f);
  // The callback keeps the model pointer, so the model must outlive the request. A null path
  // leaves the folder unchanged.
  if (ImGui::Button("Browse##msu1", ImVec2(78, kRowButtonHeight)))
    picker_request_folder(m, "Select MSU-1 music folder", [m](const char* path) {
      if (path) model_set_msu1_folder(m, path);
    });
}

}  // namespace

bool audio_has_optional_rows(const LauncherModel* model) {
  return model && (model->offer.spu_option || model->offer.language_count > 0 ||
                   model->offer.audio_device_count > 0);
}

void page_audio(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme) return;
  const UiTheme& t = *theme;
  ui_section_header("AUDIO");
  // The hide test runs first, so a profile that hides the sample rate never draws its button.
  if (!(model->profile && model->profile->hide_sample_rate) &&
      row_button(theme, "Sample rate", model_sample_rate_label(model).text, 150.0f))
    model_cycle_sample_rate(model);
  draw_volume(model, theme);
  if (model->offer.audio_device_count > 0 && model->offer.audio_device_names)
    draw_device(model, theme);
  if (model->offer.spu_option &&
      row_checkbox(theme, "High-quality SPU", "##spuhq", model->settings.spu_high_quality != 0))
    model_toggle_spu_hq(model);
  if (model->offer.msu1_option) draw_msu1(model, t);
  if (model->offer.language_count > 0) {
    ImGui::Dummy(ImVec2(0, 6));
    ui_section_header("LOCALIZATION");
    ui_row_label("Language", theme, 150.0f);
    if (ImGui::Button(model_language_label(model), ImVec2(150, kRowButtonHeight)))
      model_cycle_language(model);
  }
}
