// The system and BIOS page (see system_page.h).
#include "launcher/pages/system_page.h"

#include <cstring>

#include "launcher/bios_selection.h"
#include "launcher/jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/pages/setting_rows.h"
#include "launcher/pickers.h"
#include "launcher/window/ui_kit.h"

namespace {

// Draws the BIOS settings afresh from the model on each call and passes clicks straight back to
// it. page_system_bios lays down the BIOS row, then either the PlayStation buttons or, when a path
// is set, a Clear button, and last the check's message and the host's note. Nothing is kept here
// between calls: the path, the message and the running-job flag all live in the model. The small
// public functions choose text and the warning flag without drawing.
constexpr float kButtonHeight = 34.0f;
constexpr float kBrowseWidth = 96.0f;

bool profile_is(const LauncherModel* m, ConsoleFamily family) {
  return m && console_family(m->profile) == family;
}

void draw_bios_row(LauncherModel* m, const UiTheme& t) {
  const bool set = m->settings.bios_path[0] != '\0';
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(theme_colour(t.text_dim), "BIOS");
  ImGui::SameLine(0.0f, t.space_m);
  // Measured after SameLine, so it counts from where the value starts, less the button and a gap:
  // 500 px available with a space_s of 8 leaves 396.
  const float room = ImGui::GetContentRegionAvail().x - kBrowseWidth - t.space_s;
  char fitted[192];
  ui_fit_text(system_page_bios_value(m), room > 50.0f ? room : 50.0f, fitted, sizeof fitted);
  ImGui::TextColored(theme_colour(set ? t.text : t.text_dim), "%s", fitted);
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - kBrowseWidth);
  if (ImGui::Button("Browse", ImVec2(kBrowseWidth, kButtonHeight)))
    picker_request_bios(m, system_page_browse_title(m), false);
}

void draw_psx_line(LauncherModel* m, const UiTheme& t, float value_x) {
  // Read once, before the button: a click may change the path, and the tooltip should still
  // describe the button as it was drawn.
  const bool set = m->settings.bios_path[0] != '\0';
  ImGui::SetCursorPosX(value_x);
  ImGui::BeginDisabled(!set);
  if (ImGui::Button("Use OpenBIOS", ImVec2(0, kButtonHeight))) model_set_bios_path(m, "");
  ImGui::EndDisabled();
  row_tooltip(set ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected.");
  if (!m->offer.job_fmv_optimize) return;
  ImGui::Dummy(ImVec2(0, 14));
  ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(t.text_dim));
  ImGui::TextWrapped(
      "Train this PC on the intro FMV, then rebuild with profile-guided optimization. Safe for "
      "rollback netplay \xE2\x80\x94 each peer may optimize independently.");
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(0, 8));
  const bool no_media = !m->has_media || !m->media_path[0] ||
                        std::strcmp(m->media_size_text, "--") == 0;
  const bool blocked = no_media || m->job_running;
  ImGui::BeginDisabled(blocked);
  if (ImGui::Button("Optimize FMV Playback", ImVec2(0, kButtonHeight)))
    model_open_fmv_optimize_dialog(m);
  ImGui::EndDisabled();
  // A running job is named before a missing disc, so with both the tooltip speaks of the job.
  row_tooltip(!blocked ? "Instrument \xE2\x86\x92 play intro (~3 min) \xE2\x86\x92 rebuild with PGO. Uses "
                         "existing generated C (no setup wizard)."
              : m->job_running ? "A build job is already running."
                               : "Select a disc image first.");
}

void draw_clear(LauncherModel* m, float value_x) {
  const bool gba = profile_is(m, ConsoleFamily::kGba);
  ImGui::SetCursorPosX(value_x);
  if (ImGui::Button("Clear", ImVec2(0, kButtonHeight))) {
    // This console has no BIOS of its own to go back to: the choice is removed outright
    // (asking the check about an empty path would keep the old one).
    if (gba) model_apply_bios_path(m, "");
    else model_set_bios_path(m, "");
  }
  row_tooltip(gba ? "Remove this selection. A retail GBA BIOS is required before the game can launch."
                  : "Stop using this BIOS and go back to the one included with this build.");
}

}  // namespace

SystemPageMessage system_page_message(const LauncherModel* model) {
  SystemPageMessage line;
  if (!model || !model->bios_message[0]) return line;
  line.text = model->bios_message;
  line.warning = !model->bios_ok || model->bios_warning;
  return line;
}

// The result points into the model or at a literal, so use it before the path changes.
const char* system_page_bios_value(const LauncherModel* model) {
  if (model && model->settings.bios_path[0]) return model->settings.bios_path;
  return profile_is(model, ConsoleFamily::kGba) ? "Retail GBA BIOS required" : "OpenBIOS";
}

const char* system_page_browse_title(const LauncherModel* model) {
  return profile_is(model, ConsoleFamily::kGba) ? "Select Game Boy Advance BIOS (gba_bios.bin)" : "Select BIOS file";
}

void page_system_bios(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme) return;
  const UiTheme& t = *theme;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14, 8));
  ui_section_header("SYSTEM");
  const float row_x = ImGui::GetCursorPosX();
  draw_bios_row(model, t);
  // The x where the row's value began, so that what follows lines up under it: a row_x of 20, a
  // space_m of 12 and a label 32 px wide give 64.
  const float value_x = row_x + t.space_m + ImGui::CalcTextSize("BIOS").x;
  // Browse may already have been answered during this call through a desktop dialog, so bios_path
  // is read here and not before the row.
  if (profile_is(model, ConsoleFamily::kPsx)) draw_psx_line(model, t, value_x);
  else if (model->settings.bios_path[0]) draw_clear(model, value_x);
  const SystemPageMessage line = system_page_message(model);
  if (!line.text.empty()) {
    ImGui::SetCursorPosX(value_x);
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(line.warning ? t.warn : t.ok));
    ImGui::TextWrapped("%s", line.text.c_str());
    ImGui::PopStyleColor();
  }
  // What the host said about a BIOS it was handed and could not use.
  if (model->host_bios_note[0]) {
    ImGui::SetCursorPosX(value_x);
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(t.warn));
    ImGui::TextWrapped("%s", model->host_bios_note);
    ImGui::PopStyleColor();
  }
  // Pairs with the push at the top; a return added between the two would have to pop first.
  ImGui::PopStyleVar();
}
