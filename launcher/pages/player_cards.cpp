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
#include "launcher/launcher_storage.h"
#include "launcher/netplay_ops.h"
#include "launcher/pages/dashboard_cards.h"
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
  if (model->offer.mouse_option && player == 0) {
    InputSourceEntry km = plain_entry("Keyboard + Mouse", 1, source == 1 && s.mouse_enabled);
    km.with_mouse = 1;
    add(km);
    InputSourceEntry k = plain_entry("Keyboard", 1, source == 1 && !s.mouse_enabled);
    k.with_mouse = 0;
    add(k);
  } else {
    add(plain_entry("Keyboard", 1, source == 1));
  }
  const int32_t listed = model->gamepads.count < kLauncherGamepadCapacity
                             ? model->gamepads.count
                             : kLauncherGamepadCapacity;
  // The NES lists each connected device on its own, so two pads of one GUID stay apart: the
  // player's device decides, its GUID only when no device was stored.
  if (console_family(model->profile) == ConsoleFamily::kNes) {
    for (int32_t i = 0; i < listed; ++i) {
      const LauncherGamepadInfo& g = model->gamepads.rows[i];
      const int32_t device = s.pad_device[player];
      InputSourceEntry e = plain_entry(g.name, 2, false);
      common::copy_text(e.guid, sizeof e.guid, g.guid);
      common::copy_text(e.name, sizeof e.name, g.name);
      e.device = g.instance_id;
      e.selected = source == 2 && ((device != 0 && device == g.instance_id + 1) ||
                                   (device == 0 && s.pad_guid[player][0] &&
                                    std::strcmp(s.pad_guid[player], g.guid) == 0));
      add(e);
    }
    if (listed == 0) {
      InputSourceEntry none = plain_entry("(no gamepad connected)", -1, false);
      none.enabled = false;
      add(none);
    }
    return n;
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
  // The disc console first offers the pads its input.ini remembers, connected or not; a
  // connected one gives its device and, unless the player named the pad, its own name.
  if (console_family(model->profile) == ConsoleFamily::kPsx) {
    char guid[40], name[64];
    for (int32_t i = 0; bind_disc_known_pad_at(model, i, guid, sizeof guid, name, sizeof name);
         ++i) {
      int32_t device = 0;
      bool connected = false;
      std::string shown = name;
      for (int32_t k = 0; k < listed; ++k) {
        if (std::strcmp(model->gamepads.rows[k].guid, guid) != 0) continue;
        device = model->gamepads.rows[k].instance_id;
        connected = true;
        const char* live = model->gamepads.rows[k].name;
        if (!bind_disc_pad_name_is_custom(model, guid) && live[0] &&
            std::strcmp(live, "Gamepad") != 0)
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
      if (std::strcmp(model->gamepads.rows[i].guid, s.pad_guid[player]) == 0) {
        device = model->gamepads.rows[i].instance_id;
        connected = true;
        break;
      }
    add_pad(s.pad_guid[player], model->pad_name[player], device, connected);
  }
  for (int32_t i = 0; i < listed; ++i)
    add_pad(model->gamepads.rows[i].guid, model->gamepads.rows[i].name,
            model->gamepads.rows[i].instance_id, true);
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
  const ConsoleFamily family = console_family(model->profile);
  if (e.source != 2) {
    model_set_input_source(model, player, e.source, 0, nullptr, nullptr);
    if (family == ConsoleFamily::kPsx) bind_refresh_all_labels(model);
    return;
  }
  model_set_input_source(model, player, 2, e.device, e.name, e.guid);
  // The chosen pad brings its stored profile: name, dead zone and bindings.
  if (family == ConsoleFamily::kPsx) {
    bind_disc_pad_apply(model, player);
    bind_refresh_all_labels(model);
  } else if (family == ConsoleFamily::kN64) {
    bind_refresh_all_labels(model);
  } else if (family == ConsoleFamily::kSnes) {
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
  ui_section_header(player_card_title(model, player).c_str());
  // The pad picture, fitted into 120 x 78 and centred.
  const int32_t picture = player_pad_picture(model, player);
  const LauncherTexture& texture = picture == 1   ? model->window.textures.pad_analog
                                   : picture == 2 ? model->window.textures.pad_digital
                                                  : model->window.textures.pad;
  float pw = 120.0f, ph = 78.0f;
  const bool drawn = texture.id && texture.width > 0 && texture.height > 0;
  if (drawn) player_pad_picture_size(texture.width, texture.height, &pw, &ph);
  const float inner = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (inner > pw ? (inner - pw) / 2.0f : 0.0f));
  if (drawn)
    ui_image_fit(texture, pw, ph);
  else
    ImGui::Dummy(ImVec2(120.0f, 78.0f));
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  if (model->offer.player_assignment_option && model->offer.controller_type_option) {
    page_controller_type_row(model, theme, player, ImGui::GetContentRegionAvail().x);
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
  }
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
  if (player < model_pak_slot_count(model)) {
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    page_pak_kind_combo(model, player, ImGui::GetContentRegionAvail().x);
  }
  ImGui::PopID();
  compat::end_auto_height_child();
}

void section_draw_controller(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme || model->offer.controller_cards_hidden) return;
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

int32_t player_netplay_seat(const LauncherModel* model) {
  const NetplayOps* ops = model ? model->offer.netplay_ops : nullptr;
  if (!ops) return 0;
  if (ops->get_launch) {
    NetplayLaunch launch{};
    if (ops->get_launch(ops->user_data, &launch) && launch.active && launch.local_seat >= 0)
      return launch.local_seat;
  }
  if (!ops->member_count || !ops->get_member) return 0;
  const char* saved = ops->saved_player_name ? ops->saved_player_name(ops->user_data) : nullptr;
  const char* local = model->settings.player_name[0] ? model->settings.player_name
                                                     : (saved ? saved : "");
  const int32_t count = ops->member_count(ops->user_data);
  for (int32_t i = 0; i < count; ++i) {
    LobbyMember member{};
    if (ops->get_member(ops->user_data, i, &member) && std::strcmp(member.name, local) == 0)
      return member.slot >= 0 ? member.slot : i;
  }
  return 0;
}

std::string player_card_title(const LauncherModel* model, int32_t player) {
  char title[48];
  if (player == 0 && model && model->offer.netplay_option)
    std::snprintf(title, sizeof title, "%s %d / %s", "PLAYER", player_netplay_seat(model) + 1,
                  "NETPLAY");
  else
    std::snprintf(title, sizeof title, "%s %d", "PLAYER", player + 1);
  return title;
}

int32_t player_pad_picture(const LauncherModel* model, int32_t player) {
  const ConsoleProfile* p = model ? model->profile : nullptr;
  if (!p || !p->pad_image_analog || player < 0 || player > 7) return 0;
  const bool no_kinds = p->controller_type_count <= 0 || !p->controller_types;
  const bool keyboard = model->settings.input_source[player] == 1;
  if ((keyboard && no_kinds) || model->settings.controller_type[player] == 2) return 2;
  return 1;
}

void player_pad_picture_size(int32_t width, int32_t height, float* out_w, float* out_h) {
  if (width <= 0 || height <= 0) {
    *out_w = 120.0f;
    *out_h = 78.0f;
    return;
  }
  const float sx = 120.0f / float(width), sy = 78.0f / float(height);
  const float scale = sx < sy ? sx : sy;
  *out_w = float(width) * scale;
  *out_h = float(height) * scale;
}

int32_t controller_type_buttons(const LauncherModel* model, int32_t player,
                                ControllerTypeButton out[8]) {
  if (!model || player < 0 || player > 7) return 0;
  const ConsoleProfile* p = model->profile;
  const bool listed = p && p->controller_types && p->controller_type_count > 0;
  const int32_t kind = model->settings.controller_type[player];
  int32_t n = 0;
  if (listed) {
    for (int32_t i = 0; i < p->controller_type_count && n < 8; ++i)
      out[n++] = {p->controller_types[i].id, p->controller_types[i].name,
                  p->controller_types[i].id == kind, false};
    return n;
  }
  const bool keyboard = model->settings.input_source[player] == 1;
  out[n++] = {1, "Analog", !keyboard && kind == 1, keyboard};
  out[n++] = {2, "D-Pad", kind == 2, false};
  return n;
}

void page_controller_type_row(LauncherModel* model, const UiTheme* theme, int32_t player,
                              float width) {
  if (!model || !theme) return;
  ControllerTypeButton buttons[8];
  const int32_t n = controller_type_buttons(model, player, buttons);
  if (n == 0) return;
  const float w = (width - float(n - 1) * 4.0f) / float(n);
  for (int32_t i = 0; i < n; ++i) {
    const ControllerTypeButton& b = buttons[i];
    if (i) ImGui::SameLine(0.0f, 4.0f);
    ImGui::PushID(i);
    const ImVec4 panel = theme_colour(theme->control_bg);
    if (b.disabled) {
      ImGui::PushStyleColor(ImGuiCol_Button, panel);
      ImGui::PushStyleColor(ImGuiCol_ButtonHovered, panel);
      ImGui::PushStyleColor(ImGuiCol_ButtonActive, panel);
      ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(theme->text_dim));
      ImGui::BeginDisabled();
      ImGui::Button(b.name, ImVec2(w, 28.0f));
      ImGui::EndDisabled();
    } else {
      const ImVec4 accent = theme_colour(theme->accent);
      ImGui::PushStyleColor(ImGuiCol_Button, b.chosen ? accent : panel);
      ImGui::PushStyleColor(ImGuiCol_ButtonHovered,
                            b.chosen ? accent : theme_colour(theme->control_hover));
      ImGui::PushStyleColor(ImGuiCol_ButtonActive, accent);
      ImGui::PushStyleColor(ImGuiCol_Text,
                            theme_colour(b.chosen ? theme->accent_text : theme->text));
      if (ImGui::Button(b.name, ImVec2(w, 28.0f))) model_set_controller_type(model, player, b.id);
    }
    ImGui::PopStyleColor(4);
    ImGui::PopID();
  }
}
