// Player cards and the input-source list (see player_cards.h).
#include "launcher/pages/player_cards.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/text.h"
#include "launcher/bindings/bind_store.h"
#include "launcher/bindings/pad_devices.h"
#include "launcher/bindings/snes_controller.h"
#include "launcher/bindings/snes_pad_map.h"
#include "launcher/console_profiles.h"
#include "launcher/gamepad_list.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_storage.h"
#include "launcher/online/netplay_ops.h"
#include "launcher/pages/card_grid.h"
#include "launcher/pages/dashboard_cards.h"
#include "launcher/pages/setting_rows.h"
#include "launcher/window/imgui_compat.h"
#include "launcher/window/textures.h"
#include "launcher/window/ui_kit.h"

namespace {

// Fills a player's input-source list as plain data, draws it as a combo and stores what is picked.
// input_source_entries writes the fixed entries first and then the gamepads: on the NES one per
// connected device, elsewhere one per GUID, gathered as candidates before they are labelled and
// checked against the other players. page_controller builds that list afresh on each draw, so a
// choice shows up through the settings it changed. The cards' title, pad picture and
// controller-kind buttons come from functions that only read the model, which keeps those
// decisions apart from the drawing.
const char* shown_pad_name(const char* name) {
  return (!name || !*name || std::strcmp(name, "Gamepad") == 0) ? "Controller" : name;
}

// The value-initialised entry starts with an empty GUID and name and device 0, so callers fill in
// only what differs. with_mouse must be -1 here, because 0 already means "keyboard without the
// mouse" to page_controller.
InputSourceEntry plain_entry(const char* label, int32_t source, bool selected) {
  InputSourceEntry e{};
  common::copy_text(e.label, sizeof e.label, label);
  e.source = source;
  e.with_mouse = -1;
  e.selected = selected;
  e.enabled = true;
  return e;
}

// The list being filled: entries past the capacity are dropped.
struct EntryList {
  // The caller's array, not owned; n is both the next free index and the final count.
  InputSourceEntry* out;
  int32_t capacity;
  int32_t n;
  void add(const InputSourceEntry& e) {
    if (n < capacity) out[n++] = e;
  }
  // Stands in for the gamepads when there are none. It is disabled, and its source lies below
  // kInputSourceNone, so model_choose_input_source ignores it as well.
  void add_no_gamepad() {
    InputSourceEntry none = plain_entry("(no gamepad connected)", kNoInputSource, false);
    none.enabled = false;
    add(none);
  }
};

// A gamepad the list may offer, before it is labelled: known by GUID, connected or not.
struct PadCandidate {
  char guid[40];
  char name[64];
  // Instance id; add_disc_known_pads passes 0 for a pad that is not connected, so read it together
  // with `connected`.
  int32_t device;
  bool connected;
};

// The GUID-keyed list for consoles other than the NES. Since the first offer of a GUID wins, the
// order of the add calls decides which name and device a pad is shown with.
struct PadCandidates {
  PadCandidate rows[32];
  int32_t count;
  // The first offer of a GUID stands; later ones and empty GUIDs are skipped.
  void add(const char* guid, const char* name, int32_t device, bool connected) {
    if (!guid[0] || count >= 32) return;
    for (int32_t i = 0; i < count; ++i)
      if (std::strcmp(rows[i].guid, guid) == 0) return;
    PadCandidate& p = rows[count++];
    common::copy_text(p.guid, sizeof p.guid, guid);
    common::copy_text(p.name, sizeof p.name, shown_pad_name(name));
    p.device = device;
    p.connected = connected;
  }
};

// The count clamped to the row capacity, so the loops over gamepads.rows stay within it even if
// the model reports more pads.
int32_t listed_gamepads(const LauncherModel* model) {
  return model->gamepads.count < kLauncherGamepadCapacity ? model->gamepads.count
                                                          : kLauncherGamepadCapacity;
}

// The connected gamepad of this GUID; null when none is.
const LauncherGamepadInfo* connected_pad(const LauncherModel* model, const char* guid) {
  const int32_t listed = listed_gamepads(model);
  // With two connected pads of one GUID, the first row is the one returned.
  for (int32_t i = 0; i < listed; ++i)
    if (std::strcmp(model->gamepads.rows[i].guid, guid) == 0) return &model->gamepads.rows[i];
  return nullptr;
}

// "None", then "Keyboard", or for player 1 with a mouse "Keyboard + Mouse" and "Keyboard".
void add_fixed_entries(const LauncherModel* model, int32_t player, EntryList* list) {
  const LauncherSettings& s = model->settings;
  const int32_t source = s.input_source[player];
  const bool keyboard = source == kInputSourceKeyboard;
  list->add(plain_entry("None", kInputSourceNone, source == kInputSourceNone));
  // The mouse variants belong to player 1 alone (index 0); other players get a single keyboard
  // entry whatever mouse_enabled says.
  if (!model->offer.mouse_option || player != 0) {
    list->add(plain_entry("Keyboard", kInputSourceKeyboard, keyboard));
    return;
  }
  // Both keyboard entries carry the same source, so with_mouse is what tells them apart when
  // chosen, and mouse_enabled decides which of the two is marked.
  InputSourceEntry km =
      plain_entry("Keyboard + Mouse", kInputSourceKeyboard, keyboard && s.mouse_enabled);
  km.with_mouse = 1;
  list->add(km);
  InputSourceEntry k = plain_entry("Keyboard", kInputSourceKeyboard, keyboard && !s.mouse_enabled);
  k.with_mouse = 0;
  list->add(k);
}

// The NES lists each connected device on its own, so two pads of one GUID stay apart: the
// player's device decides, its GUID only when no device was stored.
void add_nes_devices(const LauncherModel* model, int32_t player, EntryList* list) {
  const LauncherSettings& s = model->settings;
  const bool gamepad = s.input_source[player] == kInputSourceGamepad;
  // Stored as instance id + 1, which leaves 0 free to mean "no device stored": a stored 3 matches
  // the pad with instance id 2, and a stored 1 the pad with instance id 0.
  const int32_t device = s.pad_device[player];
  const int32_t listed = listed_gamepads(model);
  for (int32_t i = 0; i < listed; ++i) {
    const LauncherGamepadInfo& g = model->gamepads.rows[i];
    InputSourceEntry e = plain_entry(g.name, kInputSourceGamepad, false);
    common::copy_text(e.guid, sizeof e.guid, g.guid);
    common::copy_text(e.name, sizeof e.name, g.name);
    e.device = g.instance_id;
    const bool by_device = device != 0 && device == g.instance_id + 1;
    const bool by_guid =
        device == 0 && s.pad_guid[player][0] && std::strcmp(s.pad_guid[player], g.guid) == 0;
    // The device and GUID settings count only while the source is a gamepad; a keyboard player
    // with a stored pad gets no pad marked.
    e.selected = gamepad && (by_device || by_guid);
    list->add(e);
  }
  if (listed == 0) list->add_no_gamepad();
}

// The disc console first offers the pads its input.ini remembers, connected or not; a
// connected one gives its device and, unless the player named the pad, its own name.
void add_disc_known_pads(const LauncherModel* model, PadCandidates* pads) {
  char guid[40], name[64];
  // The index runs until the store reports no further pad; guid and name are refilled on each
  // pass, and add copies them.
  for (int32_t i = 0; bind_disc_known_pad_at(model, i, guid, sizeof guid, name, sizeof name);
       ++i) {
    const LauncherGamepadInfo* live = connected_pad(model, guid);
    // "Gamepad" is treated as no name at all, so a remembered name is kept in preference to it.
    const bool live_name = live && !bind_disc_pad_name_is_custom(model, guid) && live->name[0] &&
                           std::strcmp(live->name, "Gamepad") != 0;
    pads->add(guid, live_name ? live->name : name, live ? live->instance_id : 0, live != nullptr);
  }
}

// The player's own pad (connected or not), then every connected one.
void add_own_and_connected_pads(const LauncherModel* model, int32_t player, PadCandidates* pads) {
  const LauncherSettings& s = model->settings;
  // Offering the player's pad before the connected ones keeps it in the list while it is
  // unplugged, so the current choice stays visible.
  if (s.input_source[player] == kInputSourceGamepad && s.pad_guid[player][0]) {
    const LauncherGamepadInfo* live = connected_pad(model, s.pad_guid[player]);
    // A connected pad gives its present instance id; the model's stored one is used only while the
    // pad is away.
    pads->add(s.pad_guid[player], model->pad_name[player],
              live ? live->instance_id : model->pad_instance[player], live != nullptr);
  }
  // The player's own pad comes round again here if it is connected, and add drops it as a
  // duplicate. Two connected pads of one GUID likewise end up as one entry.
  const int32_t listed = listed_gamepads(model);
  for (int32_t i = 0; i < listed; ++i)
    pads->add(model->gamepads.rows[i].guid, model->gamepads.rows[i].name,
              model->gamepads.rows[i].instance_id, true);
}

// Only players the console has controllers for are checked, and at most 8. The player asking is
// skipped, so a player's own pad does not count as taken by that player.
bool pad_taken_by_other(const LauncherModel* model, int32_t player, const char* guid) {
  const int32_t players = model_controller_count(model);
  for (int32_t other = 0; other < players && other < 8; ++other)
    if (other != player && model->settings.input_source[other] == kInputSourceGamepad &&
        std::strcmp(model->settings.pad_guid[other], guid) == 0)
      return true;
  return false;
}

// The gamepads by GUID: a disconnected one says so, one another player holds is disabled.
void add_pad_entries(const LauncherModel* model, int32_t player, const PadCandidates& pads,
                     EntryList* list) {
  const LauncherSettings& s = model->settings;
  for (int32_t i = 0; i < pads.count; ++i) {
    const PadCandidate& p = pads.rows[i];
    // The label is left empty at first because it is built from e.name, which is copied below.
    InputSourceEntry e = plain_entry("", kInputSourceGamepad, false);
    common::copy_text(e.guid, sizeof e.guid, p.guid);
    common::copy_text(e.name, sizeof e.name, p.name);
    e.device = p.device;
    // The name holds at most 63 characters and the suffix adds 15, so the longest label, 78
    // characters, fits the 112-byte field.
    std::snprintf(e.label, sizeof e.label, p.connected ? "%s" : "%s (disconnected)", e.name);
    e.selected = s.input_source[player] == kInputSourceGamepad &&
                 std::strcmp(s.pad_guid[player], e.guid) == 0;
    // A pad held by another player stays in the list but cannot be picked, so the player can see
    // why it is not on offer.
    e.enabled = !pad_taken_by_other(model, player, e.guid);
    list->add(e);
  }
  if (pads.count == 0) list->add_no_gamepad();
}

}  // namespace

int32_t input_source_entries(const LauncherModel* model, int32_t player, InputSourceEntry* out,
                             int32_t capacity) {
  // player indexes per-player settings, so anything outside 0 to 7 gives an empty list instead of
  // a read past them.
  if (!model || !out || capacity < 1 || player < 0 || player > 7) return 0;
  EntryList list{out, capacity, 0};
  add_fixed_entries(model, player, &list);
  const ConsoleFamily family = console_family(model->profile);
  // The NES leaves before the GUID list is built, since merging by GUID would fold two identical
  // pads into one entry.
  if (family == ConsoleFamily::kNes) {
    add_nes_devices(model, player, &list);
    return list.n;
  }
  PadCandidates pads{};
  // The remembered pads must go in first: their names, custom ones included, then stand against
  // the later offers of the same GUIDs.
  if (family == ConsoleFamily::kPsx) add_disc_known_pads(model, &pads);
  add_own_and_connected_pads(model, player, &pads);
  add_pad_entries(model, player, pads, &list);
  return list.n;
}

// player is 0-based. A gamepad entry needs its guid and name filled in, as input_source_entries
// does, because both are passed on to the model.
void model_choose_input_source(LauncherModel* model, int32_t player, const InputSourceEntry& e) {
  if (!model || e.source < kInputSourceNone) return;  // the "(no gamepad connected)" line
  const ConsoleFamily family = console_family(model->profile);
  // None and the keyboard have no pad behind them, so device 0 and null name and GUID are passed.
  if (e.source != kInputSourceGamepad) {
    model_set_input_source(model, player, e.source, 0, nullptr, nullptr);
    if (family == ConsoleFamily::kPsx) bind_refresh_all_labels(model);
    return;
  }
  // The source has to be stored before the profile is applied: the apply calls below receive only
  // the model and the player, not the pad.
  model_set_input_source(model, player, kInputSourceGamepad, e.device, e.name, e.guid);
  // The chosen pad brings its stored profile: name, dead zone and bindings.
  if (family == ConsoleFamily::kPsx) {
    bind_disc_pad_apply(model, player);
    bind_refresh_all_labels(model);
  } else if (family == ConsoleFamily::kN64) {
    bind_refresh_all_labels(model);
  } else if (family == ConsoleFamily::kSnes) {
    // This call takes the player counted from 1, unlike the functions here: index 0 is passed as
    // 1.
    snes_controller_apply(model, player + 1);
    bind_refresh_all_labels(model);
  }
}

void page_controller(LauncherModel* model, int32_t player) {
  // Enough for a GUID list at its longest: 3 fixed entries and 32 pads make 35. A longer NES list
  // would be cut at 40.
  InputSourceEntry entries[40];
  const int32_t n = input_source_entries(model, player, entries, 40);
  for (int32_t i = 0; i < n; ++i) {
    const InputSourceEntry& e = entries[i];
    // Two pads may have the same name, and ImGui derives a widget's id from its label; the index
    // keeps their ids apart.
    ImGui::PushID(i);
    ImGui::BeginDisabled(!e.enabled);
    if (ImGui::Selectable(e.label, e.selected) && e.enabled) {
      // Only player 1's two mouse variants have with_mouse set to 0 or 1, which is why this call
      // needs no player.
      if (e.with_mouse >= 0)
        model_use_keyboard_input(model, e.with_mouse);
      else
        model_choose_input_source(model, player, e);
    }
    ImGui::EndDisabled();
    ImGui::PopID();
  }
}

// Draws one card from top to bottom in a child window of its own. The child and the id scope must
// both be closed at the end, so do not return early between them.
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
  // Without a usable texture the picture's place is kept at the full 120 x 78, so the rows below
  // stay where they are.
  float pw = 120.0f, ph = 78.0f;
  const bool drawn = texture.id && texture.width > 0 && texture.height > 0;
  if (drawn) player_pad_picture_size(texture.width, texture.height, &pw, &ph);
  const float inner = ImGui::GetContentRegionAvail().x;
  // Half the spare width goes to the left: with 280 available and a picture 120 wide, it moves 80
  // to the right. A picture wider than the card is not moved.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (inner > pw ? (inner - pw) / 2.0f : 0.0f));
  if (drawn)
    ui_image_fit(texture, pw, ph);
  else
    ImGui::Dummy(ImVec2(120.0f, 78.0f));
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  // The console must offer both options for the kind buttons to appear; the spacer belongs to them
  // and goes with them.
  if (model->offer.player_assignment_option && model->offer.controller_type_option) {
    page_controller_type_row(model, theme, player, ImGui::GetContentRegionAvail().x);
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
  }
  ImGui::SetNextItemWidth(-1.0f);
  // The preview text comes from the model; the list itself is built only while the combo is open.
  if (ImGui::BeginCombo("##src", model_input_source_label(model, player))) {
    page_controller(model, player);
    ImGui::EndCombo();
  }
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  const float half = ImGui::GetContentRegionAvail().x / 2.0f - theme->space_s;
  if (ImGui::Button("Configure", ImVec2(half, 32.0f))) model_open_controller_config(model, player);
  ImGui::SameLine(0.0f, theme->space_s);
  // The state follows the chosen source alone, so a keyboard player reads "connected" too.
  const bool connected = model->settings.input_source[player] != kInputSourceNone;
  const char* state = connected ? "connected" : "not assigned";
  const ImVec4 colour = theme_colour(connected ? theme->ok : theme->text_dim);
  // Dot and text drawn centred in the 32-pixel row, then an item of their size.
  const ImVec2 text_size = ImGui::CalcTextSize(state);
  // The dot is 10 wide (radius 5, centred at left + 5) and the text starts at 18, leaving a gap of
  // 8.
  const float block_w = 18.0f + text_size.x;
  const float rest = ImGui::GetContentRegionAvail().x;
  const ImVec2 row = ImGui::GetCursorScreenPos();
  const float left = row.x + (rest > block_w ? (rest - block_w) / 2.0f : 0.0f);
  // Half of the 32-pixel row, which is the height of the "Configure" button beside it.
  const float mid = row.y + 16.0f;
  // Drawing through the draw list does not move ImGui's cursor, so the Dummy below has to claim
  // the row's space or the next item would overlap it.
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImU32 dot = ImGui::GetColorU32(colour);
  if (connected)
    draw->AddCircleFilled(ImVec2(left + 5.0f, mid), 5.0f, dot);
  else
    draw->AddCircle(ImVec2(left + 5.0f, mid), 5.0f, dot, 0, 1.5f);
  draw->AddText(ImVec2(left + 18.0f, mid - text_size.y / 2.0f), dot, state);
  ImGui::Dummy(ImVec2(rest > 1.0f ? rest : 1.0f, 32.0f));
  // Players from the slot count upwards have no pak slot, so their cards end with the state row.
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
  // At least one card is drawn even if the model reports no controllers, and at most 8, the number
  // of players the per-player checks accept.
  n = n < 1 ? 1 : (n > 8 ? 8 : n);
  const float gap = theme->space_m;
  const float width = ImGui::GetContentRegionAvail().x;
  const int32_t columns = card_grid_columns(n, width, gap);
  const float card = card_grid_width(columns, width, gap);
  for (int32_t i = 0; i < n; ++i) {
    // Starts a new row after each full one: with 3 columns, card 3 begins the second row after a
    // vertical gap, while cards 1 and 2 continue the first.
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

// The result is 0-based, and 0 also stands for "not known", so callers cannot tell a missing seat
// from the first one.
int32_t player_netplay_seat(const LauncherModel* model) {
  const NetplayOps* ops = model ? model->offer.netplay_ops : nullptr;
  if (!ops) return 0;
  // A running match is asked first; its record counts only when it is active and names a seat,
  // otherwise the search goes on in the room.
  if (ops->get_launch) {
    NetplayLaunch launch{};
    if (ops->get_launch(ops->user_data, &launch) && launch.active && launch.local_seat >= 0)
      return launch.local_seat;
  }
  if (!ops->member_count || !ops->get_member) return 0;
  // The name in the settings wins over the one saved by the online service; if both are missing
  // the comparison uses an empty string.
  const char* saved = ops->saved_player_name ? ops->saved_player_name(ops->user_data) : nullptr;
  const char* local = model->settings.player_name[0] ? model->settings.player_name
                                                     : (saved ? saved : "");
  const int32_t count = ops->member_count(ops->user_data);
  for (int32_t i = 0; i < count; ++i) {
    LobbyMember member{};
    // A member whose slot is negative is given its position in the member list instead.
    if (ops->get_member(ops->user_data, i, &member) && std::strcmp(member.name, local) == 0)
      return member.slot >= 0 ? member.slot : i;
  }
  return 0;
}

std::string player_card_title(const LauncherModel* model, int32_t player) {
  char title[48];
  // Only the first card shows the online seat: for seat 1 it reads "PLAYER 2 / NETPLAY", while the
  // card at index 1 reads plain "PLAYER 2".
  if (player == 0 && model && model->offer.netplay_option)
    std::snprintf(title, sizeof title, "%s %d / %s", "PLAYER", player_netplay_seat(model) + 1,
                  "NETPLAY");
  else
    std::snprintf(title, sizeof title, "%s %d", "PLAYER", player + 1);
  return title;
}

int32_t player_pad_picture(const LauncherModel* model, int32_t player) {
  const ConsoleProfile* p = model ? model->profile : nullptr;
  // Without an analog picture the profile's single picture is used whatever the source or kind.
  if (!p || !p->pad_image_analog || player < 0 || player > 7) return 0;
  const bool no_kinds = p->controller_type_count <= 0 || !p->controller_types;
  const bool keyboard = model->settings.input_source[player] == kInputSourceKeyboard;
  // Kind 2 gives the digital picture for any source; the keyboard does so only where the profile
  // lists no kinds.
  if ((keyboard && no_kinds) || model->settings.controller_type[player] == 2) return 2;
  return 1;
}

void player_pad_picture_size(int32_t width, int32_t height, float* out_w, float* out_h) {
  // Also keeps the divisions below from dividing by zero.
  if (width <= 0 || height <= 0) {
    *out_w = 120.0f;
    *out_h = 78.0f;
    return;
  }
  const float sx = 120.0f / float(width), sy = 78.0f / float(height);
  // The smaller factor makes both sides fit: 240 x 100 gives 0.5 and 0.78, so the result is 120 x
  // 50. Smaller pictures are enlarged the same way, 60 x 39 becoming 120 x 78.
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
    // Stops at 8, the size of out, even if the profile lists more kinds.
    for (int32_t i = 0; i < p->controller_type_count && n < 8; ++i)
      out[n++] = {p->controller_types[i].id, p->controller_types[i].name,
                  p->controller_types[i].id == kind, false};
    return n;
  }
  const bool keyboard = model->settings.input_source[player] == kInputSourceKeyboard;
  // For a keyboard player "Analog" is neither chosen nor selectable, even if kind 1 is still
  // stored.
  out[n++] = {1, "Analog", !keyboard && kind == 1, keyboard};
  out[n++] = {2, "D-Pad", kind == 2, false};
  return n;
}

void page_controller_type_row(LauncherModel* model, const UiTheme* theme, int32_t player,
                              float width) {
  if (!model || !theme) return;
  ControllerTypeButton buttons[8];
  const int32_t n = controller_type_buttons(model, player, buttons);
  // Nothing to draw, and the width below is divided by n.
  if (n == 0) return;
  // The 4-pixel gaps are taken off first: two buttons in a width of 204 get 100 each.
  const float w = (width - float(n - 1) * 4.0f) / float(n);
  for (int32_t i = 0; i < n; ++i) {
    const ControllerTypeButton& b = buttons[i];
    if (i) ImGui::SameLine(0.0f, 4.0f);
    ImGui::PushID(i);
    const ImVec4 panel = theme_colour(theme->control_bg);
    // Both branches push exactly four colours, matching the single PopStyleColor(4) after them; a
    // colour added to one must be added to the other.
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
      // The buttons were worked out before this loop, so a click changes the highlight on the next
      // draw.
      if (ImGui::Button(b.name, ImVec2(w, 28.0f))) model_set_controller_type(model, player, b.id);
    }
    ImGui::PopStyleColor(4);
    ImGui::PopID();
  }
}
