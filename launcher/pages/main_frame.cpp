// The launcher's frame (see main_frame.h).
#include "launcher/pages/main_frame.h"

#include <cstdio>

#include "launcher/jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/online/netplay_flow.h"
#include "launcher/online/netplay_ops.h"
#include "launcher/pages/assist_page.h"
#include "launcher/pages/bios_dialogs.h"
#include "launcher/pages/first_run_setup.h"
#include "launcher/pages/main_bar.h"
#include "launcher/pages/mods_page.h"
#include "launcher/pages/online_pages.h"
#include "launcher/pages/sections.h"
#include "launcher/pages/settings_page.h"
#include "launcher/pages/storage_cards.h"
#include "launcher/play_readiness.h"
#include "launcher/window/builtin_browser.h"
#include "launcher/window/emoji_text.h"
#include "launcher/window/imgui_compat.h"
#include "launcher/window/textures.h"
#include "launcher/window/ui_kit.h"

namespace {

// Draws the launcher window afresh each frame from the model. page_main_frame first lets
// frame_lobby_follow_up settle which view applies, then draws header, body, main bar, dialogs and
// first-run setup in that order. model->view ties the parts together: the header buttons change it
// through model_set_view, and draw_body picks the page from it. The confirmation and FMV dialogs
// follow open flags in the model, which begin_modal turns into ImGui popups. The functions after
// the anonymous namespace answer questions about the model without drawing, apart from
// frame_lobby_follow_up, which changes it, and page_main_frame itself.
constexpr float kTitleScale = 1.55f;
constexpr float kNavButtonHeight = 34.0f;
constexpr float kNavGap = 6.0f;

ImVec4 vec(const ThemeColor& c, float alpha_factor = 1.0f) {
  return ImVec4(c.r, c.g, c.b, c.a * alpha_factor);
}

// Centres the mark against header_lines_height and leaves the cursor 12 pixels to its right. With
// no brand texture it returns before moving the cursor, so the title starts at the left edge.
void draw_brand_mark(const LauncherModel* model, float header_lines_height) {
  const LauncherTexture& brand = model->window.textures.brand;
  if (brand.width <= 0) return;
  float box_w = 44.0f, box_h = 33.0f;
  const char* named = model->profile ? model->profile->brand_image : nullptr;
  // A brand image named by the profile gets a box 32 high whose width follows the texture's ratio,
  // capped at 130: 256 by 64 gives 128, while 512 by 64 would give 256 and is cut to 130. The
  // height test guards the division. Otherwise the fixed 44 by 33 box stands.
  if (named && named[0] && brand.height > 0) {
    box_h = 32.0f;
    const float by_ratio = 32.0f * brand.width / brand.height;
    box_w = by_ratio < 130.0f ? by_ratio : 130.0f;
  }
  const ImVec2 p = ImGui::GetCursorPos();
  ImGui::SetCursorPosY(p.y + (header_lines_height - box_h) / 2.0f);
  ui_image_fit(brand, box_w, box_h);
  ImGui::SameLine(0.0f, 12.0f);
  // SameLine returns to the lowered line of the centred image, so the cursor's height is put back
  // for the title to start at the top of the header.
  ImGui::SetCursorPosY(p.y);
}

void draw_title_group(const LauncherModel* model, const UiTheme& t) {
  ImGui::BeginGroup();
  ImGui::SetWindowFontScale(kTitleScale);
  ImGui::TextUnformatted(str_or_empty(model->offer.title));
  ImGui::SetWindowFontScale(1.0f);
  const LauncherTexture& wordmark = model->window.textures.wordmark;
  // A loaded wordmark takes the place of the console name. If its height is not positive, an empty
  // 240 by 20 item holds the same room.
  if (wordmark.width > 0) {
    ImGui::Dummy(ImVec2(0, 2));
    if (wordmark.height > 0) ui_image_fit(wordmark, 240.0f, 20.0f);
    else ImGui::Dummy(ImVec2(240.0f, 20.0f));
  } else if (model->offer.console_name && model->offer.console_name[0]) {
    ImGui::TextColored(vec(t.text_dim), "%s", model->offer.console_name);
  }
  ImGui::EndGroup();
}

void draw_nav_buttons(LauncherModel* model, const UiTheme& t, float header_top) {
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  // header_nav_buttons gives no buttons in the lobby room, so a plain label stands there, centred
  // on the button height: text 16 high starts (34 - 16) / 2 = 9 pixels below the button top.
  if (model->view == kViewLobbyRoom) {
    const ImVec2 size = ImGui::CalcTextSize("LOBBY");
    ImGui::SetCursorScreenPos(
        ImVec2(right - size.x, header_top + kNavGap + (kNavButtonHeight - size.y) / 2.0f));
    ImGui::TextColored(vec(t.link), "LOBBY");
    return;
  }
  HeaderButton buttons[4];
  const int32_t count = header_nav_buttons(model, buttons);
  float total = 0.0f;
  // The gap counts only between buttons, so four of width 110 take 440 + 3 * 6 = 458 pixels, and
  // the last one ends at the right edge.
  for (int32_t i = 0; i < count; ++i) total += buttons[i].width + (i ? kNavGap : 0.0f);
  float x = right - total;
  for (int32_t i = 0; i < count; ++i) {
    ImGui::SetCursorScreenPos(ImVec2(x, header_top + kNavGap));
    if (ImGui::Button(buttons[i].label, ImVec2(buttons[i].width, kNavButtonHeight)))
      model_set_view(model, buttons[i].view);
    x += buttons[i].width + kNavGap;
  }
  if (header_shows_name_button(model)) {
    // The player's online name, left of "< Back": pressing it asks for a new one.
    char label[96];
    emoji_prepare_text(header_name_button_label(model), label, sizeof label);
    // The offset assumes a single "< Back" button 110 wide, as header_nav_buttons returns for
    // these views: the left edge lies 110 + 6 + 170 = 286 pixels from the right. A change to that
    // width must be made here too.
    ImGui::SetCursorScreenPos(ImVec2(right - 110.0f - kNavGap - 170.0f, header_top + kNavGap));
    if (ImGui::Button(label, ImVec2(170.0f, kNavButtonHeight))) netplay_prompt_player_name(model);
  }
}

void draw_header_rule(const UiTheme& t) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImU32 left = ImGui::GetColorU32(vec(t.link, 0.90f));
  const ImU32 right = ImGui::GetColorU32(vec(t.link, 0.15f));
  ui_drop_shadow(draw, p, ImVec2(p.x + width / 2.0f, p.y + 2.0f), 0.0f, t.link, 0.5f, 3);
  // Corner colours go clockwise from the upper left, so left, right, right, left fades
  // horizontally from 0.90 to 0.15 of the link colour's alpha.
  draw->AddRectFilledMultiColor(p, ImVec2(p.x + width, p.y + 2.0f), left, right, right, left);
  ImGui::Dummy(ImVec2(width, 2.0f));
  ImGui::Dummy(ImVec2(0, 12.0f));
}

void draw_header(LauncherModel* model, const UiTheme& t) {
  const ImVec2 top = ImGui::GetCursorScreenPos();
  // Expected height of the two text lines, worked out before they are drawn so the mark can be
  // centred: a font size of 20 with spacing 4 gives 31 + 4 + 20 = 55.
  const float lines = ImGui::GetFontSize() * kTitleScale + ImGui::GetStyle().ItemSpacing.y +
                      ImGui::GetTextLineHeight();
  draw_brand_mark(model, lines);
  draw_title_group(model, t);
  // Must come directly after draw_title_group: GetItemRectMax describes the last item, here the
  // whole group, and the navigation buttons would replace it.
  const float group_bottom = ImGui::GetItemRectMax().y;
  draw_nav_buttons(model, t, top.y);
  ImGui::SetCursorScreenPos(ImVec2(top.x, group_bottom + 8.0f));
  draw_header_rule(t);
}

void draw_credits(const LauncherModel* model, const UiTheme& t) {
  compat::begin_auto_height_child("credits_page", ImGui::GetContentRegionAvail().x, true);
  ui_section_header("CREDITS");
  ImGui::PushStyleColor(ImGuiCol_Text, vec(t.text));
  ImGui::TextWrapped("%s", (model->offer.credits_text && model->offer.credits_text[0])
                               ? model->offer.credits_text
                               : "Credits have not been supplied for this title.");
  ImGui::PopStyleColor();
  compat::end_auto_height_child();
}

// View 4. Without a mod table it is the ROM patch card alone; a mod table's pages follow
// the card, 8 pixels below it.
void draw_rom_patch_view(LauncherModel* model, const UiTheme* theme) { mods_page(model, theme); }

void draw_body(LauncherModel* model, const UiTheme* theme, int32_t logical_width) {
  // Leaves kMainBarHeight free for the bar drawn after the body, but the body does not go under
  // 80: 600 pixels of room give 508, while 150 would give 58 and become 80.
  const float height = ImGui::GetContentRegionAvail().y - kMainBarHeight;
  ImGui::BeginChild("body", ImVec2(0, height > 80.0f ? height : 80.0f), false,
                    ImGuiWindowFlags_NoBackground);
  switch (model->view) {
    case kViewDashboard: page_dashboard(model, theme, float(logical_width)); break;
    case kViewControllerConfig: {
      const char* const* ids = model->profile ? model->profile->subpage_sections : nullptr;
      if (const LauncherSection* s = section_present(ids, "controller_config", model))
        s->draw(model, theme);
      break;
    }
    case kViewSettings: page_settings(model, theme); break;
    case kViewMods: draw_rom_patch_view(model, theme); break;
    case kViewCredits: draw_credits(model, *theme); break;
    case kViewAssistTools: page_assist_tools(model, theme); break;
    // Each view without a case here goes to the online pages, so a new offline view needs its own
    // case.
    default: page_online_view(model, theme); break;
  }
  ImGui::EndChild();
}

// A centred modal opened by name while its flag is set; false when not shown.
bool begin_modal(const char* title, bool flag) {
  // The flag only opens the popup; clearing it does not close one already open, so callers must
  // also call CloseCurrentPopup. When this function returns false, EndPopup must not be called.
  if (flag && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing,
                          ImVec2(0.5f, 0.5f));
  return ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
}

void draw_fmv_dialog(LauncherModel* model, const UiTheme& t, const char* title, const uint8_t* open,
                     const char* text, const char* warning, const char* note, const char* start,
                     float start_width, void (*on_start)(LauncherModel*),
                     void (*on_cancel)(LauncherModel*)) {
  if (!begin_modal(title, *open)) return;
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460.0f);
  ImGui::TextUnformatted(text);
  ImGui::Dummy(ImVec2(0, 8));
  ImGui::TextColored(vec(t.warn), "%s", warning);
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::TextColored(vec(t.text_dim), "%s", note);
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0, 12));
  if (ImGui::Button(start, ImVec2(start_width, 32))) on_start(model);
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(100, 32))) on_cancel(model);
  // Read again after the buttons, so the popup closes in the same frame when a callback has
  // cleared the flag through the model; while the flag is still set, the dialog stays up.
  if (!*open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Takes the flag by value and closes the popup on either button. The callback has to clear the
// model's flag, or begin_modal opens the dialog again on the next frame.
void draw_confirm_dialog(LauncherModel* model, const char* title, bool open, const char* text,
                         const char* confirm, float confirm_width,
                         void (*on_cancel)(LauncherModel*), void (*on_confirm)(LauncherModel*)) {
  if (!begin_modal(title, open)) return;
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460.0f);
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  if (ImGui::Button("Cancel", ImVec2(120, 0))) {
    on_cancel(model);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (ImGui::Button(confirm, ImVec2(confirm_width, 0))) {
    on_confirm(model);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void draw_dialogs(LauncherModel* model, const UiTheme& t) {
  page_switch_bios_dialog(model, &t);
  page_bios_not_ready_dialog(model, &t);
  draw_fmv_dialog(
      model, t, "Optimize FMV Playback?", &model->fmv_optimize_dialog_open,
      "This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video "
      "window open \xE2\x80\x94 do not close or interact with it), then rebuild the game with "
      "those profiles. Existing generated C is reused; the setup wizard is not run.",
      "Expect several minutes. Keep this launcher open until training finishes, then the "
      "optimized binary relaunches.",
      "Each peer may run this independently for rollback netplay. Digests must still match.",
      "Start training", 160.0f, jobs_start_fmv_optimize, model_close_fmv_optimize_dialog);
  draw_fmv_dialog(
      model, t, "Apply FMV Timing Opt?", &model->fmv_timing_dialog_open,
      "This regenerates game C from game.toml (including load_charge_batch for VLC leaves), "
      "then rebuilds. It does not disable load-delay and does not run PGO training.",
      "Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary "
      "when done.",
      "Both peers need the same load_charge_batch setting for matching rollback digests.",
      "Generate & rebuild", 180.0f, jobs_start_fmv_timing, model_close_fmv_timing_dialog);
  picker_builtin_modal(model, &t);
  const std::string skip_text = skip_launcher_dialog_text(model);
  draw_confirm_dialog(model, "Skip the launcher on boot?", model->skip_launcher_dialog_open,
                      skip_text.c_str(), "Skip on Boot", 140.0f, model_close_skip_launcher,
                      model_confirm_skip_launcher);
  draw_confirm_dialog(model, "Restore default settings?", model->restore_defaults_dialog_open,
                      "This resets display, audio, controller, and launcher choices. Your "
                      "selected ROM, SRAM, and save states are not changed.",
                      "Restore Defaults", 150.0f, model_close_restore_defaults,
                      model_restore_defaults);
  page_online_dialogs(model, &t);
}

}  // namespace

int32_t header_nav_buttons(const LauncherModel* model, HeaderButton out[4]) {
  if (!model || !out) return 0;
  if (model->view == kViewLobbyRoom) return 0;
  if (model->view != kViewDashboard) {
    out[0] = HeaderButton{"< Back", header_back_target(model->view), 110.0f};
    return 1;
  }
  int32_t count = 0;
  out[count++] = HeaderButton{"Settings", kViewSettings, 110.0f};
  // Mods and ROM Patch both lead to kViewMods and share one slot, which keeps the total within the
  // four entries of out.
  if (model->mod_ops) out[count++] = HeaderButton{"Mods", kViewMods, 110.0f};
  else if (model->offer.rom_patch_option)
    out[count++] = HeaderButton{"ROM Patch", kViewMods, 110.0f};
  if (model->offer.assist_tools_option)
    out[count++] = HeaderButton{"Assist Tools", kViewAssistTools, 110.0f};
  if (model->offer.credits_text && model->offer.credits_text[0])
    out[count++] = HeaderButton{"Credits", kViewCredits, 110.0f};
  return count;
}

bool header_shows_name_button(const LauncherModel* model) {
  return model && model->offer.netplay_option &&
         (model->view == kViewLobbyBrowser || model->view == kViewOnlineMode);
}

const char* header_name_button_label(const LauncherModel* model) {
  const char* name = netplay_display_name(model);
  return name && *name ? name : "Set player name";
}

int32_t header_back_target(int32_t view) {
  return (view == kViewLobbyBrowser || view == kViewSignInWait) ? kViewOnlineMode : kViewDashboard;
}

std::string skip_launcher_dialog_text(const LauncherModel* model) {
  const char* setting = (model && model->profile && model->profile->skip_launcher_setting)
                            ? model->profile->skip_launcher_setting
                            : "\"SkipLauncher = 0\"";
  return std::string("The launcher will no longer appear - the game boots straight in. Run with "
                     "\"--launcher\" or set ") +
         setting + " in config.ini to bring it back.";
}

// Compares the joined state with the view on every call and acts only when they disagree. Joining
// moves the player into the room from whatever view is open.
void frame_lobby_follow_up(LauncherModel* model) {
  if (!model || !model->offer.netplay_option) return;
  const NetplayOps* ops = model->offer.netplay_ops;
  // The host's in_lobby answer wins when present; room_is_lan decides only without it.
  const bool in_room = (ops && ops->in_lobby) ? ops->in_lobby(ops->user_data) != 0
                                              : model->room_is_lan != 0;
  if (in_room && model->view != kViewLobbyRoom) {
    model_set_view(model, kViewLobbyRoom);
    model->match_settings_loaded = 0;
  } else if (!in_room && model->view == kViewLobbyRoom) {
    // Clears the state of the room that was left. match_settings_loaded is cleared on entry as
    // well, so a room does not start with the flag left from an earlier one.
    model->room_is_lan = 0;
    model->lobby_settings_open = 0;
    model->match_settings_loaded = 0;
    model_set_view(model, kViewLobbyBrowser);
    model->lobby_server_contacted = 0;
  }
}

void page_main_frame(LauncherModel* model, const UiTheme* theme, int32_t logical_width,
                     int32_t logical_height) {
  (void)logical_height;  // the pages lay out by width only
  if (!model || !theme) return;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  page_draw_backdrop(viewport->Pos, viewport->Size);
  ImGui::Begin("##launcher", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar |
                   ImGuiWindowFlags_NoScrollWithMouse);
  // Runs before the header and body so that both already draw the view it chose.
  frame_lobby_follow_up(model);
  draw_header(model, *theme);
  draw_body(model, theme, logical_width);
  page_launcher_main(model, theme, kMainBarHeight);
  // Dialogs come after the body and the bar, so a flag set by a button there opens its popup in
  // the same frame.
  draw_dialogs(model, *theme);
  page_first_run_setup(model, theme);
  ImGui::End();
}
