// The lobby room's decisions (see room_rules.h).
#include "launcher/pages/room_rules.h"

#include <algorithm>
#include <cstdio>

#include "launcher/launcher_model.h"

namespace {

// Decides what the lobby room shows and permits, without drawing anything. room_seat_row turns one
// row of a seat table into texts and flags, combining the room snapshot with the operations the
// online service provides; a null operation switches off what depends on it. The remaining
// functions answer single questions about the same snapshot, such as who brings a memory card or
// which note or hint to show. No state is kept between calls.
bool row_draggable(const LobbyRoomSnapshot& s, const NetplayOps* ops, const LobbyMember& m,
                   bool occupied) {
  if (!occupied) return false;
  if (s.is_host && ops->move_member) return true;
  return m.is_you && (ops->request_seat || ops->request_swap);
}

// The spectator text comes first, so BIOS details appear only for the players' table. An empty
// result means the BIOS is not known; otherwise it may read "BIOS: OpenBIOS (no SCPH dump)".
std::string status_tip(const SeatTable& table, const LobbyMember& m) {
  if (table.spectator) return "Runs the match in sync. Its controllers do not reach the game.";
  if (!m.bios_known) return "";
  std::string tip = "BIOS: ";
  tip += m.uses_openbios ? "OpenBIOS" : "SCPH-1001";
  if (!m.has_proprietary_bios) tip += " (no SCPH dump)";
  return tip;
}

const char* kick_tip(const LobbyRoomSnapshot& s, const SeatTable& table, const LobbyMember& m,
                     bool occupied, bool kick) {
  // The order gives the most general reason first: not being the host, then an empty row, then the
  // host's own row. "Kick unavailable" remains for a host whose service has no kick operation.
  if (kick) return "Kick player";
  if (!s.is_host) return "Only the host can kick";
  if (!occupied) return table.spectator ? "Open seat" : "Open slot";
  return m.is_host ? "Cannot kick the host" : "Kick unavailable";
}

}  // namespace

// row must lie within the table and ops must not be null, as neither is checked.
SeatRow room_seat_row(const LauncherModel* model, const NetplayOps* ops,
                      const LobbyRoomSnapshot& s, const SeatTable& table, int32_t row) {
  const LobbyMember& m = table.members[row];
  SeatRow r{};
  // The slot counts across tables while the label restarts in each: row 0 of a table whose
  // first_slot is 4 has slot 4 but is labelled with 1.
  r.slot = table.first_slot + row;
  r.slot_label = table.prefix + std::to_string(row + 1);
  r.occupied = table.occupied[row];
  r.draggable = row_draggable(s, ops, m, r.occupied);
  r.empty_text = table.spectator ? "Open seat" : "Open slot";
  if (r.occupied) {
    r.status = m.is_host ? "Host" : (table.spectator ? "Watching" : "Connected");
    r.status_ok = m.is_host || !table.spectator;
    r.status_tip = status_tip(table, m);
  } else {
    r.status = "Waiting";
  }
  // Your own row and a negative latency count as unknown and show a placeholder instead of a
  // number.
  r.latency_known = r.occupied && !m.is_you && m.latency_ms >= 0;
  r.latency = r.latency_known ? std::to_string(int(m.latency_ms)) + " ms" : "\xE2\x80\x94";
  // Only the second player's seat (slot 1) can carry the icon.
  r.memcard_icon = r.occupied && !table.spectator && r.slot == 1 && ops->set_card_offer &&
                   netplay_p2_memcard_state(model) >= 0;
  r.kick = s.is_host && r.occupied && !m.is_host && ops->kick;
  r.kick_tip = kick_tip(s, table, m, r.occupied, r.kick);
  return r;
}

std::string room_seated_text(const LobbyRoomSnapshot& s) {
  char text[48];
  std::snprintf(text, sizeof text, "  %d / %d seated", int(s.occupied_count), int(s.seat_count));
  return text;
}

// Console B holds seats 2 and 3. The end is exclusive: 3 seats give 3, so only seat 2 is looked
// at.
int32_t room_console_b_end(const LobbyRoomSnapshot& s) { return std::min(s.seat_count, 4); }

// With two seats or fewer the loop does not run, and the console counts as empty.
bool room_console_b_empty(const LobbyRoomSnapshot& s) {
  for (int32_t i = 2; i < room_console_b_end(s); ++i)
    if (s.player_occupied[i]) return false;
  return true;
}

bool room_p2_brings_card(const LauncherModel* model, const NetplayOps* ops,
                         const LobbyRoomSnapshot& s) {
  // The seat count is tested before seat 1 is read.
  if (s.seat_count <= 1 || !s.player_occupied[1] || !ops->set_card_offer ||
      netplay_p2_memcard_state(model) < 0)
    return false;
  const LobbyMember& p2 = s.players[1];
  // A service without this query places no restriction on guests' cards.
  const bool allowed = !ops->guest_cards_allowed || ops->guest_cards_allowed(ops->user_data);
  return p2.can_bring_card && p2.has_card && p2.card_offered && allowed;
}

const char* room_host_watching_note(const LobbyRoomSnapshot& s) {
  bool watching = false;
  for (int32_t i = 0; i < s.spectator_seats; ++i)
    watching = watching || (s.spectator_occupied[i] && s.spectators[i].is_host);
  if (!watching) return nullptr;
  return s.is_host ? "You are hosting from the spectator table: you keep save states and the "
                     "host controls; your controller is not in the game."
                   : "The host is spectating and still runs the match.";
}

// Outcomes other than 1, -1 and 2 give no text and no flags; 2 has no text either but sets the
// last flag.
SwapOutcomeLine room_swap_outcome(int32_t outcome) {
  if (outcome == 1)
    return {"Waiting for the other player to accept the seat swap\xE2\x80\xA6", false, false,
            false};
  if (outcome == -1) return {"That player kept their seat.", true, true, false};
  if (outcome == 2) return {nullptr, false, false, true};
  return {nullptr, false, false, false};
}

std::string room_declining_text(double decline_until, double now) {
  if (!(decline_until > now)) return "";
  char text[80];
  // Whole seconds plus one, so the text does not reach 0 while time remains: 2.5 s left reads 3
  // and 0.2 s reads 1.
  std::snprintf(text, sizeof text, "Declining seat requests for another %d s.",
                int(decline_until - now) + 1);
  return text;
}

const char* room_drag_hint(const LobbyRoomSnapshot& s, const NetplayOps* ops) {
  // Null means no hint: for guests, and for a host who can neither move nor kick members.
  if (!s.is_host || !(ops->move_member || ops->kick)) return nullptr;
  return s.spectator_seats > 0 ? "Drag a row to move a player; drag between the tables to move "
                                 "somebody in or out of play."
                               : "Drag a row to move a player to another seat.";
}
