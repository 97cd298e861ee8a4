// The main bar and the dashboard (see main_bar.h).
#include "launcher/pages/main_bar.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "launcher/bios_selection.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_model.h"
#include "launcher/mods/mod_ops.h"
#include "launcher/pages/online_pages.h"
#include "launcher/pages/sections.h"
#include "launcher/play_readiness.h"
#include "launcher/rom_patch.h"
#include "launcher/window/gamepads.h"
#include "launcher/window/imgui_compat.h"
#include "launcher/window/ui_kit.h"


namespace {

constexpr float kSecondaryWidth = 170.0f;
constexpr float kGapBeforePlay = 12.0f;
constexpr float kDashLeftWidth = 400.0f;

// Multiplies the theme colour's own alpha, so a colour that is already translucent becomes fainter
// still.
ImU32 packed(const ThemeColor& c, float alpha_factor) {
  return ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, c.a * alpha_factor));
}

void draw_top_line(const UiTheme& t, ImVec2 top, float width) {
  const ImU32 left = packed(t.border, 0.2f);
  const ImU32 right = packed(t.link, 0.7f);
  // Dear ImGui takes the corners as top left, top right, bottom right, bottom left; this order
  // makes the colour run from left to right.
  ImGui::GetWindowDrawList()->AddRectFilledMultiColor(top, ImVec2(top.x + width, top.y + 1.5f),
                                                      left, right, right, left);
}

void draw_left_control(LauncherModel* model, const UiTheme& t, ImVec2 top, float row_top) {
  if (model->view == kViewDashboard) {
    // The checkbox is lower than the bar's row, so half the difference is added to centre it
    // against the Play button.
    ImGui::SetCursorScreenPos(
        ImVec2(top.x, row_top + (kBarRowHeight - ImGui::GetFrameHeight()) / 2.0f));
    // The checkbox writes to this copy; the setting itself changes only through
    // model_toggle_skip_launcher.
    bool ticked = model->settings.skip_launcher != 0;
    if (ImGui::Checkbox("Skip launcher on boot", &ticked)) model_toggle_skip_launcher(model);
  } else if (model->view == kViewSettings && model_has_defaults(model)) {
    ImGui::SetCursorScreenPos(ImVec2(top.x, row_top + 6.0f));
    if (ImGui::Button("Restore Defaults", ImVec2(150.0f, t.size_row)))
      model_open_restore_defaults(model);
  }
}

// Runs the steps that stand between the click and the game: the BIOS prompt, the ROM patch, then
// the host's mods. Play is requested only when the steps that apply have succeeded, so a new step
// belongs before exit_request is set.
void press_play(LauncherModel* model) {
  if (model_play_needs_bios_prompt(model)) {
    model_open_bios_not_ready(model);
    return;
  }
  // The patch goes first because the mods are applied to model_play_media_path, which is asked for
  // after it.
  if (model_apply_rom_patch(model)) {
    const ModOps* mods = model->mod_ops;
    if (mods && mods->apply_for_play) {
      // Nonzero means success here. Zero reports the failure and keeps the launcher open.
      if (mods->apply_for_play(mods->user_data, model_play_media_path(model)) != 0) {
        model->exit_request = kExitPlay;
      } else {
        mods_report_failure(model);
        model_set_view(model, kViewMods);  // the Mods view shows the host's text
      }
    } else {
      // A host without the apply_for_play slot has nothing to prepare, so a successful patch step
      // is enough to start.
      model->exit_request = kExitPlay;
    }
  } else if (model->offer.rom_patch_option && model->settings.rom_patch_enabled) {
    model_set_view(model, kViewMods);
  }
}

bool focus_key_pressed(const LauncherModel* model) {
  const uint32_t pads = model->window.pad_buttons_pressed;
  return compat::backspace_pressed() || (pads & (1u << SDL_CONTROLLER_BUTTON_START)) ||
         (pads & (1u << SDL_CONTROLLER_BUTTON_B));
}

void draw_play_row(LauncherModel* model, ImVec2 top, float width, float row_top) {
  // Placed from the right edge: Play ends at the bar's edge and the second button ends 12 to its
  // left, so both stay put when the left control changes.
  const float play_left = top.x + width - kPlayWidth;
  if (const char* secondary = main_bar_secondary_label(model)) {
    ImGui::SetCursorScreenPos(ImVec2(play_left - kGapBeforePlay - kSecondaryWidth, row_top));
    if (ImGui::Button(secondary, ImVec2(kSecondaryWidth, kBarRowHeight))) {
      // The label and this action both depend on in_game: "QUIT GAME" ends the game, "NETPLAY"
      // opens the online choice. main_bar_secondary_label and this branch have to agree.
      if (model->offer.in_game)
        model->exit_request = kExitQuit;
      else model_set_view(model, kViewOnlineMode);
    }
  }
  // The online mode view has no Play button, but a running game can still be quit from it, so the
  // return comes after the second button.
  if (model->view == kViewOnlineMode) return;

  const ImGuiIO& io = ImGui::GetIO();
  // The focus request applies to the next item submitted, so nothing that can take focus may be
  // added between this and the Play button.
  if (main_bar_focus_play(io.WantTextInput, ImGui::IsAnyItemActive(),
                          ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId |
                                                     ImGuiPopupFlags_AnyPopupLevel),
                          focus_key_pressed(model)))
    compat::request_focus_next_item();
  ImGui::SetCursorScreenPos(ImVec2(play_left, row_top));
  const bool enabled = play_button_enabled(model);
  if (ui_play_button("##play", play_button_label(model), ImVec2(kPlayWidth, kBarRowHeight),
                     enabled, true))
    press_play(model);
  // Dear ImGui reports no hover on a disabled item without this flag, and the reason would never
  // show.
  if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    ImGui::SetTooltip("%s", play_blocked_reason(model).c_str());
    // On a host that builds the game, clicking the blocked button opens the first-run setup. It is
    // tested by mouse because a disabled button reports no click.
    if (model->offer.build_block && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
      model->first_run_setup = 1;
  }
  ImGui::SetItemDefaultFocus();
}

void draw_section(const LauncherSection* section, LauncherModel* model, const UiTheme* theme) {
  // section_present can give null for a section, so the layouts may pass its result on unchecked.
  if (section) section->draw(model, theme);
}

}  // namespace

const char* play_button_label(const LauncherModel* model) {
  return (model && model->offer.in_game) ? "RESUME" : "PLAY";
}

// Also true when only the BIOS prompt stands in the way: the button must then take the click, so
// that press_play can open the prompt.
bool play_button_enabled(const LauncherModel* model) {
  return model_can_play(model) || model_play_needs_bios_prompt(model);
}

// The first obstacle in this order wins: BIOS, media, disc verdict, running job. A player missing
// both BIOS and disc is told about the BIOS first, and the last text covers whatever else blocks
// play.
std::string play_blocked_reason(const LauncherModel* model) {
  if (!model) return "";
  const char* media = model->offer.media_label ? model->offer.media_label : "ROM";
  char text[160];
  if (model->offer.bios_required && !model->bios_ok)
    return "Select a valid BIOS first (or Use OpenBIOS when this build allows it).";
  // A size text of "--" counts as no usable media, even when has_media is set.
  if (!model->has_media || std::strcmp(model->media_size_text, "--") == 0) {
    std::snprintf(text, sizeof text, "Select a valid %s first", media);
  } else if (model_is_disc_console(model) &&
             (model->disc_identity.verdict == 0 || model->disc_identity.verdict == 3)) {
    std::snprintf(text, sizeof text, "Select a verified %s first", media);
  } else if (model->job_running) {
    return "Wait for the current setup job to finish";
  } else {
    std::snprintf(text, sizeof text, "Select a valid %s first", media);
  }
  return text;
}

// A running game comes first and gives "QUIT GAME" in whatever view is open. "NETPLAY" needs the
// host's option and one of the three listed views. Null means that no button is drawn.
const char* main_bar_secondary_label(const LauncherModel* model) {
  if (!model) return nullptr;
  if (model->offer.in_game) return "QUIT GAME";
  const bool early_view = model->view == kViewDashboard || model->view == kViewSettings ||
                          model->view == kViewControllerConfig;
  return (model->offer.netplay_option && early_view) ? "NETPLAY" : nullptr;
}

// Backspace and the pad buttons have other uses while text is typed, an item is held or a popup is
// open, so the jump to Play is allowed only when none of these is so.
bool main_bar_focus_play(bool wants_text, bool item_active, bool popup_open, bool key_pressed) {
  return key_pressed && !wants_text && !item_active && !popup_open;
}

// Width is tested first, so a narrow window gets one column even with a save section. From
// kDashboardTwoColumnWidth up, a save section with 2 controllers gives kColumnsWithSave and with 3
// gives kColumnsScrollingPads.
DashboardLayout dashboard_layout(float logical_width, bool has_save, int32_t controllers) {
  if (logical_width < kDashboardTwoColumnWidth) return DashboardLayout::kOneColumn;
  if (!has_save) return DashboardLayout::kColumnsWithoutSave;
  return controllers <= 2 ? DashboardLayout::kColumnsWithSave
                          : DashboardLayout::kColumnsScrollingPads;
}

void page_launcher_main(LauncherModel* model, const UiTheme* theme, float bar_height) {
  if (!model || !theme) return;
  const UiTheme& t = *theme;
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  draw_top_line(t, top, width);
  // Centres the row in what is left of the bar under the 1.5 high top line.
  const float row_top = top.y + 1.5f + (bar_height - 1.5f - kBarRowHeight) / 2.0f;
  draw_left_control(model, t, top, row_top);
  // The lobby room's controls and the lobby browser's footer belong to the online pages.
  if (model->view != kViewLobbyRoom && model->view != kViewLobbyBrowser)
    draw_play_row(model, top, width, row_top);
  else
    page_online_main_bar(model, theme, top, width, row_top, kBarRowHeight);
  // The controls were placed at absolute positions and left the cursor wherever the last one
  // ended. Going back to the start and adding one item of the full size makes the bar take exactly
  // bar_height in the window's layout.
  ImGui::SetCursorScreenPos(top);
  ImGui::Dummy(ImVec2(width, bar_height));
}

void page_dashboard(LauncherModel* model, const UiTheme* theme, float logical_width) {
  if (!model || !theme) return;
  // Without a profile a null list goes to section_present. The order of the ids plays no part in
  // this function: the layouts below place the sections themselves.
  const char* const* ids = model->profile ? model->profile->dashboard_sections : nullptr;
  const LauncherSection* game = section_present(ids, "game", model);
  const LauncherSection* controller = section_present(ids, "controller", model);
  const LauncherSection* tpak = section_present(ids, "tpak", model);
  const LauncherSection* identity = section_present(ids, "identity", model);
  const LauncherSection* save = section_present(ids, "save", model);
  const float gap = theme->space_m;
  const ImGuiWindowFlags transparent = ImGuiWindowFlags_NoBackground;

  const DashboardLayout layout =
      dashboard_layout(logical_width, save != nullptr, model_controller_count(model));
  if (layout == DashboardLayout::kOneColumn) {
    // Set in each layout before the game section is drawn, so the value from a wider or narrower
    // window does not linger after a resize.
    model->pages.dash_game_fills = 0;
    bool first = true;
    for (const LauncherSection* s : {game, controller, tpak, identity, save}) {
      if (!s) continue;
      if (!first) ImGui::Spacing();
      draw_section(s, model, theme);
      first = false;
    }
    return;
  }
  // Measured before the left column is drawn, while the cursor is still at the top of the body.
  const float body_height = ImGui::GetContentRegionAvail().y;
  if (layout == DashboardLayout::kColumnsWithoutSave) {
    model->pages.dash_game_fills = 1;
    ImGui::BeginChild("dash_l", ImVec2(kDashLeftWidth, 0), false, transparent);
    draw_section(game, model, theme);
    ImGui::EndChild();
    ImGui::SameLine(0.0f, gap);
    ImGui::BeginChild("dash_r", ImVec2(0, 0), false, transparent);
    bool first = true;
    for (const LauncherSection* s : {controller, tpak, identity}) {
      if (!s) continue;
      // The gap goes before each section but the first, so absent sections leave no empty space
      // and the column does not end in one.
      if (!first) ImGui::Dummy(ImVec2(0, gap));
      draw_section(s, model, theme);
      first = false;
    }
    ImGui::EndChild();
    return;
  }
  model->pages.dash_game_fills = 0;
  // Each column scrolls within the body's height on its own: a game card taller than the
  // body (a small window) never makes the body scroll, whose bar would stand beside the
  // right column's.
  ImGui::BeginChild("dash_l", ImVec2(kDashLeftWidth, 0), false, transparent);
  draw_section(game, model, theme);
  ImGui::EndChild();
  ImGui::SameLine(0.0f, gap);
  if (layout == DashboardLayout::kColumnsWithSave) {
    ImGui::BeginChild("dash_r", ImVec2(0, 0), false, transparent);
    for (const LauncherSection* s : {controller, tpak, identity}) {
      if (!s) continue;
      draw_section(s, model, theme);
      // Here the gap can follow each section, because this layout is chosen only when there is a
      // save section to come after it.
      ImGui::Dummy(ImVec2(0, gap));
    }
    draw_section(save, model, theme);
    ImGui::EndChild();
    return;
  }
  const float right_height = body_height > 80.0f ? body_height : 80.0f;
  ImGui::BeginChild("dash_r", ImVec2(0, right_height), false,
                    transparent | ImGuiWindowFlags_NoScrollbar);
  // Holds back 300 for the save card and one gap: a height of 800 with a gap of 16 leaves 484 for
  // the controller list. The list scrolls inside that and is never lower than 100.
  const float list = ImGui::GetContentRegionAvail().y - 300.0f - gap;
  ImGui::BeginChild("dash_ctrl", ImVec2(0, list > 100.0f ? list : 100.0f), false, transparent);
  draw_section(controller, model, theme);
  ImGui::EndChild();
  for (const LauncherSection* s : {tpak, identity}) {
    if (!s) continue;
    ImGui::Dummy(ImVec2(0, gap));
    draw_section(s, model, theme);
  }
  ImGui::Dummy(ImVec2(0, gap));
  // Raised only around the save section's draw and lowered right after, so the other layouts,
  // which never set it, do not inherit it on a later frame.
  model->pages.dash_save_stretch = 1;
  draw_section(save, model, theme);
  model->pages.dash_save_stretch = 0;
  ImGui::EndChild();
}
