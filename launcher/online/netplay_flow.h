// The online pages' operations that are not drawing: the connect step, joining the selected
// lobby, the display name, launch handling, the room snapshot, seat drops, match start with
// the automatic input delay and prediction, and the small text rules (flag letters, lobby
// labels, the chat send trim). Every call into the host goes through NetplayOps; an absent
// table or slot is skipped. Passwords pass through here only as arguments to the host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/online/netplay_ops.h"

struct LauncherModel;

// ---- Room snapshot ---------------------------------------------------------------------
struct LobbyRoomSnapshot {
  LobbyMember players[8];
  bool player_occupied[8];
  LobbyMember spectators[4];
  bool spectator_occupied[4];
  int32_t seat_count;       // 2..8
  int32_t spectator_seats;  // 0..4
  int32_t first_spectator_slot;
  int32_t occupied_count;
  int32_t not_ready_count;
  bool is_host;
  bool linked;
};
void netplay_room_snapshot(const LauncherModel* model, const NetplayOps* ops,
                           LobbyRoomSnapshot* out);

// ---- Seat drops ------------------------------------------------------------------------
enum class SeatDropKind { kNone, kMove, kRequestSeat, kRequestSwap, kStatus };
struct SeatDrop {
  SeatDropKind kind;
  int32_t from_slot;
  int32_t to_slot;
  char status[160];  // kStatus: the text; other kinds: the text shown when the call fails
};
// What a drop of the member at `dragged_slot` on the row of `target_slot` does (the target
// in the spectator table when `target_spectator`). Pure: reads the snapshot and which slots
// the table offers.
SeatDrop netplay_drop_decision(const LobbyRoomSnapshot* snap, const NetplayOps* ops,
                               int32_t dragged_slot, int32_t target_slot, bool target_spectator);
// Carries the decision out through the table; a failure or a refusal lands in the status.
void netplay_apply_drop(LauncherModel* model, const NetplayOps* ops, const SeatDrop* drop);

// ---- Disc-console agreements (profile "psx") -------------------------------------------
// 1 when the local player has a usable slot-1 memory card to bring, 0 when not, -1 when the
// profile is not "psx".
int32_t netplay_p2_memcard_state(const LauncherModel* model);
// The room's BIOS agreement over the occupied player seats: 0 nothing to say (no seat, or
// no host seated), 1 the host chose the open BIOS, 2 everyone has the retail BIOS, 3 the
// open BIOS stands in for someone's missing retail BIOS.
int32_t netplay_bios_agreement(const LobbyRoomSnapshot* snap);
const char* netplay_bios_agreement_text(int32_t agreement);
// P2's memory-card icon: whether the card is in, whether this player may click it, its
// tooltip, and the click's effect through the table.
struct MemcardIcon {
  bool in;
  bool clickable;
  bool no_card;  // P2 has no card while guest cards are allowed (drawn in the border colour)
  char tooltip[480];
};
MemcardIcon netplay_p2_memcard_icon(const LauncherModel* model, const NetplayOps* ops,
                                    const LobbyMember* p2, bool local_is_host);
void netplay_p2_memcard_click(const LauncherModel* model, const NetplayOps* ops,
                              const LobbyMember* p2, const MemcardIcon* icon);

// ---- Match settings and start ----------------------------------------------------------
// Input delay D from the highest peer round trip: with rollback the WAN steps (3..10),
// without it (delay-sync) ceil-like (RTT + 32) / 33 + 3 within 4..20.
int32_t netplay_auto_input_delay(int32_t rtt_ms, bool rollback);
// Prediction P = D + 4 within 6..16.
int32_t netplay_auto_prediction(int32_t delay);
// The highest latency of the room's other members (negative counts as 0).
int32_t netplay_room_max_rtt(const NetplayOps* ops);
void netplay_start_match(LauncherModel* model, const NetplayOps* ops);
// The match settings panel: the back-end's values read into the model (delay 2..20,
// prediction 2..16), and a typed value clamped, stored and sent.
void netplay_refresh_match_settings(LauncherModel* model, const NetplayOps* ops);
void netplay_commit_input_delay(LauncherModel* model, const NetplayOps* ops, int32_t value);
void netplay_commit_input_prediction(LauncherModel* model, const NetplayOps* ops, int32_t value);
// A LAN room's address split at its last ':' (port "7777" when there is none).
void netplay_split_address(const char* address, char* ip, size_t ip_capacity, char* port,
                           size_t port_capacity);
// Asks the back-end for the public address once per model ("Unavailable" when it cannot).
void netplay_ask_public_address(LauncherModel* model);
// Launch handling: copies an active launch record into the settings and asks to play.
void netplay_take_launch(LauncherModel* model);

// ---- Lobby browser ---------------------------------------------------------------------
void netplay_connect_lobby_server(LauncherModel* model);
void netplay_join_selected(LauncherModel* model);
// After a successful join: LAN room address and the room's seats.
void netplay_joined(LauncherModel* model, const char* lobby_id, int32_t max_players);
const char* netplay_display_name(const LauncherModel* model);
void netplay_prompt_player_name(LauncherModel* model);
// Status upkeep of the lobby browser: "Connecting" cleared once connected, or replaced by
// "Could not reach lobby server." once the back-end gave up.
void netplay_status_upkeep(LauncherModel* model, const NetplayOps* ops);

// ---- Text rules ------------------------------------------------------------------------
// The two capitals of a country code, false unless its first two characters are letters.
bool netplay_flag_letters(const char* code, char* first, char* second);
// The 8-byte regional-indicator pair of two capitals (out: 9 bytes with the terminator).
void netplay_flag_text(char first, char second, char out[9]);
// The lobby list's label: the name ("Unnamed lobby" when empty) and its kind and lock
// marks, cut to 95 characters.
void netplay_lobby_label(const LobbyInfo* lobby, char* out, size_t capacity);
// Chat send: leading spaces skipped, trailing spaces removed from the buffer in place; the
// text to send (may be empty) points into the buffer.
const char* netplay_chat_trim(char* buffer);
