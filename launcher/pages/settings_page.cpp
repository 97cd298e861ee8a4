// The settings view (see settings_page.h).
#include "launcher/pages/settings_page.h"

#include <cstdio>
#include <cstring>

#include "launcher/launcher_model.h"
#include "launcher/pages/audio_page.h"
#include "launcher/pages/display_page.h"
#include "launcher/pages/sections.h"
#include "launcher/window/imgui_compat.h"
#include "launcher/window/ui_kit.h"

namespace {

// The display page's widest label decides whether two columns fit.
constexpr const char* kWidestLabel = "Affine background smoothing";
// Used only with two columns and no optional rows, where the section's box fills this height so
// that both sides end level.
constexpr float kFixedColumnHeight = 240.0f;

bool is_psx(const LauncherModel* m) {
  return console_family(m->profile) == ConsoleFamily::kPsx;
}

// A transparent column child that follows its content, or a fixed 240 high.
void begin_column(const char* id, float width, bool grows) {
  // end_column must get the same `grows`, since each kind of child has its own closing call.
  if (grows) compat::begin_auto_height_child(id, width, false, ImGuiWindowFlags_NoBackground);
  else ImGui::BeginChild(id, ImVec2(width, kFixedColumnHeight), false, ImGuiWindowFlags_NoBackground);
}
void end_column(bool grows) {
  if (grows) compat::end_auto_height_child();
  else ImGui::EndChild();
}

}  // namespace

bool settings_two_columns(float available_width, float widest_label, float gap) {
  const float column = (available_width - gap) / 2.0f;
  // With a gap of 10 and a label 200 wide a column needs 200 + 150 + 30 = 380: a width of 800
  // gives 395 and two columns, 760 gives 375 and one.
  return column >= widest_label + 150.0f + 3.0f * gap;
}

void page_settings(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme) return;
  const float gap = theme->space_m;
  const float available = ImGui::GetContentRegionAvail().x;
  const bool two = settings_two_columns(available, ImGui::CalcTextSize(kWidestLabel).x, gap);
  // Set before any section is drawn, because the video and audio draw operations read it this same
  // frame.
  model->pages.settings_two_columns = two;
  const float e = two ? (available - gap) / 2.0f : available;

  // Without a profile the list is null, every lookup below returns null and the page stays empty.
  const char* const* ids = model->profile ? model->profile->settings_sections : nullptr;
  const LauncherSection* video = section_present(ids, "video", model);
  const LauncherSection* audio = section_present(ids, "audio", model);
  const LauncherSection* hotkeys = section_present(ids, "hotkeys", model);
  const bool psx = is_psx(model);

  const ImVec2 page = ImGui::GetCursorScreenPos();
  float left_bottom = page.y;
  float right_x = page.x;
  float right_bottom = page.y;
  if (video) {
    const bool grows = display_has_optional_rows(model) || !two;
    begin_column("set_l", e, grows);
    video->draw(model, theme);
    end_column(grows);
    // Once closed, the child is the last item, so this is the column's real bottom edge even when
    // it grew.
    left_bottom = ImGui::GetItemRectMax().y;
  }
  if (audio) {
    // Beside the video column, or below it when there is only one; without video, audio starts at
    // the page's origin.
    if (two && video) ImGui::SameLine(0.0f, gap);
    else if (video) ImGui::SetCursorScreenPos(ImVec2(page.x, left_bottom + gap));
    right_x = ImGui::GetCursorScreenPos().x;
    const bool grows = audio_has_optional_rows(model) || !two;
    begin_column("set_r", e, grows);
    audio->draw(model, theme);
    end_column(grows);
    right_bottom = ImGui::GetItemRectMax().y;
  }

  bool drew_right = false;
  bool hotkeys_drawn = false;
  for (const char* const* id = ids; id && *id; ++id) {
    const bool is_hotkeys = std::strcmp(*id, "hotkeys") == 0;
    // Video and audio are already drawn, and hotkeys waits for the full width below except on the
    // PSX profile.
    if (std::strcmp(*id, "video") == 0 || std::strcmp(*id, "audio") == 0 || (is_hotkeys && !psx))
      continue;
    const LauncherSection* row = section_present(ids, *id, model);
    if (!row || !(row->column == 1 || is_hotkeys)) continue;
    if (audio) {
      char child[48];
      std::snprintf(child, sizeof child, "set_r_%s", *id);
      // Closing a child moves the cursor back to the left edge, so each further section is placed
      // under the right column by hand.
      ImGui::SetCursorScreenPos(ImVec2(right_x, right_bottom + gap));
      compat::begin_auto_height_child(child, e, false, ImGuiWindowFlags_NoBackground);
      row->draw(model, theme);
      compat::end_auto_height_child();
      right_bottom = ImGui::GetItemRectMax().y;
    } else {
      row->draw(model, theme);
    }
    drew_right = true;
    hotkeys_drawn = hotkeys_drawn || is_hotkeys;
  }
  if (drew_right && audio) {
    // Whatever follows starts under the taller column: bottoms at 300 and 420 with a gap of 10
    // continue at 430.
    const float lower = left_bottom > right_bottom ? left_bottom : right_bottom;
    ImGui::SetCursorScreenPos(ImVec2(page.x, lower + gap));
  }
  // The flag keeps hotkeys from being drawn twice when the loop has already put it in the right
  // column.
  if (hotkeys && !hotkeys_drawn) hotkeys->draw(model, theme);
}
