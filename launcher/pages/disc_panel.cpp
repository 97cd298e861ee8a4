// The disc verdict panel (see disc_panel.h).
#include "launcher/pages/disc_panel.h"

#include <algorithm>
#include <cstdio>

#include "imgui.h"
#include "launcher/launcher_model.h"
#include "launcher/media_selection.h"
#include "launcher/pages/setting_rows.h"
#include "launcher/window/imgui_compat.h"
#include "launcher/window/textures.h"
#include "launcher/window/theme.h"
#include "launcher/window/ui_kit.h"

namespace {

// A failed verification is the same red in every theme.
const ImVec4 kFailedRed(0.945f, 0.322f, 0.322f, 1.0f);

// Fills the checklist's value column where no disc is selected or the value is empty.
constexpr const char* kDash = "\xE2\x80\x94";

ImVec4 tone_colour(DiscVerdictTone tone, const UiTheme& t) {
  switch (tone) {
    case DiscVerdictTone::kOk:
      return theme_colour(t.ok);
    case DiscVerdictTone::kWarn:
      return theme_colour(t.warn);
    case DiscVerdictTone::kBad:
      return kFailedRed;
    // kMuted lands here, as would a tone added to the enum without a case of its own.
    default:
      return theme_colour(t.text_dim);
  }
}

void verdict_line(const LauncherModel* model, const UiTheme& t, float width) {
  const DiscVerdictLine line = disc_verdict_line(model);
  // The icon number is used as an array index without a check, so a new value in disc_verdict_line
  // needs a matching texture entry.
  const LauncherTexture& icon = model->window.textures.verdict[line.icon];
  const float icon_h = ImGui::GetFontSize() * 1.35f;
  // Keeps the picture's proportions: 64 by 32 at a height of 27 becomes 54 wide. A texture without
  // a height is given a square, which avoids dividing by zero.
  const float icon_w = icon.height > 0 ? float(icon.width) / float(icon.height) * icon_h : icon_h;
  const float text_w = ImGui::CalcTextSize(line.text).x;
  // Centres icon, gap and text as one group: width 300 with icon 20 and text 154 leaves 120, so it
  // starts 60 in. A group wider than the panel starts at the left instead of moving out of it.
  const float start = ImGui::GetCursorPosX() + std::max(0.0f, (width - icon_w - 6.0f - text_w) / 2.0f);
  ImGui::SetCursorPosX(start);
  // The draw list works in screen coordinates and does not move the layout cursor, so the position
  // is taken here and the Dummy after the image reserves its space.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  if (icon.id && icon.height > 0) {
    ImGui::GetWindowDrawList()->AddImage(compat::texture_id(icon.id), at,
                                         ImVec2(at.x + icon_w, at.y + icon_h));
    ImGui::Dummy(ImVec2(icon_w, icon_h));
  } else if (model->has_media) {
    // Only verdict 1 passes true; a disc verified with warnings passes false, the same as a failed
    // one.
    ui_verdict_icon(model->disc_identity.verdict == 1, &t);
    ImGui::Dummy(ImVec2(icon_w, icon_h));
  } else {
    ImGui::Dummy(ImVec2(icon_w, icon_h));
  }
  ImGui::SameLine(0.0f, 6.0f);
  // Moves the text down by half the height difference, 3.5 for an icon of 27 beside a font of 20,
  // so it sits at the icon's middle.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (icon_h - ImGui::GetFontSize()) / 2.0f);
  ImGui::TextColored(tone_colour(line.tone, t), "%s", line.text);
  ImGui::Dummy(ImVec2(0, 8));
}

void disc_chooser(LauncherModel* model, const UiTheme& t, float width) {
  const int32_t count = model_disc_count(model);
  // With fewer than two discs there is nothing to choose, so not even the heading or its spacing
  // is drawn.
  if (count < 2) return;
  ImGui::TextColored(theme_colour(t.text_dim), "Disc Selection");
  ImGui::Dummy(ImVec2(0, 4));
  const int32_t selected = model_selected_disc(model);
  // A negative index means no disc is selected and gives an empty preview. A null label is also
  // replaced by an empty one before ImGui reads it.
  const char* preview = selected >= 0 ? model_disc_label(model, selected) : "";
  ImGui::SetNextItemWidth(width);
  if (ImGui::BeginCombo("##disc_selection", preview ? preview : "")) {
    for (int32_t i = 0; i < count; ++i) {
      // Two discs may carry the same label, so the index makes their IDs differ.
      ImGui::PushID(i);
      const char* label = model_disc_label(model, i);
      if (ImGui::Selectable(label ? label : "", i == selected)) model_select_disc(model, i);
      if (i == selected) ImGui::SetItemDefaultFocus();
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::Dummy(ImVec2(0, 10));
}

void checklist(const LauncherModel* model, const UiTheme& t, float width) {
  const DiscIdentity& d = model->disc_identity;
  const bool media = model->has_media;
  // Needs online play, a disc, and either a track count or a track message. A message alone is
  // enough, and the row then shows the dash instead of 0.
  const bool tracks_row =
      model->offer.netplay_option && media && (d.track_count > 0 || d.tracks_text[0]);
  if (ImGui::BeginTable("verdict_checklist", 3, ImGuiTableFlags_SizingStretchProp,
                        ImVec2(width, 0))) {
    // Sized by the longest label, so a larger font widens the column beyond 96 instead of cutting
    // the text.
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed,
                            std::max(96.0f, ImGui::CalcTextSize("ISO header").x + 18.0f));
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 28.0f);
    ui_verdict_row("Serial", media && d.serial[0] ? d.serial : kDash, &t, media, d.serial[0] != 0);
    ui_verdict_row("Region", media && d.region[0] ? d.region : kDash, &t, media, d.region[0] != 0);
    ui_verdict_row("ISO header", media ? (d.header_ok ? "OK" : "Mismatch") : kDash, &t, media,
                   d.header_ok != 0);
    // State 2 is present, 1 is missing, and anything else reads "N/A". State 0 also passes false
    // as the fourth argument below, the same as having no disc.
    const char* sbi = !media ? kDash : d.sbi_state == 2 ? "OK" : d.sbi_state == 1 ? "Missing" : "N/A";
    ui_verdict_row("SBI File", sbi, &t, media && d.sbi_state != 0, d.sbi_state == 2);
    if (tracks_row) {
      char count[16];
      std::snprintf(count, sizeof count, "%d", d.track_count);
      ui_verdict_row("Tracks", d.track_count > 0 ? count : kDash, &t, true, d.tracks_ok != 0);
    }
    ImGui::EndTable();
  }
  // The message appears only when the track check did not pass; a good layout keeps its text to
  // itself.
  if (model->offer.netplay_option && media && d.tracks_text[0] && !d.tracks_ok) {
    ImGui::Dummy(ImVec2(0, 4));
    // The wrap position is measured from the window's left edge and not from the cursor, so the
    // cursor's x is added to the panel width.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextColored(theme_colour(t.warn), "%s", d.tracks_text);
    ImGui::PopTextWrapPos();
  }
}

}  // namespace

// A null model reads as no disc. An unlisted verdict number becomes "Disc not recognized", which
// shares icon 3 with the empty state but takes the warning colour. The texts are literals, so the
// pointer stays valid after the return.
DiscVerdictLine disc_verdict_line(const LauncherModel* model) {
  if (!model || !model->has_media) return {"No disc selected", DiscVerdictTone::kMuted, 3};
  switch (model->disc_identity.verdict) {
    case 1:
      return {"Disc verified", DiscVerdictTone::kOk, 0};
    case 2:
      return {"Disc verified (warnings)", DiscVerdictTone::kWarn, 1};
    case 3:
      return {"Disc verification failed", DiscVerdictTone::kBad, 2};
    default:
      return {"Disc not recognized", DiscVerdictTone::kWarn, 3};
  }
}

void page_disc_selection(LauncherModel* model, const UiTheme* theme, float width) {
  if (!model) return;
  // Without a theme the one in use is taken, so the helpers can work with a reference.
  const UiTheme& t = theme ? *theme : *ui_theme_in_use();
  verdict_line(model, t, width);
  // The chooser can switch discs between the two readers of disc_identity. Whatever that changes
  // there shows in the checklist within this frame and in the verdict line above on the next.
  disc_chooser(model, t, width);
  checklist(model, t, width);
}
