// Player cards and the input-source list (see player_cards.h).
#include "launcher/pages/player_cards.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/text.h"
#include "launcher/bindings/bind_store.h"
#include "launcher/bindings/pad_devices.h"
#include "launcher/bindings/snes_pad_map.h"
#include "launcher/console_profiles.h"
#include "launcher/gamepad_list.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_model.h"
#include "launcher/pages/setting_rows.h"
#include "launcher/window/imgui_compat.h"
#include "launcher/window/textures.h"
#include "launcher/window/ui_kit.h"

namespace {

const char* shown_pad_name(const char* name) {
  return (!name || !*name || std::strcmp(name, "Gamepad") == 0) ? "Controller" : name;
}

InputSourceEntry plain_entry(const char* label, int32_t source, bool selected) {
  InputSourceEntry e{};
  common::copy_text(e.label, sizeof e.label, label);
  e.source = source;
  e.with_mouse = -1;
  e.selected = selected;
  e.enabled = true;
  return e;
}

}  // namespace

int32_t input_source_entries(const LauncherModel* model, int32_t player, InputSourceEntry* out,
                             int32_t capacity) {
  if (!model || !out || capacity < 1 || player < 0 || player > 7) return 0;
  const LauncherSettings& s = model->settings;
  const int32_t source = s.input_source[player];
  int32_t n = 0;
  const auto add = [&](const InputSourceEntry& e) {
    if (n < capacity) out[n++] = e;
  };
  add(plain_entry("None", 0, source == 0));
  if (model->mouse_option && player == 0) {
    InputSourceEntry km = plain_entry("Keyboard + Mouse", 1, source == 1 && s.mouse_enabled);
    km.with_mouse = 1;
    add(km);
    InputSourceEntry k = plain_entry("Keyboard", 1, source == 1 && !s.mouse_enabled);
    k.with_mouse = 0;
    add(k);
  } else {
    add(plain_entry("Keyboard", 1, source == 1));
  }
  // The gamepads: the player's own (connected or not), then every connected one, by GUID.
  InputSourceEntry pads[32];
  int32_t pad_count = 0;
  const auto find_pad = [&](const char* guid) {
    for (int32_t i = 0; i < pad_count; ++i)
      if (std::strcmp(pads[i].guid, guid) == 0) return i;
    return -1;
  };
  const auto add_pad = [&](const char* guid, const char* name, int32_t device, bool connected) {
    if (!guid[0] || pad_count >= 32 || find_pad(guid) >= 0) return;
    InputSourceEntry& e = pads[pad_count++];
    e = InputSourceEntry{};
    common::copy_text(e.guid, sizeof e.guid, guid);
    common::copy_text(e.name, sizeof e.name, shown_pad_name(name));
    e.source = 2;
    e.device = device;
    e.with_mouse = -1;
    e.enabled = connected;  // reused below as "connected"
  };
  const int32_t listed = g_launcher_gamepad_count < kLauncherGamepadCapacity
                             ? g_launcher_gamepad_count
                             : kLauncherGamepadCapacity;
  // The disc console first offers the pads its input.ini remembers, connected or not; a
  // connected one gives its device and, unless the player named the pad, its own name.
  if (model->profile && model->profile->id && std::strcmp(model->profile->id, "psx") == 0) {
    char guid[40], name[64];
    for (int32_t i = 0; bind_disc_known_pad_at(i, guid, sizeof guid, name, sizeof name); ++i) {
      int32_t device = 0;
      bool connected = false;
      std::string shown = name;
      for (int32_t k = 0; k < listed; ++k) {
        if (std::strcmp(g_launcher_gamepads[k].guid, guid) != 0) continue;
        device = g_launcher_gamepads[k].instance_id;
        connected = true;
        const char* live = g_launcher_gamepads[k].name;
        if (!bind_disc_pad_name_is_custom(guid) && live[0] && std::strcmp(live, "Gamepad") != 0)
          shown = live;
        break;
      }
      add_pad(guid, shown.c_str(), device, connected);
    }
  }
  if (source == 2 && s.pad_guid[player][0]) {
    int32_t device = model->pad_instance[player];
    bool connected = false;
    for (int32_t i = 0; i < listed; ++i)
      if (std::strcmp(g_launcher_gamepads[i].guid, s.pad_guid[player]) == 0) {
        device = g_launcher_gamepads[i].instance_id;
        connected = true;
        break;
      }
    add_pad(s.pad_guid[player], model->pad_name[player], device, connected);
  }
  for (int32_t i = 0; i < listed; ++i)
    add_pad(g_launcher_gamepads[i].guid, g_launcher_gamepads[i].name,
            g_launcher_gamepads[i].instance_id, true);
  const int32_t players = model_controller_count(model);
  for (int32_t i = 0; i < pad_count; ++i) {
    InputSourceEntry e = pads[i];
    const bool connected = e.enabled;
    bool taken = false;
    for (int32_t other = 0; other < players && other < 8; ++other)
      if (other != player && s.input_source[other] == 2 &&
          std::strcmp(s.pad_guid[other], e.guid) == 0)
        taken = true;
    std::snprintf(e.label, sizeof e.label, connected ? "%s" : "%s (disconnected)", e.name);
    e.selected = source == 2 && std::strcmp(s.pad_guid[player], e.guid) == 0;
    e.enabled = !taken;
    add(e);
  }
  if (pad_count == 0) {
    InputSourceEntry none = plain_entry("(no gamepad connected)", -1, false);
    none.enabled = false;
    add(none);
  }
  return n;
}

void model_choose_input_source(LauncherModel* model, int32_t player, const InputSourceEntry& e) {
  if (!model || e.source < 0) return;
  const char* id = model->profile && model->profile->id ? model->profile->id : "";
  if (e.source != 2) {
    model_set_input_source(model, player, e.source, 0, nullptr, nullptr);
    if (std::strcmp(id, "psx") == 0) bind_refresh_all_labels(model);
    return;
  }
  model_set_input_source(model, player, 2, e.device, e.name, e.guid);
  // The chosen pad brings its stored profile: name, dead zone and bindings.
  if (std::strcmp(id, "psx") == 0) {
    bind_disc_pad_apply(model, player);
    bind_refresh_all_labels(model);
  } else if (std::strcmp(id, "n64") == 0) {
    bind_refresh_all_labels(model);
  } else if (std::strcmp(id, "snes") == 0) {
    snes_controller_apply(model, player + 1);
    bind_refresh_all_labels(model);
  }
}

void page_controller(LauncherModel* model, int32_t player) {
  InputSourceEntry entries[40];
  const int32_t n = input_source_entries(model, player, entries, 40);
  for (int32_t i = 0; i < n; ++i) {
    const InputSourceEntry& e = entries[i];
    ImGui::PushID(i);
    ImGui::BeginDisabled(!e.enabled);
    if (ImGui::Selectable(e.label, e.selected) && e.enabled) {
      if (e.with_mouse >= 0)
        model_use_keyboard_input(model, e.with_mouse);
      else
        model_choose_input_source(model, player, e);
    }
    ImGui::EndDisabled();
    ImGui::PopID();
  }
}

// Each column's share of the width, gap included, is at least 300: two cards side by side
// from 600 pixels, each (600 - 16) / 2 wide.
int32_t card_grid_columns(int32_t cards, float width, float gap) {
  (void)gap;
  int32_t fit = static_cast<int32_t>(width / 300.0f);
  if (fit < 1) fit = 1;
  return cards < fit ? (cards < 1 ? 1 : cards) : fit;
}

float card_grid_width(int32_t columns, float width, float gap) {
  const float w = (width - float(columns - 1) * gap) / float(columns);
  return w < 1.0f ? width : w;
}

void page_player_assignment(LauncherModel* model, const UiTheme* theme, int32_t player,
                            float width) {
  if (!model || !theme || player < 0 || player > 7) return;
  char id[16];
  std::snprintf(id, sizeof id, "player%d", player);
  compat::begin_auto_height_child(id, width, true);
  ImGui::PushID(player);
  char title[32];
  std::snprintf(title, sizeof title, "%s %d", "PLAYER", player + 1);
  ui_section_header(title);
  // The pad picture, 120 x 78 at most, centred.
  const LauncherTexture* texture = &g_launcher_textures.pad;
  const float inner = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (inner > 120.0f ? (inner - 120.0f) / 2.0f : 0.0f));
  if (texture && texture->width > 0 && texture->height > 0)
    ui_image_fit(*texture, 120.0f, 78.0f);
  else
    ImGui::Dummy(ImVec2(120.0f, 78.0f));
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  ImGui::SetNextItemWidth(-1.0f);
  if (ImGui::BeginCombo("##src", model_input_source_label(model, player))) {
    page_controller(model, player);
    ImGui::EndCombo();
  }
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  const float half = ImGui::GetContentRegionAvail().x / 2.0f - theme->space_s;
  if (ImGui::Button("Configure", ImVec2(half, 32.0f))) model_open_controller_config(model, player);
  ImGui::SameLine(0.0f, theme->space_s);
  const bool connected = model->settings.input_source[player] != 0;
  const char* state = connected ? "connected" : "not assigned";
  const ImVec4 colour = theme_colour(connected ? theme->ok : theme->text_dim);
  // Dot and text drawn centred in the 32-pixel row, then an item of their size.
  const ImVec2 text_size = ImGui::CalcTextSize(state);
  const float block_w = 18.0f + text_size.x;
  const float rest = ImGui::GetContentRegionAvail().x;
  const ImVec2 row = ImGui::GetCursorScreenPos();
  const float left = row.x + (rest > block_w ? (rest - block_w) / 2.0f : 0.0f);
  const float mid = row.y + 16.0f;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImU32 dot = ImGui::GetColorU32(colour);
  if (connected)
    draw->AddCircleFilled(ImVec2(left + 5.0f, mid), 5.0f, dot);
  else
    draw->AddCircle(ImVec2(left + 5.0f, mid), 5.0f, dot, 0, 1.5f);
  draw->AddText(ImVec2(left + 18.0f, mid - text_size.y / 2.0f), dot, state);
  ImGui::Dummy(ImVec2(rest > 1.0f ? rest : 1.0f, 32.0f));
  ImGui::PopID();
  compat::end_auto_height_child();
}

void section_draw_controller(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme || model->controller_cards_hidden) return;
  int32_t n = model_controller_count(model);
  n = n < 1 ? 1 : (n > 8 ? 8 : n);
  const float gap = theme->space_m;
  const float width = ImGui::GetContentRegionAvail().x;
  const int32_t columns = card_grid_columns(n, width, gap);
  const float card = card_grid_width(columns, width, gap);
  for (int32_t i = 0; i < n; ++i) {
    if (i % columns != 0)
      ImGui::SameLine(0.0f, gap);
    else if (i > 0)
      ImGui::Dummy(ImVec2(0.0f, gap));
    char id[8];
    std::snprintf(id, sizeof id, "pc%d", i);
    compat::begin_auto_height_child(id, card, false, ImGuiWindowFlags_NoBackground);
    page_player_assignment(model, theme, i, card);
    compat::end_auto_height_child();
  }
}
