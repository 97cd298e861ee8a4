// The controller configuration page (see controller_page.h).
#include "launcher/pages/controller_page.h"

#include <cstdio>
#include <cstring>

#include "launcher/audio_sensor_settings.h"
#include "launcher/bindings/pad_devices.h"
#include "launcher/console_profiles.h"
#include "launcher/gamepad_list.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_storage.h"
#include "launcher/bindings/bind_store.h"
#include "launcher/pages/assist_page.h"
#include "launcher/pages/binding_table.h"
#include "launcher/pages/dashboard_cards.h"
#include "launcher/pages/pad_profile_buttons.h"
#include "launcher/pages/player_cards.h"
#include "launcher/pages/setting_rows.h"
#include "launcher/pages/zapper_card.h"
#include "launcher/window/imgui_compat.h"
#include "launcher/window/ui_kit.h"

namespace {

// Indexed by the same 0..2 as settings.mouse_button_row in mouse_card, so the order of the names
// decides which physical button each row edits.
constexpr const char* kMouseButtonNames[3] = {"Left click", "Right click", "Middle click"};

// Leaves the cursor on the same line, so the control drawn next lands to the right of the label.
// AlignTextToFramePadding lowers the text to the baseline of that framed control.
void row_label(const char* label, const UiTheme* theme) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(theme_colour(theme->text_dim), "%s", label);
  ImGui::SameLine(0.0f, theme->space_m);
}

// Opens a bordered child over the full content width. Each call must be matched by end_card, which
// page_controller_config does around the card's drawing function.
void begin_card(const char* id) {
  compat::begin_auto_height_child(id, ImGui::GetContentRegionAvail().x, true);
}
void end_card() { compat::end_auto_height_child(); }

// Player is 0-based here and shown 1-based, so player 0 reads "PLAYER 1".
void source_card(LauncherModel* model, const UiTheme* theme, int32_t player) {
  ImGui::TextColored(theme_colour(theme->link), "%s %d", "CONTROLLER - PLAYER", player + 1);
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(theme_colour(theme->text_dim), "Input source");
  ImGui::SameLine(0.0f, theme->space_m);
  ImGui::SetNextItemWidth(200.0f);
  // The list is filled by page_controller only while the combo is open. EndCombo belongs inside
  // the branch, because Dear ImGui allows it only after BeginCombo returned true.
  if (ImGui::BeginCombo("##csrc", model_input_source_label(model, player))) {
    page_controller(model, player);
    ImGui::EndCombo();
  }
  page_pad_profile_buttons(model, player, theme);
  row_label("Deadzone", theme);
  // The slider edits a copy, and the setting changes only through model_set_deadzone when the
  // slider reports an edit.
  int value = model->settings.deadzone[player];
  ImGui::SetNextItemWidth(240.0f);
  // The range normally ends at 50, but a stored value above that, such as 80, widens it to 100 so
  // that it can be shown and dragged down. Once the value is 50 or less, the next frame uses the
  // short range again. AlwaysClamp also holds typed values to the current range.
  if (ImGui::SliderInt("##dz", &value, 0, value > 50 ? 100 : 50, "%d%%",
                       ImGuiSliderFlags_AlwaysClamp))
    model_set_deadzone(model, player, value);
}

// The kind combo comes first and the slot is tested after it, so the test reads the pak state as
// the combo left it. The player's ID scope keeps the widget ids of different players apart.
void pak_card(LauncherModel* model, const UiTheme* theme, int32_t player) {
  ImGui::PushID(player);
  ui_section_header("CONTROLLER PAK");
  page_pak_kind_combo(model, player, ImGui::GetContentRegionAvail().x);
  if (model_tpak_active(model, player)) {
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    section_draw_tpak_slot(model, theme, player);
  }
  ImGui::PopID();
}

// Each row shows one index across three tables: kCameraActions, the model's pad_map_labels and
// kCameraPadDefaults. Only the keyboard column can be changed here; the gamepad column is fixed
// text.
void camera_card(LauncherModel* model, const UiTheme* theme) {
  // Called before the table, which reads its button texts from pad_map_labels.
  bind_refresh_camera_labels(model);
  ui_section_header("3D CAMERA");
  ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(theme->text_dim));
  ImGui::TextWrapped(
      "Active while the enabled Voxel mod is running. Right-stick look is the gamepad default; "
      "keyboard actions use the numpad.");
  ImGui::PopStyleColor();
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp;
  if (ImGui::BeginTable("camera_binds", 3, flags)) {
    ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 1.2f);
    ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn("Gamepad default", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableHeadersRow();
    for (int32_t row = 0; row < kCameraRowCount; ++row) {
      // Several buttons can carry the same text, such as two rows with equal labels. Dear ImGui
      // derives ids from the label, so the row number is needed to tell them apart.
      ImGui::PushID(row);
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(kCameraActions[row]);
      ImGui::TableNextColumn();
      // Both tests are needed: the mode says that a camera key is awaited, the index says for
      // which row. The result is kept in a local because the button below may start a capture;
      // push and pop of the colour must see the same answer or the style stack becomes unbalanced.
      const bool capturing = model->capture_mode == kCapturePadMap && model->pad_map_index == row;
      if (capturing) ImGui::PushStyleColor(ImGuiCol_Button, theme_colour(theme->accent));
      if (ImGui::Button(capturing ? "[ press a key... ]" : model->pad_map_labels[row],
                        ImVec2(-1.0f, 0.0f)))
        model_begin_pad_map_capture(model, row);
      if (capturing) ImGui::PopStyleColor();
      ImGui::TableNextColumn();
      ImGui::TextColored(theme_colour(theme->text_dim), "%s", kCameraPadDefaults[row]);
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  if (ImGui::Button("Reset Camera Bindings")) bind_reset_camera_keys(model);
  // Read again after the buttons and without the row index, so the hint appears whichever row is
  // listening.
  if (model->capture_mode == kCapturePadMap) {
    ImGui::SameLine();
    ImGui::TextColored(theme_colour(theme->warn), "Listening... (Esc cancels, Backspace unbinds)");
  }
}

// The settings here are not per player: one sensitivity, one pair of invert flags and one row for
// each of three mouse buttons. A mouse button stores an index into the profile's buttons, with a
// negative value for none.
void mouse_card(LauncherModel* model, const UiTheme* theme) {
  ui_section_header("MOUSE");
  row_label("Sensitivity", theme);
  float sensitivity = model->settings.mouse_sensitivity;
  ImGui::SetNextItemWidth(200.0f);
  if (ImGui::SliderFloat("##msens", &sensitivity, 0.01f, 0.5f, "%.2f"))
    model_set_mouse_sensitivity(model, sensitivity);
  // The checkbox flips a local copy, and the model is then asked to toggle its own flag. The copy
  // is taken afresh every frame, so the box follows the model.
  bool invert_x = model->settings.mouse_invert_x != 0;
  if (ImGui::Checkbox("Invert X", &invert_x)) model_toggle_mouse_invert_x(model);
  bool invert_y = model->settings.mouse_invert_y != 0;
  if (ImGui::Checkbox("Invert Y", &invert_y)) model_toggle_mouse_invert_y(model);
  const ConsoleProfile* p = model->profile;
  // Without a profile the count is 0. Then bound is false and the list loop does not run, so p is
  // not dereferenced when it is null.
  const int32_t count = p ? p->button_count : 0;
  for (int32_t b = 0; b < 3; ++b) {
    ImGui::PushID(b);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_colour(theme->text_dim), "%s", kMouseButtonNames[b]);
    ImGui::SameLine(0.0f, theme->space_m);
    const int32_t row = model->settings.mouse_button_row[b];
    // The stored row can be outside the current profile's buttons. With 10 buttons, row 12 fails
    // the test and the preview reads "None" instead of indexing past the table.
    const bool bound = row >= 0 && row < count;
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::BeginCombo("##mbtn", bound ? p->buttons[row].name : "None")) {
      if (ImGui::Selectable("None", row < 0)) model_set_mouse_button_bind(model, b, -1);
      for (int32_t r = 0; r < count; ++r)
        if (ImGui::Selectable(p->buttons[r].name, r == row)) model_set_mouse_button_bind(model, b, r);
      ImGui::EndCombo();
    }
    ImGui::PopID();
  }
}

// Reads index 0 of the input settings throughout, which fits controller_page_cards adding this
// card for player 0 alone. The meter shows the live gyro rate after scaling by the sensitivity set
// above it.
void motion_card(LauncherModel* model, const UiTheme* theme) {
  ui_section_header("MOTION");
  row_label("Gyro sensitivity", theme);
  float sensitivity = model->settings.gyro_sensitivity;
  ImGui::SetNextItemWidth(200.0f);
  if (ImGui::SliderFloat("##gyrosens", &sensitivity, 0.25f, 4.0f, "%.2fx"))
    model_set_gyro_sensitivity(model, sensitivity);
  const LauncherGamepadInfo* pad = nullptr;
  if (model->settings.input_source[0] == kInputSourceGamepad) {
    // The count is also limited by the capacity of the rows, so a larger count cannot carry the
    // loop past the array.
    for (int32_t i = 0; i < model->gamepads.count && i < kLauncherGamepadCapacity; ++i) {
      const LauncherGamepadInfo& g = model->gamepads.rows[i];
      // A pad matches by its instance id or by its stored GUID, and the first matching row ends
      // the search. Zero ids and blank GUIDs are excluded, since two unset values would otherwise
      // compare equal and select an unrelated pad.
      if ((model->pad_instance[0] != 0 && model->pad_instance[0] == g.instance_id) ||
          (model->settings.pad_guid[0][0] && g.guid[0] &&
           std::strcmp(model->settings.pad_guid[0], g.guid) == 0)) {
        pad = &g;
        break;
      }
    }
  }
  // With no pad or no gyro reading the rate is 0, so the meter still draws, with its marker at the
  // centre.
  const float rate = pad && pad->gyro_valid ? pad->gyro_z : 0.0f;
  const float output = gyro_meter_output(rate, model->settings.gyro_sensitivity);
  ImGui::TextUnformatted(!pad ? "No gyro controller detected"
                         : pad->gyro_valid ? pad->name
                                           : "Selected controller has no gyro sensor");
  const float width = ImGui::GetContentRegionAvail().x < 360.0f ? ImGui::GetContentRegionAvail().x
                                                                 : 360.0f;
  const ImVec2 a = ImGui::GetCursorScreenPos();
  // Drawing through the draw list does not move the layout cursor, so this item reserves the
  // meter's space. Its width is kept at 1 or more because Dear ImGui rejects a zero-sized
  // invisible button. The corner a has to be read before it.
  ImGui::InvisibleButton("##gyro_meter", ImVec2(width > 1.0f ? width : 1.0f, 26.0f));
  const ImVec2 b(a.x + width, a.y + 26.0f);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(a, b, ImGui::GetColorU32(theme_colour(theme->control_bg)), theme->radius_s);
  draw->AddRect(a, b, ImGui::GetColorU32(theme_colour(theme->border)), theme->radius_s);
  const float centre = a.x + width / 2.0f;
  // Five tick lines, 0.2 of the width apart. At width 360 they stand 72 and 144 pixels either side
  // of the thicker centre line.
  for (int32_t i = -2; i <= 2; ++i) {
    const float x = centre + float(i) * width * 0.2f;
    draw->AddLine(ImVec2(x, a.y + 7.0f), ImVec2(x, b.y - 7.0f),
                  ImGui::GetColorU32(theme_colour(i == 0 ? theme->text_dim : theme->border)),
                  i == 0 ? 2.0f : 1.0f);
  }
  // The divisor is the limit used by gyro_meter_output, so the fraction stays within -1..1 and the
  // marker inside the frame. For example, output 768 gives 0.5, and at width 360 the marker is 90
  // pixels right of centre. Changing one limit means changing the other.
  const float fraction = output / 1536.0f;
  const float x = centre + width * fraction * 0.5f;
  // The rectangle needs its left edge first, so the ends swap for a negative fraction. At 0 there
  // is no bar, only the marker.
  if (fraction != 0.0f)
    draw->AddRectFilled(ImVec2(fraction < 0 ? x : centre, a.y + 9.0f),
                        ImVec2(fraction < 0 ? centre : x, b.y - 9.0f),
                        ImGui::GetColorU32(theme_colour(theme->accent)), 3.0f);
  draw->AddLine(ImVec2(x, a.y + 3.0f), ImVec2(x, b.y - 3.0f),
                ImGui::GetColorU32(theme_colour(pad && pad->gyro_valid ? theme->ok : theme->warn)),
                3.0f);
  ImGui::Text("Output %+.0f / 1536   Sensor %+.2f rad/s", output, rate);
  ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(theme->text_dim));
  ImGui::TextWrapped(
      "A compatible controller motion sensor is used automatically. Mouse drag remains "
      "available as a fallback.");
  ImGui::PopStyleColor();
}

}  // namespace

// The row index ties this table to kCameraPadDefaults and pad_map_labels, so their order must
// agree. The array size is fixed: an entry left out would compile as a null pointer.
const char* const kCameraActions[kCameraRowCount] = {
    "Look up",   "Look down", "Look left",       "Look right",     "Roll left",  "Roll right",
    "Zoom in",   "Zoom out",  "Sprites smaller", "Sprites larger", "Reset view", "Toggle Voxel 3D"};
const char* const kCameraPadDefaults[kCameraRowCount] = {
    "Right stick up", "Right stick down", "Right stick left", "Right stick right", "-", "-",
    "-",              "-",                "-",                "-",                 "-", "-"};

// A missing model, table or callback counts as no camera. The search stops at the first feature
// that is both enabled and has camera controls.
bool controller_page_has_camera(const LauncherModel* model) {
  const ModOps* ops = model ? model->mod_ops : nullptr;
  if (!ops || !ops->feature_count || !ops->get_feature) return false;
  const int32_t n = ops->feature_count(ops->user_data);
  for (int32_t i = 0; i < n; ++i) {
    // Cleared on each pass, so no flag from the previous feature carries over.
    ModFeature feature{};
    if (ops->get_feature(ops->user_data, i, &feature) && feature.enabled && feature.camera_controls)
      return true;
  }
  return false;
}

// At sensitivity 1, a rate of -2 gives 256 and the limit is reached at 12 rad/s. At sensitivity 4
// it is reached at 3 rad/s.
float gyro_meter_output(float rate, float sensitivity) {
  const float output = -rate * 128.0f * sensitivity;
  return output < -1536.0f ? -1536.0f : (output > 1536.0f ? 1536.0f : output);
}

// Decides which cards apply and in what order, without drawing, so page_controller_config only has
// to walk the result. The ids are string literals, so the caller need not free or copy them.
int32_t controller_page_cards(const LauncherModel* model, const char** out, int32_t capacity) {
  if (!model || !out) return 0;
  // The mask keeps the index within 0..7 for any stored value: 9 becomes 1.
  const int32_t player = model->current_player & 7;
  int32_t n = 0;
  // Ids beyond the capacity are dropped, and the returned count covers only those written.
  const auto add = [&](const char* id) {
    if (n < capacity) out[n++] = id;
  };
  add("cfg_src");
  if (player < model_pak_slot_count(model)) add("cfg_pak");
  if (model->offer.mouse_option && model->settings.input_source[player] == kInputSourceKeyboard) add("cfg_mouse");
  if (player == 0 && model->offer.gyro_sensitivity_option) add("cfg_motion");
  if (player == 0 && controller_page_has_camera(model)) add("cfg_camera");
  // Hiding the binding table also leaves out the zapper and assist cards, because the function
  // returns before they are considered.
  if (model->offer.hide_binding_table) return n;
  add("cfg_binds");
  if (model->offer.zapper_option) add("cfg_zapper");
  if (model->offer.assist_count > 0 && model->offer.assist_names) add("cfg_assist_binds");
  return n;
}

// Asks controller_page_cards for the ids, then opens a card for each, draws its contents by id and
// closes it. The same id serves as the child window's id.
void page_controller_config(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme) return;
  const int32_t player = model->current_player & 7;
  // A disc-console gamepad player known only by GUID gets its stored or fallback name.
  if (console_family(model->profile) == ConsoleFamily::kPsx &&
      model->settings.input_source[player] == kInputSourceGamepad && model->settings.pad_guid[player][0] &&
      !model->pad_name[player][0])
    bind_disc_pad_fill_names(model);
  // Eight places match the eight ids controller_page_cards can add. A ninth card needs a larger
  // array and capacity here, or it would be dropped.
  const char* cards[8];
  const int32_t n = controller_page_cards(model, cards, 8);
  for (int32_t i = 0; i < n; ++i) {
    begin_card(cards[i]);
    // An id without a branch in this chain would draw an empty card, so a new id must be added in
    // both functions.
    if (std::strcmp(cards[i], "cfg_src") == 0) source_card(model, theme, player);
    else if (std::strcmp(cards[i], "cfg_pak") == 0) pak_card(model, theme, player);
    else if (std::strcmp(cards[i], "cfg_camera") == 0) camera_card(model, theme);
    else if (std::strcmp(cards[i], "cfg_mouse") == 0) mouse_card(model, theme);
    else if (std::strcmp(cards[i], "cfg_motion") == 0) motion_card(model, theme);
    else if (std::strcmp(cards[i], "cfg_binds") == 0) page_binding_table(model, theme);
    else if (std::strcmp(cards[i], "cfg_zapper") == 0) page_zapper_card(model, theme);
    else if (std::strcmp(cards[i], "cfg_assist_binds") == 0) page_assist_shortcuts_table(model, theme);
    end_card();
  }
}

void section_draw_controller_config(LauncherModel* model, const UiTheme* theme) {
  page_controller_config(model, theme);
}
