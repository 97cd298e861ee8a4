// The lobby room's decisions, without Dear ImGui: what each seat row reads (its slot, name
// or open seat, status and its tooltip, latency), whether it can be dragged or kicked and
// why not, and the notes under the seat tables. online_room.cpp draws them from the room
// snapshot taken once a frame.
#pragma once

#include <cstdint>
#include <string>

#include "launcher/online/netplay_flow.h"

struct LauncherModel;

// One table of seats: the players' or the spectators'.
struct SeatTable {
  const LobbyMember* members;
  const bool* occupied;
  int32_t rows;
  int32_t first_slot;  // the slot of row 0
  bool spectator;
  const char* prefix;  // "P" or "S"
};

// What one row of a seat table shows.
struct SeatRow {
  int32_t slot;
  std::string slot_label;  // "P1", "S2"
  bool occupied;
  bool draggable;          // this player may drag the row to another seat
  const char* empty_text;  // the name column of an empty row
  const char* status;      // "Host", "Watching", "Connected"; "Waiting" when empty
  bool status_ok;          // in the ok colour (else muted)
  std::string status_tip;  // on hover; "" none
  std::string latency;     // "34 ms", or a dash when unknown or for this player
  bool latency_known;
  bool memcard_icon;     // P2's memory-card icon beside the name
  bool kick;             // the kick button is live
  const char* kick_tip;  // the kick button's tooltip, or why there is none
};
SeatRow room_seat_row(const LauncherModel* model, const NetplayOps* ops,
                      const LobbyRoomSnapshot& s, const SeatTable& table, int32_t row);

// "  2 / 4 seated".
std::string room_seated_text(const LobbyRoomSnapshot& s);
// A linked room: console B holds rows 2 up to this end; empty when none of them is seated.
int32_t room_console_b_end(const LobbyRoomSnapshot& s);
bool room_console_b_empty(const LobbyRoomSnapshot& s);
// P2 brings their own memory card this match (the note under the players).
bool room_p2_brings_card(const LauncherModel* model, const NetplayOps* ops,
                         const LobbyRoomSnapshot& s);
// The note when the host sits in the spectator table; null when it does not.
const char* room_host_watching_note(const LobbyRoomSnapshot& s);

// The line about this player's own seat-swap request, by the table's outcome.
struct SwapOutcomeLine {
  const char* text;  // null: no line
  bool warn;
  bool ok_button;  // "OK" clears the outcome
  bool clear;      // cleared at once, without a line
};
SwapOutcomeLine room_swap_outcome(int32_t outcome);
// "Declining seat requests for another 12 s." while "Keep my seat" holds; "" after.
std::string room_declining_text(double decline_until, double now);
// The host's hint under the tables; null when the host cannot move or kick anyone.
const char* room_drag_hint(const LobbyRoomSnapshot& s, const NetplayOps* ops);
