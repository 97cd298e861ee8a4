// The section table with its draw operations and visibility tests (see sections.h).
#include "launcher/pages/section_table.h"

#include "launcher/input_capture.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_storage.h"
#include "launcher/pages/audio_page.h"
#include "launcher/pages/controller_page.h"
#include "launcher/pages/dashboard_cards.h"
#include "launcher/pages/display_page.h"
#include "launcher/pages/game_card.h"
#include "launcher/pages/hotkeys_page.h"
#include "launcher/pages/main_bar.h"
#include "launcher/pages/player_cards.h"
#include "launcher/pages/sections.h"
#include "launcher/pages/settings_page.h"
#include "launcher/pages/solar_page.h"
#include "launcher/pages/system_page.h"
#include "launcher/window/imgui_compat.h"
#include "launcher/window/ui_kit.h"

// Ties each section id to its page, column, optional visibility test and draw operation; lookups
// walk the rows until the null id, so that row must stay last. The tests read only the model's
// profile and offer or ask model helpers, and the draw operations wrap a page function in a
// bordered child. Display and audio choose between a growing card and a filling box from
// model->pages.settings_two_columns, so the settings page has to set that flag before it draws
// either of them.
const LauncherSection kLauncherSections[] = {
    {"game", 0, 0, nullptr, section_draw_game},
    {"controller", 0, 1, nullptr, section_draw_controller},
    {"identity", 0, 1, section_identity_visible, section_draw_identity},
    {"save", 0, 2, section_save_visible, section_draw_save},
    {"tpak", 0, 1, section_tpak_visible, section_draw_tpak},
    {"video", 1, 0, nullptr, section_draw_video},
    {"audio", 1, 1, nullptr, section_draw_audio},
    {"input", 1, 1, section_input_visible, section_draw_input},
    {"system", 1, 1, section_system_visible, section_draw_system},
    {"solar", 1, 1, section_solar_visible, section_draw_solar},
    {"hotkeys", 1, 2, nullptr, section_draw_hotkeys},
    {"controller_config", 2, 2, nullptr, section_draw_controller_config},
    {nullptr, 0, 0, nullptr, nullptr},
};

namespace {

// A bordered card as wide as the column, its height following its content; closed even
// when it is clipped.
void draw_card(const char* id, LauncherModel* model, const UiTheme* theme,
               void (*page)(LauncherModel*, const UiTheme*)) {
  compat::begin_auto_height_child(id, ImGui::GetContentRegionAvail().x, true);
  page(model, theme);
  compat::end_auto_height_child();
}

// A bordered box that fills the space its column gives it, without scrolling: the two
// columns' fixed-height boxes then line up.
void draw_box(const char* id, LauncherModel* model, const UiTheme* theme,
              void (*page)(LauncherModel*, const UiTheme*)) {
  // A size of 0, 0 takes all the space left in the parent, so the parent needs a height of its
  // own; inside a child that follows its content there would be nothing definite to fill.
  ImGui::BeginChild(id, ImVec2(0, 0), true,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  page(model, theme);
  ImGui::EndChild();
}

}  // namespace

void section_draw_game(LauncherModel* model, const UiTheme* theme) {
  page_game(model, theme, model->pages.dash_game_fills);
}

void section_draw_video(LauncherModel* model, const UiTheme* theme) {
  // page_settings picks a growing or fixed column by this same condition, and the two must change
  // together: the box fills a fixed column, the card stretches a growing one. One optional row is
  // enough for the card, even with two columns.
  if (display_has_optional_rows(model) || !model->pages.settings_two_columns)
    draw_card("disp", model, theme, page_display);
  else
    draw_box("disp", model, theme, page_display);
}

void section_draw_audio(LauncherModel* model, const UiTheme* theme) {
  // Decided apart from the display page, so with two columns audio can grow while display keeps
  // its fixed box, or the reverse.
  if (audio_has_optional_rows(model) || !model->pages.settings_two_columns)
    draw_card("audio", model, theme, page_audio);
  else
    draw_box("audio", model, theme, page_audio);
}

void section_draw_system(LauncherModel* model, const UiTheme* theme) {
  draw_card("system", model, theme, page_system_bios);
}

void section_draw_solar(LauncherModel* model, const UiTheme* theme) {
  draw_card("solar", model, theme, page_solar_sensor);
}

int32_t section_identity_visible(const LauncherModel* model) {
  return model && model->offer.identity_option;
}

int32_t section_save_visible(const LauncherModel* model) {
  if (!model || !model->profile) return 0;
  const SaveSectionMode mode = model->profile->save_section_mode;
  // The second mode shows the section only while the offer carries a save path; any other mode
  // hides it, as does a model without a profile.
  return mode == kSaveSectionAlways ||
         (mode == kSaveSectionWithSavePath && model->offer.save_path != nullptr);
}

int32_t section_tpak_visible(const LauncherModel* model) {
  // A pak's card is drawn for an active slot; slots beyond the host's count have none.
  if (!model) return 0;
  // The first active slot settles it, and a slot count of 0 skips the loop and hides the section.
  for (int32_t slot = 0; slot < model_pak_slot_count(model); ++slot)
    if (model_tpak_active(model, slot)) return 1;
  return 0;
}

int32_t section_input_visible(const LauncherModel* model) {
  return model_multitap_applies(model) || model_multitap_analog_applies(model) ||
         (model && model->offer.stylus_option);
}

int32_t section_system_visible(const LauncherModel* model) {
  return model && model->offer.bios_required;
}

int32_t section_solar_visible(const LauncherModel* model) {
  return model && model->offer.solar_option;
}
