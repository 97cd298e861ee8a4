// Save, transfer-pak, nickname and INPUT cards (see dashboard_cards.h).
#include "launcher/pages/dashboard_cards.h"

#include <cstdio>
#include <cstring>

#include "common/text.h"
#include "launcher/audio_sensor_settings.h"
#include "launcher/console_profiles.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_storage.h"
#include "launcher/pages/card_grid.h"
#include "launcher/pages/main_bar.h"
#include "launcher/pages/setting_rows.h"
#include "launcher/pages/storage_cards.h"
#include "launcher/pickers.h"
#include "launcher/window/imgui_compat.h"
#include "launcher/window/textures.h"
#include "launcher/window/ui_kit.h"

// Position is meaning here: page_pak_kind_combo picks 0 or 1 from whether the pak is in, and
// section_draw_tpak uses entry 1 as its heading.
const char* const kPakKindNames[kPakKindCount] = {"None", "Transfer Pak"};

namespace {

// Cuts after the last slash or backslash, so "roms/a.gb" and "roms\a.gb" both give "a.gb". A path
// without either is returned whole, and null gives an empty string.
std::string file_part(const char* path) {
  const std::string p = path ? path : "";
  const size_t cut = p.find_last_of("/\\");
  return cut == std::string::npos ? p : p.substr(cut + 1);
}

void begin_card(const char* id) {
  compat::begin_auto_height_child(id, ImGui::GetContentRegionAvail().x, true);
}

}  // namespace

// Player 0 with "Transfer Pak" gives "PLAYER 1 - TRANSFER PAK". snprintf cuts a long name to fit
// and still terminates it, which the loop below relies on. Upper-casing by range leaves other
// bytes alone and does not depend on the locale.
std::string player_row_text(int32_t player, const char* name) {
  char text[64];
  std::snprintf(text, sizeof text, "%s %d - %s", "PLAYER", player + 1, name ? name : "");
  for (char* c = text; *c; ++c)
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  return text;
}

// A profile value of 0 or 5, for example, gives 2 cards.
int32_t memcard_card_count(int32_t save_slot_count) {
  return save_slot_count == 1 || save_slot_count == 2 ? save_slot_count : 2;
}

float memcard_card_width(float available) {
  return available < 300.0f ? available : 300.0f;
}

// The loop ends at four entries, the size of the caller's array, and a null model fails its
// condition at once and gives 0. Players without a pak are skipped, so out holds player indices
// and not consecutive numbers.
int32_t tpak_card_players(const LauncherModel* model, int32_t out[4]) {
  int32_t n = 0;
  for (int32_t p = 0; model && p < model_pak_slot_count(model) && n < 4; ++p)
    if (model_tpak_active(model, p)) out[n++] = p;
  return n;
}

// Gathers the texts from the settings' paths and the model's cartridge record, leaving
// section_draw_tpak_slot to place them. The model must not be null.
TpakCardText tpak_card_text(const LauncherModel* model, int32_t player) {
  TpakCardText t;
  const LauncherSettings& s = model->settings;
  // The range test comes first, so a player outside 0..3 reads as an empty slot without touching
  // the path array. In that case the function returns early and save stays empty.
  t.has_cartridge = player >= 0 && player < 4 && s.tpak_rom_path[player][0];
  if (!t.has_cartridge) {
    t.title = "Empty";
    t.detail = "No cartridge";
    t.button = "Insert cartridge...";
    return t;
  }
  // The record's title and id are used only when it is marked valid. Otherwise the title falls
  // back to the ROM's file name and the detail to "No save data", so a cartridge that could not be
  // read still has a name on its card.
  const bool valid = model->tpak_info_valid[player] != 0;
  const LauncherPakInfo& info = model->tpak_info[player];
  t.title = valid && info.title[0] ? std::string(info.title) : file_part(s.tpak_rom_path[player]);
  t.detail = valid && info.id[0] ? std::string("ID ") + info.id : "No save data";
  // The limits, 95 bytes here and 159 for the save name, bound the text before it is drawn.
  if (t.detail.size() > 95) t.detail.resize(95);
  t.button = "Change cartridge...";
  t.save = s.tpak_save_path[player][0] ? file_part(s.tpak_save_path[player])
                                       : "Default (runtime chooses)";
  if (t.save.size() > 159) t.save.resize(159);
  return t;
}

// Tests the same three conditions, in the same order, as page_input. The two must be changed
// together or the list will differ from what is drawn. The caller provides room for three labels.
int32_t input_card_rows(const LauncherModel* model, const char* out[3]) {
  int32_t n = 0;
  if (model_multitap_applies(model)) out[n++] = "Multitap";
  if (model_multitap_analog_applies(model)) out[n++] = "Multitap analog (hack)";
  if (model_has_stylus(model)) out[n++] = "Virtual Stylus";
  return n;
}

// Draws each character separately, since Dear ImGui has no letter spacing of its own: x advances
// by the glyph's width plus 2.2. The theme in use is taken if there is one, else the default
// filled into a local.
void page_player_row(int32_t player, const char* name) {
  const std::string text = player_row_text(player, name);
  UiTheme fallback;
  const UiTheme& t = ui_theme_in_use() ? *ui_theme_in_use() : *theme_default(&fallback);
  const ImU32 colour = ImGui::GetColorU32(theme_colour(t.link));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float size = ImGui::GetFontSize();
  draw->AddRectFilled(ImVec2(at.x, at.y + size * 0.12f), ImVec2(at.x + 3.0f, at.y + size * 0.9f),
                      colour, 1.5f);
  float x = at.x + 10.0f;
  for (char c : text) {
    const char glyph[2] = {c, 0};
    draw->AddText(ImVec2(x, at.y), colour, glyph);
    x += ImGui::CalcTextSize(glyph).x + 2.2f;
  }
  // Draw-list text takes no layout space, so this reserves the width reached and one line of
  // height; otherwise the next widget would be drawn over the heading.
  ImGui::Dummy(ImVec2(x - at.x, size));
  ImGui::Spacing();
}

// The model offers a toggle and not a setter, so the state is read once before the list is drawn
// and compared with the choice.
void page_pak_kind_combo(LauncherModel* model, int32_t player, float width) {
  if (!model) return;
  ImGui::PushID("pak");
  const bool on = model_tpak_active(model, player);
  ImGui::SetNextItemWidth(width);
  if (ImGui::BeginCombo("##pakkind", kPakKindNames[on ? 1 : 0])) {
    // Choosing the entry already in force must do nothing. Without the test on the current state,
    // clicking "None" with no pak in would toggle it on.
    if (ImGui::Selectable(kPakKindNames[0], !on) && on) model_toggle_tpak(model, player);
    if (ImGui::Selectable(kPakKindNames[1], on) && !on) model_toggle_tpak(model, player);
    ImGui::EndCombo();
  }
  ImGui::PopID();
}

// Places everything by absolute offsets from the starting cursor: the pak picture on the left, the
// cartridge and its buttons in a column 100 to the right, the battery save below. Players above 3
// are ignored because the transfer-pak settings are read for 0..3 only.
void section_draw_tpak_slot(LauncherModel* model, const UiTheme* theme, int32_t player) {
  if (!model || !theme || player < 0 || player > 3) return;
  const UiTheme& th = *theme;
  const TpakCardText text = tpak_card_text(model, player);
  const float avail = ImGui::GetContentRegionAvail().x;
  const float W = avail < 420.0f ? avail : 420.0f;
  // The column takes what the picture leaves, but at least 80. With 420 or more available w is
  // 320; with 150 it would be 50 and becomes 80.
  const float w = W - 100.0f > 80.0f ? W - 100.0f : 80.0f;
  const ImVec2 top = ImGui::GetCursorPos();
  const LauncherTexture& pak = model->window.textures.tpak_empty;
  // Without a loaded texture an empty box of the same size is laid out instead. The cartridge
  // picture below is handled the same way.
  if (pak.id && pak.width > 0 && pak.height > 0) ui_image_fit(pak, 88.0f, 112.0f);
  else ImGui::Dummy(ImVec2(88.0f, 112.0f));
  const float column = top.x + 100.0f;
  ImGui::SetCursorPos(ImVec2(column, top.y));
  // The host's cartridge record carries no colour: the empty cartridge picture stands in.
  const LauncherTexture& cart = model->window.textures.carts[0];
  if (cart.id && cart.width > 0 && cart.height > 0) ui_image_fit(cart, 28.0f, 28.0f);
  else ImGui::Dummy(ImVec2(28.0f, 28.0f));
  char fitted[160];
  ImGui::SetCursorPos(ImVec2(column + 32.0f, top.y + 2.0f));
  ImGui::TextColored(theme_colour(text.has_cartridge ? th.text : th.text_dim), "%s",
                     ui_fit_text(text.title.c_str(), w - 32.0f, fitted, sizeof fitted));
  ImGui::SetCursorPos(ImVec2(column + 32.0f, top.y + 2.0f + ImGui::GetFontSize() + 4.0f));
  ImGui::TextColored(theme_colour(th.text_dim), "%s", text.detail.c_str());
  ImGui::SetCursorPos(ImVec2(column, top.y + 48.0f));
  // The picker gets a callback that captures the model pointer and the player by value, so it does
  // not depend on this function's locals. The model itself must still exist when the callback
  // runs.
  if (ImGui::Button(text.button.c_str(), ImVec2(w, 28.0f)))
    picker_request_open_file(model, "Select Game Boy cartridge", {"*.gb", "*.gbc"},
                             "Game Boy cartridge (.gb .gbc)", [model, player](const char* path) {
                               model_set_tpak_cartridge(model, player, path);
                             });
  // Uses the text gathered at the start of the frame, so after a removal the empty card appears on
  // the next draw.
  if (text.has_cartridge) {
    ImGui::SetCursorPos(ImVec2(column, top.y + 80.0f));
    if (ImGui::Button("Remove", ImVec2(w, 26.0f))) {
      // The pak state is tested again after the removal and switched back on if it went off, so
      // taking out the cartridge does not also take out the accessory.
      model_remove_tpak_cartridge(model, player);
      if (!model_tpak_active(model, player)) model_toggle_tpak(model, player);  // the pak stays in
    }
  }
  // Returns to the left edge below the 112-high picture. This happens before the early return, so
  // an empty slot also ends with the cursor under the picture.
  ImGui::SetCursorPos(ImVec2(top.x, top.y + 122.0f));
  if (!text.has_cartridge) return;
  ImGui::TextColored(theme_colour(th.text_dim), "Battery save");
  ImGui::TextUnformatted(ui_fit_text(text.save.c_str(), W, fitted, sizeof fitted));
  // The two buttons and the gap between them add up to W. With W 420 and a gap of 8, each is 206
  // wide.
  const float half = (W - th.space_s) / 2.0f;
  if (ImGui::Button("Browse save...", ImVec2(half, 26.0f)))
    picker_request_open_file(model, "Select battery save", {"*.srm"},
                             "Game Boy battery save (.srm)", [model, player](const char* path) {
                               model_set_tpak_save(model, player, path);
                             });
  ImGui::SameLine(0.0f, th.space_s);
  if (ImGui::Button("Use default", ImVec2(half, 26.0f))) model_set_tpak_save(model, player, "");
}

// Draws nothing at all when no player has a pak in. Otherwise the column count and card width come
// from the card grid, from the number of cards and the available width.
void section_draw_tpak(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme) return;
  int32_t players[4];
  const int32_t n = tpak_card_players(model, players);
  if (n == 0) return;
  const float gap = theme->space_m;
  const float width = ImGui::GetContentRegionAvail().x;
  const int32_t columns = card_grid_columns(n, width, gap);
  const float card = card_grid_width(columns, width, gap);
  for (int32_t i = 0; i < n; ++i) {
    // The first card of each later row gets a gap above it, and the others continue the line. With
    // 3 cards in 2 columns, card 1 stands beside card 0 and card 2 starts a new row.
    if (i % columns != 0) ImGui::SameLine(0.0f, gap);
    else if (i > 0) ImGui::Dummy(ImVec2(0.0f, gap));
    const int32_t p = players[i];
    // Eight bytes are enough because tpak_card_players yields indices below 4 here, giving names
    // such as "pk3" and "pak3".
    char outer[8], inner[8];
    std::snprintf(outer, sizeof outer, "pk%d", p);
    std::snprintf(inner, sizeof inner, "pak%d", p);
    // The outer child is borderless and without background, and holds the bordered card. Both must
    // be closed, inner first, after the ID scope is popped.
    compat::begin_auto_height_child(outer, card, false, ImGuiWindowFlags_NoBackground);
    compat::begin_auto_height_child(inner, card, true);
    ImGui::PushID(p);
    page_player_row(p, kPakKindNames[1]);
    section_draw_tpak_slot(model, theme, p);
    ImGui::PopID();
    compat::end_auto_height_child();
    compat::end_auto_height_child();
  }
}

// Takes one of two forms: a single card with the password and save tools, or one card per
// memory-card slot. The second needs a profile whose save section mode is kSaveSectionAlways.
void section_draw_save(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme) return;
  const ConsoleProfile* profile = model->profile;
  if (!profile || profile->save_section_mode != kSaveSectionAlways) {
    begin_card("save");
    ui_section_header("SAVES");
    page_password_and_save(model, theme);
    compat::end_auto_height_child();
    return;
  }
  const int32_t n = memcard_card_count(profile->save_slot_count);
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  PageUiState& ui = model->pages;
  // A request to stretch is honoured only with more than 180 of height left; otherwise the cards
  // fall back to the height of their contents.
  ui.dash_save_stretch = ui.dash_save_stretch && avail.y > 180.0f;
  const float gap = theme->space_m;
  const float card = memcard_card_width(avail.x);
  // Adding one gap to the width accounts for the last card having none after it. With 1000
  // available, a gap of 12 and cards of 300, 1012 / 312 gives 3, which is then limited to the
  // number of cards. The result is kept at 1 or more, as the loop divides by it.
  const int32_t fit = int32_t((avail.x + gap) / (card + gap));
  const int32_t columns = fit < 1 ? 1 : (fit < n ? fit : n);
  for (int32_t i = 0; i < n; ++i) {
    if (i % columns != 0) ImGui::SameLine(0.0f, gap);
    else if (i > 0) ImGui::Dummy(ImVec2(0.0f, gap));
    char outer[8], inner[8];
    std::snprintf(outer, sizeof outer, "mcc%d", i);
    std::snprintf(inner, sizeof inner, "mcp%d", i);
    if (ui.dash_save_stretch) {
      // A height of 0 makes the child fill the space that remains. EndChild is called whatever
      // BeginChild returns, as Dear ImGui requires for child windows.
      ImGui::BeginChild(outer, ImVec2(card, 0.0f), false, ImGuiWindowFlags_NoBackground);
      ImGui::BeginChild(inner, ImVec2(card, 0.0f), true, ImGuiWindowFlags_NoScrollbar);
      page_memory_cards(model, theme, i);
      ImGui::EndChild();
      ImGui::EndChild();
    } else {
      compat::begin_auto_height_child(outer, card, false, ImGuiWindowFlags_NoBackground);
      compat::begin_auto_height_child(inner, card, true);
      page_memory_cards(model, theme, i);
      compat::end_auto_height_child();
      compat::end_auto_height_child();
    }
  }
  // The request lasts for one draw. Whoever wants stretched cards has to set it again before the
  // next one.
  ui.dash_save_stretch = 0;
}

// The text field writes straight into the settings' nickname buffer, and the buffer's size is
// passed along so that Dear ImGui limits the input to it. No model function is called on an edit.
void section_draw_identity(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme) return;
  begin_card("identity");
  ui_section_header("ONLINE");
  ImGui::TextUnformatted("Player name");
  ImGui::SetNextItemWidth(-1.0f);
  // Kept with the other settings when the launcher saves them.
  ImGui::InputTextWithHint("##identity_name", "console default", model->settings.netplay_nickname,
                           sizeof model->settings.netplay_nickname);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "The name other players see online (the console nickname). Leave empty for the default.");
  if (model->offer.identity_note && model->offer.identity_note[0]) {
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(theme->text_dim));
    // The note is passed as an argument and not as the format, so a percent sign in the host's
    // text is printed as it is.
    ImGui::TextWrapped("%s", model->offer.identity_note);
    ImGui::PopStyleColor();
  }
  compat::end_auto_height_child();
}

// Each row appears only if its feature applies, so the card can hold from none to three
// checkboxes. The two helpers below depend on being called in place: gap before a checkbox, tip
// right after it.
void page_input(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme) return;
  ui_section_header("INPUT");
  bool first = true;
  // Adds space before every row but the first one drawn, whichever that is. A fixed spacer per row
  // would leave an empty strip when the rows above are absent.
  const auto gap = [&] {
    if (!first) ImGui::Dummy(ImVec2(0.0f, theme->space_s));
    first = false;
  };
  // IsItemHovered refers to the last item submitted, so nothing may be drawn between the checkbox
  // and this call. Text wraps 320 to the right of the tooltip's start.
  const auto tip = [](const char* text) {
    if (!ImGui::IsItemHovered()) return;  // this Dear ImGui has no hover delay flag
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 320.0f);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  };
  if (model_multitap_applies(model)) {
    gap();
    // The checkbox changes this copy only. The model is toggled when the copy differs from its
    // present state, so the toggle moves it to the value the user chose.
    bool on = model_multitap_enabled(model);
    if (ImGui::Checkbox("Multitap", &on) && on != model_multitap_enabled(model))
      model_toggle_multitap(model);
    tip("Enable SCPH-1070 multitap for 3+ player seats. Off limits Play Local to two native "
        "controller ports. Netplay lobbies with 3 or more players always use multitap.");
  }
  if (model_multitap_analog_applies(model)) {
    gap();
    bool on = model_multitap_analog_enabled(model);
    if (ImGui::Checkbox("Multitap analog (hack)", &on) && on != model_multitap_analog_enabled(model))
      model_toggle_multitap_analog(model);
    tip("Allow DualShock sticks on multitap tap seats (not faithful — many titles expect "
        "digital taps). Saved to game.toml / settings. Netplay hosts can enforce this for the "
        "lobby.");
  }
  if (model_has_stylus(model)) {
    gap();
    bool on = model_virtual_stylus_enabled(model);
    if (ImGui::Checkbox("Virtual Stylus", &on) && on != model_virtual_stylus_enabled(model))
      model_toggle_virtual_stylus(model);
  }
}

// Adds the card frame around page_input, which draws only the header and rows and so can also be
// placed inside another container.
void section_draw_input(LauncherModel* model, const UiTheme* theme) {
  begin_card("input");
  page_input(model, theme);
  compat::end_auto_height_child();
}
