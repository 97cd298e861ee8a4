// The online-play host interface: the table of function pointers (NetplayOps) through which
// the launcher's online pages reach a host's network back-end, and the records that cross
// it. The launcher holds no network code of its own; a host without online play passes no
// table and every online page stays hidden. Slot order and record layouts are binding for
// hosts built apart from the launcher, so they are pinned below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct LauncherSettings;
struct LauncherModel;

// One row of the lobby list. Every record below is zeroed by the launcher before the host
// fills it; texts end within their arrays.
struct LobbyInfo {
  char id[40];  // passed back to join_lobby; "lan:<ip>:<port>" for LAN and Direct IP lobbies
  char name[160];
  int32_t players;
  int32_t max_players;
  int32_t locked;
  int32_t latency_ms;  // negative when unknown
  int32_t kind;        // 0 standard, 1 two linked consoles
  char country[4];
  int32_t spectators_allowed;
  int32_t max_spectators;
  int32_t spectators;
};

struct LobbyMember {
  int32_t slot;  // players 0..7; spectator seats from first_spectator_slot
  char name[64];  // empty: the seat is empty
  char account_id[40];
  int32_t ready;
  int32_t is_host;
  int32_t latency_ms;
  int32_t is_you;
  int32_t bios_known;
  int32_t has_proprietary_bios;
  int32_t uses_openbios;
  int32_t in_spectator_table;
  int32_t can_bring_card;
  int32_t has_card;
  int32_t card_offered;
  char country[4];
};

struct OnlinePlayer {
  char name[64];
  char account_id[40];
  char country[4];
  char where[64];
  int32_t in_lobby;
  int32_t hosting;
  int32_t is_you;
};

struct ChatLine {
  char name[64];
  char message_id[40];
  char account_id[40];
  char text[256];
  int32_t is_you;
  int32_t is_system;
  uint32_t sequence;  // changes whenever a new line arrives
};

struct AutomatchQueue {
  char id[48];
  char label[64];
  char description[128];
  char release[52];
};

struct MatchOffer {
  char name[64];
  char handle[64];
  char country[4];
  char queue[64];
  int32_t latency_ms;
  int32_t auto_decline_seconds;
};

struct LocalAddress {
  char address[64];
  char label[64];
};

// The launch record of a starting match, owned by the host's back-end. The launcher reads
// the first two fields and copies the whole record into LauncherSettings::netplay_match.
struct NetplayLaunch {
  int32_t active;
  int32_t local_seat;  // 0-based; negative when unknown
  uint8_t host_data[228];
};

using NetplayTextFn = const char* (*)(void* user_data);
using NetplayVoidFn = void (*)(void* user_data);
using NetplayFlagFn = int32_t (*)(void* user_data);
using NetplayIntFn = int32_t (*)(void* user_data);
using NetplaySetIntFn = void (*)(void* user_data, int32_t value);
using NetplaySetTextFn = void (*)(void* user_data, const char* text);
using NetplaySendTextFn = int32_t (*)(void* user_data, const char* text);
using NetplayChatGetFn = int32_t (*)(void* user_data, int32_t index, ChatLine* out);
using NetplayReservedFn = void (*)(void* user_data);

// What the table's automatch_state reports.
enum AutomatchState : int32_t {
  kAutomatchIdle = 0,
  kAutomatchQueued = 1,
  kAutomatchOffer = 2,         // a match offer to answer
  kAutomatchOfferWaiting = 3,  // answered; waiting for the other player
};

// How the player chose to play online (LauncherModel::netplay_mode).
enum NetplayMode : int32_t {
  kNetplayModeUnchosen = 0,
  kNetplayModeLan = 1,  // LAN / Direct IP
  kNetplayModeOnline = 2,
};

struct NetplayOps {
  void* user_data;
  NetplayTextFn lobby_url;                                                   // 1
  NetplaySetTextFn set_lobby_url;                                            // 2
  NetplayVoidFn connect;                                                     // 3
  NetplayFlagFn connected;                                                   // 4
  NetplayVoidFn pump;                                                        // 5
  NetplaySetTextFn set_player_name;                                          // 6
  NetplayTextFn saved_player_name;                                           // 7
  NetplayVoidFn refresh_lobbies;                                             // 8
  NetplayIntFn lobby_count;                                                  // 9
  int32_t (*get_lobby)(void* user_data, int32_t index, LobbyInfo* out);      // 10
  int32_t (*local_address)(void* user_data, char* out, int32_t capacity);   // 11
  int32_t (*public_address)(void* user_data, char* out, int32_t capacity);  // 12
  int32_t (*host_lobby)(void* user_data, const char* name, const char* address,
                        const char* password, LauncherSettings* settings, int32_t lan_only,
                        int32_t max_players);  // 13
  int32_t (*join_lobby)(void* user_data, const char* lobby_id, const char* password,
                        const char* bind_address);                           // 14
  NetplayVoidFn leave_lobby;                                                 // 15
  NetplayFlagFn in_lobby;                                                    // 16
  NetplayFlagFn is_host;                                                     // 17
  NetplayIntFn member_count;                                                 // 18
  int32_t (*get_member)(void* user_data, int32_t index, LobbyMember* out);  // 19
  int32_t (*move_member)(void* user_data, int32_t from_slot, int32_t to_slot);  // 20
  NetplayReservedFn reserved_21;
  NetplayReservedFn reserved_22;
  NetplaySetIntFn set_start_option;                                          // 23
  int32_t (*start_match)(void* user_data, LauncherSettings* settings);       // 24
  NetplayFlagFn match_launching;                                             // 25
  NetplayVoidFn launch_taken;                                                // 26
  int32_t (*get_launch)(void* user_data, NetplayLaunch* out);                // 27
  int32_t (*get_local_address)(void* user_data, int32_t index, LocalAddress* out);  // 28
  NetplaySetIntFn kick;                                                      // 29
  NetplayTextFn server_error;                                                // 30
  NetplayVoidFn clear_server_error;                                          // 31
  NetplayIntFn input_delay;                                                  // 32
  NetplaySetIntFn set_input_delay;                                           // 33
  NetplayReservedFn reserved_34;
  NetplayReservedFn reserved_35;
  NetplayIntFn max_players;                                                  // 36
  NetplayReservedFn reserved_37;
  NetplayReservedFn reserved_38;
  NetplayFlagFn rollback_enabled;                                            // 39
  NetplaySetIntFn set_rollback_enabled;                                      // 40
  NetplayIntFn input_prediction;                                             // 41
  NetplaySetIntFn set_input_prediction;                                      // 42
  NetplayFlagFn multitap_analog;                                             // 43
  NetplaySetIntFn set_multitap_analog;                                       // 44
  NetplayFlagFn connecting;                                                  // 45
  NetplayReservedFn reserved_46;
  NetplayReservedFn reserved_47;
  NetplayReservedFn reserved_48;
  NetplayReservedFn reserved_49;
  NetplayReservedFn reserved_50;
  NetplayReservedFn reserved_51;
  NetplayReservedFn reserved_52;
  NetplayFlagFn linked_lobby_supported;                                      // 53
  NetplayIntFn lobby_kind;                                                   // 54
  NetplaySetIntFn set_lobby_kind;                                            // 55
  NetplayReservedFn reserved_56;
  NetplayReservedFn reserved_57;
  NetplayReservedFn reserved_58;
  NetplayFlagFn start_option_query;                                          // 59
  NetplayReservedFn reserved_60;
  NetplayReservedFn reserved_61;
  NetplayReservedFn reserved_62;
  NetplayReservedFn reserved_63;
  int32_t (*request_seat)(void* user_data, int32_t slot);                    // 64
  int32_t (*request_swap)(void* user_data, int32_t slot, int32_t as_host);   // 65
  int32_t (*incoming_swap)(void* user_data, char* name_out, int32_t capacity,
                           int32_t* slot_out);                               // 66
  NetplaySetIntFn answer_swap;                                               // 67
  NetplayIntFn swap_outcome;                                                 // 68
  NetplayVoidFn clear_swap_outcome;                                          // 69
  NetplayFlagFn spectators_allowed;                                          // 70
  NetplaySetIntFn set_spectators_allowed;                                    // 71
  NetplayFlagFn spectators_enabled;                                          // 72
  NetplayIntFn spectator_seat_count;                                         // 73
  NetplayReservedFn reserved_74;
  NetplayReservedFn reserved_75;
  int32_t (*first_spectator_slot)(void* user_data, int32_t always_zero);     // 76
  void (*set_card_offer)(void* user_data, int32_t have_card, int32_t offer);  // 77
  NetplayFlagFn guest_cards_allowed;                                         // 78
  NetplaySetIntFn set_guest_cards_allowed;                                   // 79
  NetplaySendTextFn lobby_chat_send;                                         // 80
  NetplayIntFn lobby_chat_count;                                             // 81
  NetplayChatGetFn lobby_chat_get;                                           // 82
  NetplayFlagFn host_may_spectate;                                           // 83
  NetplayIntFn online_count;                                                 // 84
  int32_t (*get_online)(void* user_data, int32_t index, OnlinePlayer* out);  // 85
  NetplaySendTextFn server_chat_send;                                        // 86
  NetplayIntFn server_chat_count;                                            // 87
  NetplayChatGetFn server_chat_get;                                          // 88
  int32_t (*name_rejected)(void* user_data, const char* name);               // 89
  NetplayFlagFn sign_in_available;                                           // 90
  NetplayIntFn begin_sign_in;                                                // 91
  NetplayIntFn sign_in_state;                                                // 92
  NetplayTextFn account_name;                                                // 93
  NetplayTextFn account_handle;                                              // 94
  NetplayTextFn sign_in_error;                                               // 95
  NetplayVoidFn sign_out;                                                    // 96
  NetplaySendTextFn set_account_name;                                        // 97
  int32_t (*report_messages)(void* user_data, const char* const* message_ids, int32_t count,
                             const char* reason, const char* note);          // 98
  NetplaySetTextFn set_blocked_ids;                                          // 99
  NetplaySetIntFn set_play_mode;                                             // 100
  NetplayFlagFn automatch_available;                                         // 101
  NetplayIntFn automatch_queue_count;                                        // 102
  int32_t (*get_automatch_queue)(void* user_data, int32_t index, AutomatchQueue* out);  // 103
  NetplaySendTextFn join_automatch;                                          // 104
  NetplayVoidFn leave_automatch;                                             // 105
  NetplayIntFn automatch_state;                                              // 106
  NetplayIntFn automatch_wait_seconds;                                       // 107
  NetplayIntFn automatch_others_waiting;                                     // 108
  int32_t (*get_match_offer)(void* user_data, MatchOffer* out);              // 109
  NetplaySetIntFn answer_match_offer;                                        // 110
  NetplayTextFn last_error;                                                  // 111
};

// What a chat panel draws from: the room chat or the server chat of the table.
struct ChatSource {
  void* user_data;
  NetplaySendTextFn send;
  NetplayIntFn count;
  NetplayChatGetFn get;
};

// Slot n of the table sits at n pointers from its start (user_data is slot 0).
#define VELMORA_NETPLAY_SLOT(field, n) \
  static_assert(offsetof(NetplayOps, field) == (n) * sizeof(void*), "NetplayOps slot order")
VELMORA_NETPLAY_SLOT(lobby_url, 1);
VELMORA_NETPLAY_SLOT(move_member, 20);
VELMORA_NETPLAY_SLOT(set_start_option, 23);
VELMORA_NETPLAY_SLOT(max_players, 36);
VELMORA_NETPLAY_SLOT(connecting, 45);
VELMORA_NETPLAY_SLOT(linked_lobby_supported, 53);
VELMORA_NETPLAY_SLOT(start_option_query, 59);
VELMORA_NETPLAY_SLOT(request_seat, 64);
VELMORA_NETPLAY_SLOT(first_spectator_slot, 76);
VELMORA_NETPLAY_SLOT(lobby_chat_send, 80);
VELMORA_NETPLAY_SLOT(server_chat_get, 88);
VELMORA_NETPLAY_SLOT(report_messages, 98);
VELMORA_NETPLAY_SLOT(get_match_offer, 109);
VELMORA_NETPLAY_SLOT(last_error, 111);
#undef VELMORA_NETPLAY_SLOT
static_assert(sizeof(NetplayOps) == 112 * sizeof(void*), "NetplayOps holds 111 slots");
static_assert(sizeof(NetplayLaunch) == 236, "NetplayLaunch layout changed");
static_assert(std::is_trivially_copyable_v<NetplayOps> &&
                  std::is_trivially_copyable_v<NetplayLaunch> &&
                  std::is_trivially_copyable_v<ChatLine>,
              "online records must stay plain");

// The table when online play is on for this model (the descriptor's flag and a table), else
// null: every online operation starts here.
const NetplayOps* netplay_table(const LauncherModel* model);

// The room chat or the server chat as a chat panel's source; false (and a cleared source)
// unless online play is on and the table has all three slots of that chat.
bool netplay_room_chat(const LauncherModel* model, ChatSource* out);
bool netplay_server_chat(const LauncherModel* model, ChatSource* out);
