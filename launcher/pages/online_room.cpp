// The lobby room (view 7): seats with drag and drop, kicks, seat swaps and the room chat;
// the Lobby Settings popup with the room's addresses and the match settings; and the room
// controls in the main bar (Leave Lobby, Settings / Room Info, the host's PLAY).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/console_profiles.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_model.h"
#include "launcher/online/netplay_errors.h"
#include "launcher/online/netplay_flow.h"
#include "launcher/pages/online_pages.h"
#include "launcher/pages/online_shared.h"
#include "launcher/pages/room_rules.h"
#include "launcher/pages/setting_rows.h"
#include "launcher/play_readiness.h"
#include "launcher/window/emoji_text.h"
#include "launcher/window/imgui_compat.h"
#include "launcher/window/ui_kit.h"

namespace {

// The type tag that ties the drag source to the drop target; ImGui delivers a payload only where
// both use the same string. What travels under it is one int32_t slot number, and both ends must
// agree on that size.
constexpr const char* kSlotPayload = "NETPLAY_MEMBER_SLOT";

void heading(const UiTheme& t, const char* text) {
  ImGui::TextColored(theme_colour(t.link), "%s", text);
}

// P2's memory-card icon, 10 pixels after the name.
void memcard_icon(LauncherModel* model, const UiTheme& t, const NetplayOps* ops,
                  const LobbyMember& p2, bool local_is_host) {
  // Worked out once, so that the drawing, the tooltip and the click handler all go by the same
  // answer.
  const MemcardIcon icon = netplay_p2_memcard_icon(model, ops, &p2, local_is_host);
  ImGui::SameLine(0.0f, 10.0f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const bool pressed = ImGui::InvisibleButton("##p2_memcard", ImVec2(26, 18));
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 q(p.x + 26, p.y + 18);
  const float rounding = 18.0f * 0.18f;
  ImU32 edge;
  // A card that is in gets an accent fill and edge, and no card gets the faint border colour. What
  // remains is a card that is not in, whose outline brightens under the mouse only when a click
  // would do something.
  if (icon.in) {
    dl->AddRectFilled(p, q, ImGui::GetColorU32(theme_colour(t.accent, hovered ? 0.55f : 0.35f)),
                      rounding);
    edge = ImGui::GetColorU32(theme_colour(t.accent));
  } else if (icon.no_card) {
    edge = ImGui::GetColorU32(theme_colour(t.border));
  } else {
    edge = ImGui::GetColorU32(theme_colour(hovered && icon.clickable ? t.text : t.text_dim));
  }
  dl->AddRect(p, q, edge, rounding, 0, 1.5f);
  dl->AddRect(ImVec2(p.x + 5, p.y + 4), ImVec2(p.x + 21, p.y + 10), edge, 1.0f, 0,
              1.0f);                                                               // label area
  dl->AddLine(ImVec2(p.x + 6, p.y + 14), ImVec2(p.x + 20, p.y + 14), edge, 1.5f);  // contacts
  if (hovered && icon.clickable) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  if (hovered) ImGui::SetTooltip("%s", icon.tooltip);
  // The press is passed on together with the icon and is not filtered by clickable here.
  if (pressed) netplay_p2_memcard_click(model, ops, &p2, &icon);
}

// The row's drop target over all its columns: a dragged member dropped here.
void seat_drop_target(LauncherModel* model, const NetplayOps* ops, const LobbyRoomSnapshot& s,
                      const SeatTable& table, int32_t slot) {
  // An invisible selectable gives the drop target the size of the whole row. Overlap is allowed so
  // the handle, the name menu and the kick button drawn over it keep their own input, and its
  // click result is ignored.
  ImGui::Selectable("##member_row_drop", false,
                    ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                    ImVec2(0, 42.0f));
  if (!ImGui::BeginDragDropTarget()) return;
  if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kSlotPayload)) {
    int32_t dragged = -1;
    // The payload is an untyped byte pointer, so the slot is copied out of it. It is the int32_t
    // that seat_drag_handle put in.
    std::memcpy(&dragged, payload->Data, sizeof dragged);
    // Deciding and applying are separate steps: the decision weighs the dragged slot against this
    // one and whether this is a spectator row, and netplay_apply_drop then carries out the result.
    const SeatDrop drop = netplay_drop_decision(&s, ops, dragged, slot, table.spectator);
    netplay_apply_drop(model, ops, &drop);
  }
  ImGui::EndDragDropTarget();
}

// The three-line grip at the row's start, and the drag source when the row can move.
void seat_drag_handle(const UiTheme& t, const SeatRow& r, const LobbyMember& m) {
  // An invisible button gives the grip an item to hover and drag; the lines are only painted on
  // top. It is as high as the row, so the grip can be caught anywhere along its height.
  ImGui::InvisibleButton("##member_drag_handle", ImVec2(28, 42));
  const ImVec2 c((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                 (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
  const ImU32 col = ImGui::GetColorU32(theme_colour(r.draggable ? t.text_dim : t.border));
  for (int i = -1; i <= 1; ++i)
    ImGui::GetWindowDrawList()->AddLine(ImVec2(c.x - 7, c.y + 4.0f * i),
                                        ImVec2(c.x + 7, c.y + 4.0f * i), col, 1.5f);
  // A row that cannot be moved still shows its grip in the border colour, which keeps the column
  // even, but it never becomes a drag source.
  if (!r.draggable) return;
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  if (!ImGui::BeginDragDropSource()) return;
  // ImGui copies the bytes during this call, so a pointer into the row data, which is rebuilt for
  // each draw, is enough.
  ImGui::SetDragDropPayload(kSlotPayload, &r.slot, sizeof r.slot);
  // What is drawn from here to EndDragDropSource is the preview that follows the mouse: slot, name
  // and status.
  char name[128];
  emoji_prepare_text(m.name, name, sizeof name);
  ImGui::TextUnformatted(r.slot_label.c_str());
  ImGui::SameLine();
  ImGui::TextUnformatted(name);
  ImGui::SameLine();
  ImGui::TextColored(theme_colour(t.ok), "%s", r.status);
  ImGui::EndDragDropSource();
}

// An empty seat shows only its placeholder text and returns, so the member data is read for
// occupied seats alone. Your own row gets no player menu.
void seat_name(LauncherModel* model, const UiTheme& t, const NetplayOps* ops,
               const LobbyRoomSnapshot& s, const SeatRow& r, const LobbyMember& m) {
  if (!r.occupied) {
    ImGui::TextColored(theme_colour(t.text_dim), "%s", r.empty_text);
    return;
  }
  netplay_flag_label(&t, m.country);
  char name[128];
  emoji_prepare_text(m.name, name, sizeof name);
  ImGui::TextUnformatted(name);
  if (!m.is_you) netplay_player_menu(model, &t, m.account_id, m.name, nullptr);
  if (r.memcard_icon) memcard_icon(model, t, ops, m, s.is_host);
}

// The kick button, or its muted placeholder with the reason there is none.
void seat_kick(const UiTheme& t, const NetplayOps* ops, const SeatRow& r) {
  // The boot emoji lies outside 16 bits: a text label stands in when it has no glyph.
  char boot[32];
  emoji_prepare_text("\xF0\x9F\xA5\xBE", boot, sizeof boot);
  // emoji_prepare_text gives the text back unchanged when the emoji can be drawn, so any
  // difference means the fallback sign is needed.
  const bool has_glyph = std::strcmp(boot, "\xF0\x9F\xA5\xBE") != 0;
  const char* kick_label = has_glyph ? boot : "\xC3\x97";  // a multiplication sign
  if (r.kick) {
    char id[48];
    std::snprintf(id, sizeof id, "%s##kick", kick_label);
    // The callback is called without a null test, so r.kick may be set only when the table
    // supplies it.
    if (ImGui::Button(id, ImVec2(34, 34))) ops->kick(ops->user_data, r.slot);
  } else {
    // The placeholder takes up the same 34 by 34 pixels as the button, so rows with and without a
    // kick line up. The label is centred by hand: one 14 pixels wide starts 10 in.
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(34, 34));
    ImGui::GetWindowDrawList()->AddRect(p, ImVec2(p.x + 34, p.y + 34),
                                        ImGui::GetColorU32(theme_colour(t.border)), 4.0f);
    const ImVec2 ts = ImGui::CalcTextSize(kick_label);
    ImGui::GetWindowDrawList()->AddText(ImVec2(p.x + (34 - ts.x) / 2, p.y + (34 - ts.y) / 2),
                                        ImGui::GetColorU32(ImGuiCol_TextDisabled), kick_label);
  }
  // Applies to whichever item was drawn last, the button or the dummy, so both cases share one
  // tooltip line.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", r.kick_tip);
}

// Moves to the next column and centres content of the given height within the 42-pixel row. Pass
// the height of what is drawn next: a text line, or 34 for the kick button.
void next_cell(float content_height) {
  ImGui::TableNextColumn();
  ui_center_vertically(42.0f, content_height);
}

// row is the index within the given table, while r.slot is the seat's number in the room. Drags,
// drops and kicks work with the slot, so the two must not be mixed up.
void member_row(LauncherModel* model, const UiTheme& t, const NetplayOps* ops,
                const LobbyRoomSnapshot& s, const SeatTable& table, int32_t row) {
  const SeatRow r = room_seat_row(model, ops, s, table, row);
  const LobbyMember& m = table.members[row];
  // Handle, drop target and kick button use the same labels in each row, and the slot makes their
  // ids unique.
  ImGui::PushID(r.slot);
  ImGui::TableNextRow(0, 42.0f);
  ImGui::TableNextColumn();
  const ImVec2 row_start = ImGui::GetCursorScreenPos();
  seat_drop_target(model, ops, s, table, r.slot);
  // The drop target filled the row and moved the cursor on. Going back to the start puts the
  // handle on top of it instead of below.
  ImGui::SetCursorScreenPos(row_start);
  seat_drag_handle(t, r, m);
  next_cell(ImGui::GetTextLineHeight());
  ImGui::TextUnformatted(r.slot_label.c_str());
  next_cell(ImGui::GetTextLineHeight());
  seat_name(model, t, ops, s, r, m);
  next_cell(ImGui::GetTextLineHeight());
  ImGui::TextColored(theme_colour(r.status_ok ? t.ok : t.text_dim), "%s", r.status);
  if (!r.status_tip.empty() && ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", r.status_tip.c_str());
  next_cell(ImGui::GetTextLineHeight());
  if (r.latency_known) ImGui::TextUnformatted(r.latency.c_str());
  else ImGui::TextColored(theme_colour(t.text_dim), "%s", r.latency.c_str());
  next_cell(34.0f);
  seat_kick(t, ops, r);
  ImGui::PopID();
}

// Draws the rows from first_row up to but not including row_end. That lets a linked room split a
// single SeatTable over two ImGui tables, which then need different ids. A null caption draws no
// line above the table.
void seats_table(LauncherModel* model, const UiTheme& t, const NetplayOps* ops,
                 const LobbyRoomSnapshot& s, const char* id, const char* caption,
                 const SeatTable& table, int32_t first_row, int32_t row_end) {
  if (caption) ImGui::TextColored(theme_colour(t.text_dim), "%s", caption);
  if (!ImGui::BeginTable(id, 6, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH)) return;
  ImGui::TableSetupColumn("##move", ImGuiTableColumnFlags_WidthFixed, 32.0f);
  ImGui::TableSetupColumn("Slot", ImGuiTableColumnFlags_WidthFixed, 40.0f);
  ImGui::TableSetupColumn(table.spectator ? "Spectator" : "Player",
                          ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableSetupColumn("Status", ImGuiTableColumnFlags_WidthFixed, 100.0f);
  ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 72.0f);
  ImGui::TableSetupColumn("Kick", ImGuiTableColumnFlags_WidthFixed, 56.0f);
  ImGui::TableHeadersRow();
  for (int32_t r = first_row; r < row_end; ++r) member_row(model, t, ops, s, table, r);
  ImGui::EndTable();
}

// A wrap position of 0 means the right edge of the window, so the note follows the width of the
// panel.
void wrapped_note(const ThemeColor& colour, const char* text) {
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextColored(theme_colour(colour), "%s", text);
  ImGui::PopTextWrapPos();
}

// The room shows netplay_status here, the same text that the browser shows above its lobby list.
void panel_heading(LauncherModel* model, const UiTheme& t, const LobbyRoomSnapshot& s) {
  heading(t, "PLAYERS");
  ImGui::SameLine();
  ImGui::TextColored(theme_colour(t.text_dim), "%s", room_seated_text(s).c_str());
  if (model->netplay_status[0]) wrapped_note(t.warn, model->netplay_status);
  ImGui::Spacing();
}

// The players' seats: one table, or a linked room's two consoles.
void player_tables(LauncherModel* model, const UiTheme& t, const NetplayOps* ops,
                   const LobbyRoomSnapshot& s) {
  // The players' slots start at 0, so here a row index and a slot number are the same. Compare the
  // spectators' table, which starts at first_spectator_slot.
  const SeatTable players{s.players, s.player_occupied, s.seat_count, 0, false, "P"};
  if (!s.linked) {
    // The caption is there to tell this table from the spectators' one, so it is left out when the
    // room has no spectator seats.
    seats_table(model, t, ops, s, "lobby_players", s.spectator_seats > 0 ? "Players" : nullptr,
                players, 0, s.seat_count);
    return;
  }
  ImGui::TextColored(theme_colour(t.accent), "Twinport lobby");
  ImGui::SameLine();
  ImGui::TextColored(theme_colour(t.text_dim), " \xE2\x80\x94 two linked consoles, 2 players each");
  seats_table(model, t, ops, s, "lobby_players_a", "Console A \xE2\x80\x94 Players 1 & 2",
              players, 0, 2);
  ImGui::Spacing();
  // Both consoles share one player table: A is rows 0 and 1, and B starts at row 2 and runs up to
  // the end that room_console_b_end gives.
  seats_table(model, t, ops, s, "lobby_players_b", "Console B \xE2\x80\x94 Players 3 & 4",
              players, 2, room_console_b_end(s));
  if (room_console_b_empty(s))
    ImGui::TextColored(
        theme_colour(t.text_dim),
        "Console B is empty \xE2\x80\x94 the match will start as a standard 2-player race.");
}

// players[1] is P2, since the player seats count from 0. The note and the name are skipped unless
// room_p2_brings_card agrees.
void p2_card_note(const LauncherModel* model, const UiTheme& t, const NetplayOps* ops,
                  const LobbyRoomSnapshot& s) {
  if (!room_p2_brings_card(model, ops, s)) return;
  char name[128];
  emoji_prepare_text(s.players[1].name, name, sizeof name);
  ImGui::TextColored(
      theme_colour(t.text_dim),
      "P2 (%s) brings their memory card \xE2\x80\x94 it is slot 2 for everyone this match.",
      name);
}

void spectator_table(LauncherModel* model, const UiTheme& t, const NetplayOps* ops,
                     const LobbyRoomSnapshot& s) {
  if (s.spectator_seats <= 0) return;
  ImGui::Spacing();
  const SeatTable spectators{
      s.spectators, s.spectator_occupied, s.spectator_seats, s.first_spectator_slot, true, "S"};
  seats_table(model, t, ops, s, "lobby_spectators", "Spectators", spectators, 0,
              s.spectator_seats);
  if (const char* note = room_host_watching_note(s)) wrapped_note(t.text_dim, note);
}

// Applies to the PlayStation console family only. An agreement of 0 means there is nothing to
// report, 3 is drawn as a warning, and the other values are drawn in the ok colour.
void bios_agreement_note(const LauncherModel* model, const UiTheme& t,
                         const LobbyRoomSnapshot& s) {
  if (console_family(model->profile) != ConsoleFamily::kPsx) return;
  const int32_t agreement = netplay_bios_agreement(&s);
  if (agreement == 0) return;
  ImGui::Spacing();
  wrapped_note(agreement == 3 ? t.warn : t.ok, netplay_bios_agreement_text(agreement));
}

void swap_outcome_line(const UiTheme& t, const NetplayOps* ops) {
  if (!ops->swap_outcome) return;
  void* u = ops->user_data;
  const SwapOutcomeLine line = room_swap_outcome(ops->swap_outcome(u));
  // Clearing the outcome at the source does not affect this draw, because line already holds what
  // to show. An outcome without clear set stays there, and the OK button below can clear it.
  if (line.clear && ops->clear_swap_outcome) ops->clear_swap_outcome(u);
  if (!line.text) return;
  ImGui::TextColored(theme_colour(line.warn ? t.warn : t.text_dim), "%s", line.text);
  if (!line.ok_button) return;
  ImGui::SameLine();
  if (ImGui::SmallButton("OK##swapres") && ops->clear_swap_outcome) ops->clear_swap_outcome(u);
}

// Only the seat tables are a fixed part of this panel. The notes around them come and go with the
// room's state, each helper drawing nothing when it has nothing to say.
void players_panel(LauncherModel* model, const UiTheme& t, const NetplayOps* ops,
                   const LobbyRoomSnapshot& s) {
  panel_heading(model, t, s);
  player_tables(model, t, ops, s);
  p2_card_note(model, t, ops, s);
  spectator_table(model, t, ops, s);
  bios_agreement_note(model, t, s);
  swap_outcome_line(t, ops);
  // Empty when there is no decline period to mention; the period starts when the player answers
  // "Keep my seat" in swap_request.
  const std::string declining =
      room_declining_text(model->pages.decline_swaps_until, netplay_ui_now(model));
  if (!declining.empty()) ImGui::TextColored(theme_colour(t.text_dim), "%s", declining.c_str());
  if (const char* hint = room_drag_hint(s, ops)) {
    ImGui::Spacing();
    ImGui::TextColored(theme_colour(t.text_dim), "%s", hint);
  }
}

// Takes in a swap request and draws its dialog. The asker's name and slot are copied into the
// model, so the dialog can keep drawing from them on later draws, even when incoming_swap reports
// nothing new. Without an incoming_swap callback there is no dialog at all.
void swap_request(LauncherModel* model, const NetplayOps* ops, const LobbyRoomSnapshot& s,
                  const UiTheme& t) {
  if (!ops->incoming_swap) return;
  PageUiState& ui = model->pages;
  char* asker = ui.swap_asker;
  int32_t& asker_slot = ui.swap_asker_slot;
  char name[64] = {};
  // -1 means the asker's seat is not known, and the dialog then leaves out the line that says
  // where you would move.
  int32_t slot = -1;
  if (ops->incoming_swap(ops->user_data, name, sizeof name, &slot)) {
    name[sizeof name - 1] = '\0';
    // During the decline period a request is answered with 0 straight away and no dialog is opened
    // for it.
    if (model->pages.decline_swaps_until > netplay_ui_now(model)) {
      if (ops->answer_swap) ops->answer_swap(ops->user_data, 0);
      return;
    }
    std::snprintf(asker, sizeof ui.swap_asker, "%s", name);
    asker_slot = slot;
    // Opened only when it is not open yet, since the same request can be reported on many draws in
    // a row.
    if (!ImGui::IsPopupOpen("Swap seats?")) ImGui::OpenPopup("Swap seats?");
  }
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing,
                          ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal("Swap seats?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::Text("%s wants to swap seats with you.", asker[0] ? asker : "Another player");
  if (asker_slot >= 0) {
    // The asker's slot is the room-wide number, so it is turned back into a seat label: with
    // first_spectator_slot at 4, slot 5 is S2, while slot 1 is P2. A first_spectator_slot below 1
    // is taken to mean that there are no spectator seats.
    if (s.first_spectator_slot >= 1 && asker_slot >= s.first_spectator_slot)
      ImGui::TextColored(
          theme_colour(t.text_dim),
          "They are watching from S%d; you would move there and they would take your seat.",
          int(asker_slot - s.first_spectator_slot + 1));
    else
      ImGui::TextColored(theme_colour(t.text_dim), "They are in P%d; you would move there.",
                         int(asker_slot + 1));
  }
  if (ImGui::Button("Swap", ImVec2(120, 0))) {
    // 1 accepts the swap and 0 turns it down. Without the callback the dialog just closes.
    if (ops->answer_swap) ops->answer_swap(ops->user_data, 1);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (ImGui::Button("Keep my seat", ImVec2(140, 0))) {
    if (ops->answer_swap) ops->answer_swap(ops->user_data, 0);
    // Refusing also starts a quiet period of 30 seconds: a refusal at 100.0 has further requests
    // declined without asking until 130.0.
    model->pages.decline_swaps_until = netplay_ui_now(model) + 30.0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// Uses a read-only input field rather than plain text, so the address can be selected and copied.
// InputText wants a writable buffer, hence the local copy, which cuts text longer than 255 bytes.
void address_row(const char* id, const char* text, const UiTheme& t, float width) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%s", text);
  const ThemeColor& s = t.panel_bg;
  // The panel colour at 65 percent, so 0.20 becomes 0.13. Hovered and active states use the same
  // colour, so the field does not look editable.
  const ImVec4 bg(s.r * 0.65f, s.g * 0.65f, s.b * 0.65f, s.a);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, bg);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, bg);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, bg);
  ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(t.text_dim));
  ImGui::SetNextItemWidth(width);
  ImGui::InputText(id, buffer, sizeof buffer, ImGuiInputTextFlags_ReadOnly);
  ImGui::PopStyleColor(4);
}

// The button is as high as a text field, so it fits beside one. Pressing it does nothing; the text
// appears on hover, wrapped at 360 pixels.
void help_button(const char* id, const char* text) {
  const float side = ImGui::GetFrameHeight();
  ImGui::Button(id, ImVec2(side, side));
  if (ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(360.0f);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
}

void room_addresses(LauncherModel* model, const UiTheme& t, const NetplayOps* ops) {
  heading(t, "ROOM");
  ImGui::Spacing();
  const float avail = ImGui::GetContentRegionAvail().x;
  // An online room shows only its lobby server and returns here; everything below is for a LAN
  // room.
  if (!model->room_is_lan) {
    const char* url = ops->lobby_url ? ops->lobby_url(ops->user_data) : nullptr;
    // Falls back in order: the address from the callback, then the one typed in the settings
    // field, then a plain wording, so the box is never blank.
    if (!url || !*url) url = model->lobby_url_edit[0] ? model->lobby_url_edit : "lobby server";
    ImGui::TextColored(theme_colour(t.text_dim), "Lobby Server");
    address_row("##lobby_server", url, t, avail);
    return;
  }
  char ip[64], port[16];
  netplay_split_address(model->direct_address, ip, sizeof ip, port, sizeof port);
  // Asked for here, before the field that shows model->public_ip is drawn.
  netplay_ask_public_address(model);
  const float x = ImGui::GetCursorPosX();
  ImGui::TextColored(theme_colour(t.text_dim), "LAN IP Address");
  // The port box is 96 wide with a gap of 8, which is where the 104 below comes from. With 504
  // pixels available, the IP box takes 400 and the port label and box both start at 408.
  ImGui::SameLine(x + avail - 96.0f);
  ImGui::TextColored(theme_colour(t.text_dim), "Port");
  address_row("##lobby_ip", ip, t, avail - 104.0f);
  ImGui::SameLine(0.0f, 8.0f);
  address_row("##lobby_port", port, t, 96.0f);
  ImGui::Spacing();
  ImGui::TextColored(theme_colour(t.text_dim), "Public IP Address");
  address_row("##lobby_public_ip", model->public_ip, t, avail - ImGui::GetFrameHeight() - 8.0f);
  ImGui::SameLine(0.0f, 8.0f);
  help_button(
      "?##public_ip_help",
      "Direct IP over the internet needs UDP port forwarding on your router.\n\n1. On your router, "
      "forward the Port shown above (UDP) from the Public IP Address to this PC's LAN IP "
      "Address.\n2. "
      "Remote friends Join Direct with your Public IP and that Port.\n3. Players on your local "
      "network "
      "can keep using the LAN IP Address.\n\nRouter menus differ (Port Forwarding, Virtual Server, "
      "or "
      "NAT). Leave the lobby open while they connect.");
}

// Host and guests see the same controls. For a guest the whole block is disabled, so it serves as
// a display of what the host chose.
void match_settings(LauncherModel* model, const UiTheme& t, const NetplayOps* ops, bool is_host) {
  void* u = ops->user_data;
  heading(t, "MATCH SETTINGS");
  if (!is_host) {
    ImGui::SameLine();
    ImGui::TextColored(theme_colour(t.text_dim), " (set by the host)");
  }
  ImGui::Spacing();
  // A guest reads the settings again on each draw, so the host's changes show up. The host reads
  // them only while match_settings_loaded is 0, because reading each time would overwrite edits
  // still being made.
  if (!is_host || !model->match_settings_loaded) netplay_refresh_match_settings(model, ops);
  ImGui::BeginDisabled(!is_host);
  ImGui::TextUnformatted("Manual Input Delay");
  ImGui::SameLine();
  ImGui::TextColored(theme_colour(t.text_dim), "(frames)");
  bool manual = model->manual_delay;
  if (ImGui::Checkbox("##manual_input_delay", &manual)) model->manual_delay = manual;
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "Off (default): at match start the host sets input delay from the highest peer latency in "
        "the lobby.\n\nOn: use the frame value to the right for every player.");
  ImGui::SameLine();
  // Disabled blocks nest: the number can be edited only by the host and only with the manual box
  // ticked. An inner block cannot enable what an outer one has disabled.
  ImGui::BeginDisabled(!model->manual_delay);
  ImGui::SetNextItemWidth(140.0f);
  // The field edits a local copy, and the value reaches the model and the callbacks only through
  // netplay_commit_input_delay. That happens on a reported change and again when the field is left
  // after editing.
  int delay = model->input_delay;
  if (ImGui::InputInt("##lobby_input_delay", &delay, 1) || ImGui::IsItemDeactivatedAfterEdit())
    netplay_commit_input_delay(model, ops, delay);
  ImGui::EndDisabled();
  ImGui::SameLine();
  // The literal is broken up after some escapes on purpose. A hex escape takes in every hex digit
  // that follows it, so \xA7 joined directly to "59" would be read as one oversized escape.
  help_button("?##input_delay_help",
              "Committed input delay D (send lead / buffer).\n\nWith rollback (Disable Rollback "
              "off), auto D from "
              "max peer RTT (\xC2\xA7"
              "59/\xC2\xA7"
              "60 WAN-aware):\n  0\xE2\x80\x93"
              "50 ms \xE2\x86\x92 3, 50\xE2\x80\x93"
              "80 \xE2\x86\x92 4, 80\xE2\x80\x93"
              "120 \xE2\x86\x92 6,\n  120\xE2\x80\x93"
              "160 \xE2\x86\x92 7, then "
              "steps up (floor 3).\nForced TURN floors at 6 (lobby RTT underestimates the relay "
              "path).\n\nWith "
              "delay-sync (Disable Rollback on), auto D covers one-way RTT at 60 Hz plus a 3-frame "
              "jitter pad:\n  "
              "D = ceil(RTT_ms / 33.3) + 3  (min 3, max 20)\n\nToo low stalls when packets arrive "
              "late. Too high "
              "adds input lag for everyone.");
  ImGui::TextUnformatted("Manual Input Prediction");
  ImGui::SameLine();
  ImGui::TextColored(theme_colour(t.text_dim), "(frames)");
  // Prediction only applies with rollback, so this block covers the box and the number when
  // rollback is off. The number sits in a further block of its own that follows the manual box.
  ImGui::BeginDisabled(!model->rollback);
  bool manual_p = model->manual_prediction;
  if (ImGui::Checkbox("##manual_input_prediction", &manual_p)) model->manual_prediction = manual_p;
  // Hover is allowed on the disabled box because the tooltip is where the player reads why it is
  // locked.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip(
        "Rollback invent runway P. Off (default): host sets P from peer RTT at match start. On: "
        "use "
        "the frame value to the right.\n\nLocked when Disable Rollback is on (delay-sync).");
  ImGui::SameLine();
  ImGui::BeginDisabled(!model->manual_prediction);
  ImGui::SetNextItemWidth(140.0f);
  int prediction = model->input_prediction;
  if (ImGui::InputInt("##lobby_input_prediction", &prediction, 1) ||
      ImGui::IsItemDeactivatedAfterEdit())
    netplay_commit_input_prediction(model, ops, prediction);
  ImGui::EndDisabled();
  // Closes the rollback block. The host-only block opened near the top stays open until the end of
  // the function, so each return path or new control has to keep the three in balance.
  ImGui::EndDisabled();
  ImGui::SameLine();
  help_button(
      "?##input_prediction_help",
      "How far ahead of the remote tip a peer may invent hold-last inputs before stalling "
      "(phase_lock).\n\nTip: prediction should be 4 + delay.\n\nAuto (checkbox off): P = 4 + D "
      "(clamped "
      "6..16).\nManual: keep the same relationship unless you are deliberately tuning.\n\nOutside "
      "this "
      "window the fast peer freezes until the buffer refills; sustained freezes raise delay.");
  if (model_multitap_analog_applies(model)) {
    ImGui::Spacing();
    // The callback's value wins when there is one; otherwise the box shows the stored setting. A
    // change is written to both, so they agree afterwards.
    bool analog =
        ops->multitap_analog ? ops->multitap_analog(u) != 0 : model->settings.multitap_analog != 0;
    if (ImGui::Checkbox("Multitap analog (hack)", &analog)) {
      model->settings.multitap_analog = analog ? 1 : 0;
      if (ops->set_multitap_analog) ops->set_multitap_analog(u, model->settings.multitap_analog);
    }
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip(
          "Host-enforced DualShock sticks on multitap tap seats for this match "
          "(match_caps.multitap_analog). Off = faithful digital taps. Peers apply the host setting "
          "at "
          "launch.");
    ImGui::Spacing();
  }
  ImGui::EndDisabled();
}

// lobby_settings_open is the wish and ImGui's popup is the fact. While the flag is set the popup
// is opened whenever it is not showing, so every way of closing it has to clear the flag or it
// would come straight back.
void lobby_settings_popup(LauncherModel* model, const UiTheme& t, const NetplayOps* ops,
                          bool is_host) {
  if (model->lobby_settings_open && !ImGui::IsPopupOpen("Lobby Settings"))
    ImGui::OpenPopup("Lobby Settings");
  ImGui::SetNextWindowSize(ImVec2(520, 0));
  bool open = true;
  if (!ImGui::BeginPopupModal("Lobby Settings", &open, ImGuiWindowFlags_AlwaysAutoResize)) {
    // Closing with the title bar's cross makes BeginPopupModal return false with open cleared, so
    // that case is handled here and not by the Close button below.
    if (!open) model->lobby_settings_open = 0;
    return;
  }
  room_addresses(model, t, ops);
  ImGui::Dummy(ImVec2(0, 14));
  match_settings(model, t, ops, is_host);
  ImGui::Spacing();
  if (ImGui::Button("Close", ImVec2(120, 0)) || !open) {
    model->lobby_settings_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace

// Brings the room up to date first and draws second: pump, errors, the memory-card offer and the
// launch check all come before the snapshot. The popups come last, outside the two child windows.
void netplay_page_lobby_room(LauncherModel* model, const UiTheme& t) {
  const NetplayOps* ops = netplay_table(model);
  if (!ops) return;
  void* u = ops->user_data;
  netplay_view_size_selector(model);
  if (ops->pump) ops->pump(u);
  netplay_error_text(model, ops);
  const int32_t card = netplay_p2_memcard_state(model);
  // A negative state means there is nothing to offer, so the callback is called only for 0 and
  // above.
  if (ops->set_card_offer && card >= 0) ops->set_card_offer(u, card, -1);
  // Checked before the in-room test below, so a launch is still taken up on a draw where the room
  // already reads as left.
  if (ops->match_launching && ops->match_launching(u)) netplay_take_launch(model);
  // Without an in_lobby callback, being in a LAN room is the only sign that there is a room.
  const bool in_room = ops->in_lobby ? ops->in_lobby(u) != 0 : model->room_is_lan != 0;
  if (!in_room) {
    ImGui::TextColored(theme_colour(t.text_dim), "Leaving lobby\xE2\x80\xA6");
    return;
  }
  LobbyRoomSnapshot s;
  // One snapshot, taken after the pump, feeds the seats, the popup and the swap dialog, so they
  // agree with each other within a draw.
  netplay_room_snapshot(model, ops, &s);
  const float avail = ImGui::GetContentRegionAvail().x;
  // At 920 pixels the seats get 920 - 400 = 520, followed by a gap of 20 and the side panel's 380.
  // Any narrower and the two are stacked at fixed heights of 360 and 320.
  const bool wide = avail >= 920.0f;
  ImGui::BeginChild("lobby_seats", ImVec2(wide ? avail - 400.0f : 0.0f, wide ? 0.0f : 360.0f),
                    false, ImGuiWindowFlags_NoBackground);
  players_panel(model, t, ops, s);
  ImGui::EndChild();
  if (wide)
    ImGui::SameLine(0.0f, 20.0f);
  else
    ImGui::Dummy(ImVec2(0, 12));
  ImGui::BeginChild("lobby_side", ImVec2(wide ? 380.0f : 0.0f, wide ? 0.0f : 320.0f), false,
                    ImGuiWindowFlags_NoBackground);
  ChatSource source;
  // False means there is no chat source for this room, and a short note takes the panel's place so
  // the layout does not change.
  if (netplay_room_chat(model, &source)) {
    netplay_chat_panel(model, &t, &source, "lobby_chat", "CHAT",
                       "Say hello \xE2\x80\x94 everyone in the room sees this.",
                       "Message the lobby\xE2\x80\xA6", "Chat is not available in this room.",
                       model->lobby_chat_edit, int32_t(sizeof model->lobby_chat_edit),
                       &model->lobby_chat_seen, &model->lobby_chat_refocus);
  } else {
    heading(t, "CHAT");
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextColored(theme_colour(t.text_dim), "This build does not have lobby chat.");
    ImGui::PopTextWrapPos();
  }
  ImGui::EndChild();
  lobby_settings_popup(model, t, ops, s.is_host);
  swap_request(model, ops, s, t);
}

void netplay_room_controls(LauncherModel* model, const UiTheme& t, float x, float y, float width,
                           float h) {
  const NetplayOps* ops = netplay_table(model);
  if (!ops) return;
  LobbyRoomSnapshot s;
  // The main bar is drawn apart from the room page, so it takes its own snapshot.
  netplay_room_snapshot(model, ops, &s);
  ImGui::SetCursorScreenPos(ImVec2(x, y));
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.72f, 0.20f, 0.24f, 1));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.84f, 0.28f, 0.32f, 1));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.58f, 0.14f, 0.18f, 1));
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
  const bool leave = ImGui::Button("Leave Lobby", ImVec2(150, h));
  // The colours are popped before the press is handled, because that branch returns early and
  // would otherwise leave four of them on the stack.
  ImGui::PopStyleColor(4);
  // Clears what belongs to this room, tells the callback if there is one, and switches to the
  // browser, which then starts as not yet contacted. It returns at once because the snapshot still
  // describes the room just left.
  if (leave) {
    model->room_is_lan = 0;
    model->lobby_settings_open = 0;
    model->room_max_players = 0;
    if (ops->leave_lobby) ops->leave_lobby(ops->user_data);
    model_set_view(model, kViewLobbyBrowser);
    model->lobby_server_contacted = 0;
    return;
  }
  ImGui::SetCursorScreenPos(ImVec2(x + 160.0f, y));
  if (ImGui::Button(s.is_host ? "Settings" : "Room Info", ImVec2(130, h))) {
    // Marks the settings as not loaded, so match_settings reads them afresh for the host the next
    // time it draws. The flag set after it is what makes lobby_settings_popup open the dialog.
    model->match_settings_loaded = 0;
    model->lobby_settings_open = 1;
  }
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", s.is_host ? "Room address, match settings, and the mod plan"
                                      : "Room address and the settings the host chose");
  ImGui::SetCursorScreenPos(ImVec2(x + width - 210.0f, y));
  if (s.is_host) {
    // PLAY needs at least two occupied seats and nobody who is not ready. Three players with one
    // not ready keep it disabled.
    const bool enabled = s.occupied_count >= 2 && s.not_ready_count == 0;
    if (ui_play_button("##lobby_play", "PLAY", ImVec2(210, h), enabled, true))
      netplay_start_match(model, ops);
    // The tooltip names the first thing missing: too few players comes before players who are not
    // ready.
    if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("%s", s.occupied_count < 2
                                  ? "Waiting for another player to join"
                                  : "Waiting for every player to install this lobby's mods");
  } else {
    // Centres the text against the buttons: with a height of 46 and a 16-pixel line it starts 15
    // below y.
    ImGui::SetCursorScreenPos(ImVec2(x + width - 210.0f, y + (h - ImGui::GetTextLineHeight()) / 2));
    ImGui::TextColored(theme_colour(t.text_dim), "Waiting for the host to start\xE2\x80\xA6");
  }
}

