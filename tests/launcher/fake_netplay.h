// An in-process simulated lobby server behind a NetplayOps table, for the online pages'
// tests and the launcher test host: connecting turns connected after a few pumps; lobbies
// with kinds, locks and latencies; sign-in; room members and seats; both chats; automatch
// with a match offer; a pending server error; the launch record of a started match. Every
// call is counted by name so tests can check what the launcher asked.
#pragma once

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "launcher/online/netplay_ops.h"

namespace launcher_test {

// Simulates a lobby server in memory, with no network or threads. Tests set the scripted fields,
// fake_netplay_ops builds a table whose user_data is this object, and the functions in
// fake_netplay answer from those fields and note what they were asked. State moves only when a
// test or a table call moves it; connecting, for instance, advances inside pump. The result fields
// are returned as they stand, and for the calls that would change state, a nonzero result leaves
// the room, chat, match or queue state as it was. The object must outlive the tables that point to
// it.
struct FakeLobbyServer {
  // Scripted state.
  std::string url = "wss://lobby.test";
  // pump counts this field itself down, so it is 0 once connected and a later connect succeeds at
  // once. Set it again to script another wait.
  int pumps_to_connect = 2;  // < 0: never connects
  bool connecting = false;
  bool connected = false;
  std::vector<LobbyInfo> lobbies;
  std::vector<OnlinePlayer> online;
  std::vector<LobbyMember> members;
  bool in_lobby = false;
  bool is_host = false;
  // Overwritten by host_lobby but not by join_lobby, so a test that joins a room sets it here.
  int max_players = 0;
  int lobby_kind = 0;
  bool linked_supported = false;
  bool spectators_enabled = false;
  int spectator_seats = 0;
  int first_spectator = 0;
  bool host_may_spectate = false;
  std::vector<ChatLine> room_chat;
  std::vector<ChatLine> server_chat;
  // When nonzero, the text still lands in sent_room or sent_server but no line is added to the
  // chat.
  int chat_send_result = 0;
  std::string server_error;
  std::string last_error;
  bool sign_in_available = false;
  int sign_in_state = 0;
  std::string account_name;
  std::string account_handle;
  std::string sign_in_error;
  std::vector<LocalAddress> local_addresses;
  int join_result = 0;
  int host_result = 0;  // host_lobby's answer; 0 enters the room
  int start_result = 0;
  bool match_launching = false;
  // start_match sets only active and local_seat; the other fields reach the launcher as the test
  // left them.
  NetplayLaunch launch{};
  int input_delay = 3;
  int input_prediction = 7;
  bool rollback = true;
  int automatch_state = 0;
  bool automatch_available = false;
  std::vector<AutomatchQueue> queues;
  int automatch_join_result = 0;
  // The offer is repeated on each query until answer_match_offer clears this flag.
  bool offer_pending = false;
  MatchOffer offer{};
  bool guest_joins_on_host = false;  // a simulated guest takes seat 2 after hosting
  int request_seat_result = 0;
  int request_swap_result = 0;
  int move_result = 0;
  // Stays set, and keeps being reported, until answer_swap clears it.
  bool swap_pending = false;  // a member asks to swap seats with the local player
  std::string swap_asker;
  int swap_slot = -1;

  // What the launcher did.
  std::map<std::string, int> calls;
  // Everything the launcher tried to send, including texts the server then refused.
  std::vector<std::string> sent_room, sent_server;
  std::string joined_id, join_password, join_bind;
  std::string hosted_name, hosted_address, hosted_password;
  std::string player_name, blocked_ids;
  // Each move is packed as from * 100 + to, so moving slot 1 to slot 3 is recorded as 103. The
  // other lists hold plain slot numbers.
  std::vector<int> moves, seat_requests, swap_requests, kicks;
  // These stay at -1 until the matching setter runs, which tells a value the launcher set from the
  // scripted default.
  int set_delay = -1, set_prediction = -1, start_option = -1, play_mode = -1;
  int answered_offer = -1;
  std::vector<std::string> automatch_joined;  // the queue ids asked for
  std::vector<int> swap_answers;

  // The strings must not be null, and long ones are cut to the field size. Ids are not checked for
  // duplicates.
  void add_lobby(const char* id, const char* name, int players, int seats, int locked, int kind = 0,
                 const char* country = "se", int latency = 40) {
    LobbyInfo l{};
    std::snprintf(l.id, sizeof l.id, "%s", id);
    std::snprintf(l.name, sizeof l.name, "%s", name);
    l.players = players;
    l.max_players = seats;
    l.locked = locked;
    l.kind = kind;
    l.latency_ms = latency;
    std::snprintf(l.country, sizeof l.country, "%s", country);
    lobbies.push_back(l);
  }
  // The returned reference lets a test adjust the new member, but it holds only until the next
  // add_member or until the list is cleared. Members start ready, and the slot is independent of
  // the position in the list.
  LobbyMember& add_member(int slot, const char* name, const char* id, bool you, bool host,
                          int latency = 30) {
    LobbyMember m{};
    m.slot = slot;
    std::snprintf(m.name, sizeof m.name, "%s", name);
    std::snprintf(m.account_id, sizeof m.account_id, "%s", id);
    m.is_you = you;
    m.is_host = host;
    m.ready = 1;
    m.latency_ms = latency;
    std::snprintf(m.country, sizeof m.country, "fi");
    members.push_back(m);
    return members.back();
  }
  // The message id is made from the sequence number, so sequence 100 gives "m100". Reusing a
  // number gives two lines the same id.
  static ChatLine line(const char* name, const char* id, const char* text, uint32_t seq,
                       bool you = false, bool system = false) {
    ChatLine c{};
    std::snprintf(c.name, sizeof c.name, "%s", name);
    std::snprintf(c.account_id, sizeof c.account_id, "%s", id);
    std::snprintf(c.message_id, sizeof c.message_id, "m%u", seq);
    std::snprintf(c.text, sizeof c.text, "%s", text);
    c.is_you = you;
    c.is_system = system;
    c.sequence = seq;
    return c;
  }
};

namespace fake_netplay {

// The cast is unchecked: user_data has to be the FakeLobbyServer given to fake_netplay_ops.
inline FakeLobbyServer& S(void* u) { return *static_cast<FakeLobbyServer*>(u); }
inline void count(void* u, const char* name) { ++S(u).calls[name]; }
// Does nothing for a null buffer or a capacity of zero or less; otherwise it cuts the text to fit
// and terminates it.
inline void copy(char* out, int32_t capacity, const std::string& text) {
  if (out && capacity > 0) std::snprintf(out, size_t(capacity), "%s", text.c_str());
}

// The pointer leads into the server's string and may stop being valid when set_lobby_url changes
// it.
inline const char* lobby_url(void* u) { return S(u).url.c_str(); }
inline void set_lobby_url(void* u, const char* t) {
  count(u, "set_lobby_url");
  S(u).url = t ? t : "";
}
// With 0 pumps left the connection is up on return. Otherwise connected is cleared, even if it was
// set before, and pump has to finish the job.
inline void connect(void* u) {
  count(u, "connect");
  S(u).connecting = S(u).pumps_to_connect != 0;
  S(u).connected = S(u).pumps_to_connect == 0;
}
inline int32_t connected(void* u) { return S(u).connected; }
inline int32_t connecting(void* u) { return S(u).connecting; }
inline void pump(void* u) {
  FakeLobbyServer& s = S(u);
  count(u, "pump");
  // With a count of 2, the first pump leaves 1 and the second reaches 0 and connects. The test for
  // > 0 comes before the decrement, so a negative count is left alone and connecting stays set.
  if (s.connecting && s.pumps_to_connect > 0 && --s.pumps_to_connect == 0) {
    s.connecting = false;
    s.connected = true;
  }
}
inline void set_player_name(void* u, const char* t) { S(u).player_name = t ? t : ""; }
// Only counts the request; the list changes when a test edits lobbies.
inline void refresh_lobbies(void* u) { count(u, "refresh_lobbies"); }
inline int32_t lobby_count(void* u) { return int32_t(S(u).lobbies.size()); }
inline int32_t get_lobby(void* u, int32_t i, LobbyInfo* out) {
  if (i < 0 || size_t(i) >= S(u).lobbies.size()) return 0;
  *out = S(u).lobbies[size_t(i)];
  return 1;
}
// Gives one fixed answer, unrelated to the scripted local_addresses list that get_local_address
// reads.
inline int32_t local_address(void* u, char* out, int32_t cap) {
  copy(out, cap, "192.168.1.20");
  (void)u;
  return 1;
}
inline int32_t get_local_address(void* u, int32_t i, LocalAddress* out) {
  if (i < 0 || size_t(i) >= S(u).local_addresses.size()) return 0;
  *out = S(u).local_addresses[size_t(i)];
  return 1;
}
// Starts the room afresh. A host sits alone in slot 0 as the local player; a joiner finds "Them"
// hosting in slot 0 and takes slot 1 as "Me".
inline void enter_room(FakeLobbyServer& s, bool host) {
  s.in_lobby = true;
  s.is_host = host;
  s.members.clear();
  s.add_member(0, host ? "Host" : "Them", "acct-host", host, true, host ? 0 : 45);
  if (!host) s.add_member(1, "Me", "acct-me", true, false, 0);
}
inline int32_t host_lobby(void* u, const char* name, const char* address, const char* password,
                          LauncherSettings*, int32_t, int32_t max_players) {
  FakeLobbyServer& s = S(u);
  count(u, "host_lobby");
  // The arguments are recorded before the result is looked at, so a test can check them for a
  // refused attempt too. Null strings are recorded as empty.
  s.hosted_name = name ? name : "";
  s.hosted_address = address ? address : "";
  s.hosted_password = password ? password : "";
  s.max_players = max_players;
  if (s.host_result != 0) return s.host_result;
  enter_room(s, true);
  // Has to follow enter_room, which clears the member list. Slots count from 0, so the guest's
  // slot 1 is the second seat.
  if (s.guest_joins_on_host) s.add_member(1, "Guest", "acct-guest", false, false, 34);
  return 0;
}
// Neither the id nor the password is compared with the lobbies list; join_result alone decides
// whether the room is entered.
inline int32_t join_lobby(void* u, const char* id, const char* password, const char* bind) {
  FakeLobbyServer& s = S(u);
  count(u, "join_lobby");
  s.joined_id = id ? id : "";
  s.join_password = password ? password : "";
  s.join_bind = bind ? bind : "";
  if (s.join_result == 0) enter_room(s, false);
  return s.join_result;
}
// Empties the member list but leaves is_host, max_players and the room chat as they were.
inline void leave_lobby(void* u) {
  count(u, "leave_lobby");
  S(u).in_lobby = false;
  S(u).members.clear();
}
inline int32_t in_lobby(void* u) { return S(u).in_lobby; }
inline int32_t is_host(void* u) { return S(u).is_host; }
inline int32_t member_count(void* u) { return int32_t(S(u).members.size()); }
inline int32_t get_member(void* u, int32_t i, LobbyMember* out) {
  if (i < 0 || size_t(i) >= S(u).members.size()) return 0;
  *out = S(u).members[size_t(i)];
  return 1;
}
// Records the request without moving anyone. A test that needs the new seating edits members
// itself.
inline int32_t move_member(void* u, int32_t from, int32_t to) {
  S(u).moves.push_back(from * 100 + to);
  return S(u).move_result;
}
inline void set_start_option(void* u, int32_t v) { S(u).start_option = v; }
// Does not check who is host or how many members there are; start_result alone decides.
inline int32_t start_match(void* u, LauncherSettings*) {
  FakeLobbyServer& s = S(u);
  count(u, "start_match");
  if (s.start_result != 0) return s.start_result;
  s.match_launching = true;
  s.launch.active = 1;
  s.launch.local_seat = 0;
  return 0;
}
inline int32_t match_launching(void* u) { return S(u).match_launching; }
// Clears only match_launching. launch.active stays set, so get_launch still returns the record
// afterwards.
inline void launch_taken(void* u) {
  count(u, "launch_taken");
  S(u).match_launching = false;
}
inline int32_t get_launch(void* u, NetplayLaunch* out) {
  *out = S(u).launch;
  // The record is copied out even when the answer is 0, so callers go by the return value.
  return S(u).launch.active ? 1 : 0;
}
// The slot is noted, but the member stays in the list.
inline void kick(void* u, int32_t slot) { S(u).kicks.push_back(slot); }
inline const char* server_error(void* u) { return S(u).server_error.c_str(); }
inline void clear_server_error(void* u) {
  count(u, "clear_server_error");
  S(u).server_error.clear();
}
inline int32_t input_delay(void* u) { return S(u).input_delay; }
// Updates both the value read back and the record of the setting, so input_delay agrees at once.
// No range is applied.
inline void set_input_delay(void* u, int32_t v) { S(u).set_delay = S(u).input_delay = v; }
inline int32_t max_players(void* u) { return S(u).max_players; }
inline int32_t rollback_enabled(void* u) { return S(u).rollback; }
inline void set_rollback_enabled(void* u, int32_t v) { S(u).rollback = v != 0; }
inline int32_t input_prediction(void* u) { return S(u).input_prediction; }
inline void set_input_prediction(void* u, int32_t v) {
  S(u).set_prediction = S(u).input_prediction = v;
}
inline int32_t linked_lobby_supported(void* u) { return S(u).linked_supported; }
inline int32_t lobby_kind(void* u) { return S(u).lobby_kind; }
inline void set_lobby_kind(void* u, int32_t v) { S(u).lobby_kind = v; }
// Noted and answered with the scripted result; the seats do not change, even on 0.
inline int32_t request_seat(void* u, int32_t slot) {
  S(u).seat_requests.push_back(slot);
  return S(u).request_seat_result;
}
inline int32_t request_swap(void* u, int32_t slot, int32_t) {
  S(u).swap_requests.push_back(slot);
  return S(u).request_swap_result;
}
inline int32_t incoming_swap(void* u, char* name, int32_t capacity, int32_t* slot) {
  if (!S(u).swap_pending) return 0;
  copy(name, capacity, S(u).swap_asker);
  // The slot pointer may be null, and copy() tolerates a missing name buffer.
  if (slot) *slot = S(u).swap_slot;
  return 1;
}
// Either answer ends the request, and the members keep their slots.
inline void answer_swap(void* u, int32_t accept) {
  S(u).swap_answers.push_back(accept);
  S(u).swap_pending = false;
}
inline int32_t spectators_enabled(void* u) { return S(u).spectators_enabled; }
inline int32_t spectator_seat_count(void* u) { return S(u).spectator_seats; }
inline int32_t first_spectator_slot(void* u, int32_t) { return S(u).first_spectator; }
inline int32_t host_may_spectate(void* u) { return S(u).host_may_spectate; }
// Shared by both chats: the caller passes the log and the sent list that belong together, while
// chat_send_result applies to both.
inline int32_t chat_send(FakeLobbyServer& s, std::vector<ChatLine>& log,
                         std::vector<std::string>& sent, const char* text) {
  // Comes before the result check so that refused texts are recorded as well.
  sent.push_back(text ? text : "");
  if (s.chat_send_result != 0) return s.chat_send_result;
  // The sequence follows the log's length: the first line in an empty log gets 100, and with two
  // scripted lines already there it gets 102. Scripted lines numbered below 100 therefore do not
  // clash with it while the log only grows.
  log.push_back(
      FakeLobbyServer::line("Me", "acct-me", text ? text : "", uint32_t(log.size() + 100), true));
  return 0;
}
inline int32_t lobby_chat_send(void* u, const char* t) {
  return chat_send(S(u), S(u).room_chat, S(u).sent_room, t);
}
inline int32_t lobby_chat_count(void* u) { return int32_t(S(u).room_chat.size()); }
inline int32_t lobby_chat_get(void* u, int32_t i, ChatLine* out) {
  if (i < 0 || size_t(i) >= S(u).room_chat.size()) return 0;
  *out = S(u).room_chat[size_t(i)];
  return 1;
}
inline int32_t server_chat_send(void* u, const char* t) {
  return chat_send(S(u), S(u).server_chat, S(u).sent_server, t);
}
inline int32_t server_chat_count(void* u) { return int32_t(S(u).server_chat.size()); }
inline int32_t server_chat_get(void* u, int32_t i, ChatLine* out) {
  if (i < 0 || size_t(i) >= S(u).server_chat.size()) return 0;
  *out = S(u).server_chat[size_t(i)];
  return 1;
}
inline int32_t online_count(void* u) { return int32_t(S(u).online.size()); }
inline int32_t get_online(void* u, int32_t i, OnlinePlayer* out) {
  if (i < 0 || size_t(i) >= S(u).online.size()) return 0;
  *out = S(u).online[size_t(i)];
  return 1;
}
inline int32_t sign_in_available(void* u) { return S(u).sign_in_available; }
// Goes no further than state 1 by itself; the test sets the next state, the account fields or the
// error.
inline int32_t begin_sign_in(void* u) {
  count(u, "begin_sign_in");
  S(u).sign_in_state = 1;
  return 0;
}
inline int32_t sign_in_state(void* u) { return S(u).sign_in_state; }
inline const char* account_name(void* u) { return S(u).account_name.c_str(); }
inline const char* account_handle(void* u) { return S(u).account_handle.c_str(); }
inline const char* sign_in_error(void* u) { return S(u).sign_in_error.c_str(); }
inline void sign_out(void* u) { S(u).sign_in_state = 0; }
// The messages and reasons are dropped, so a test can check only that a report was made and how
// often.
inline int32_t report_messages(void* u, const char* const*, int32_t, const char*, const char*) {
  count(u, "report_messages");
  return 0;
}
inline void set_blocked_ids(void* u, const char* t) { S(u).blocked_ids = t ? t : ""; }
inline void set_play_mode(void* u, int32_t m) { S(u).play_mode = m; }
inline int32_t automatch_available(void* u) { return S(u).automatch_available; }
// The id is recorded before the result check and is not looked up in queues. A refusal leaves
// automatch_state unchanged.
inline int32_t join_automatch(void* u, const char* id) {
  count(u, "join_automatch");
  S(u).automatch_joined.push_back(id ? id : "");
  if (S(u).automatch_join_result != 0) return S(u).automatch_join_result;
  S(u).automatch_state = 1;
  return 0;
}
inline int32_t automatch_queue_count(void* u) { return int32_t(S(u).queues.size()); }
inline int32_t get_automatch_queue(void* u, int32_t i, AutomatchQueue* out) {
  if (i < 0 || size_t(i) >= S(u).queues.size()) return 0;
  *out = S(u).queues[size_t(i)];
  return 1;
}
// Resets the state only; a pending offer stays until it is answered.
inline void leave_automatch(void* u) { S(u).automatch_state = 0; }
inline int32_t automatch_state(void* u) { return S(u).automatch_state; }
inline int32_t get_match_offer(void* u, MatchOffer* out) {
  if (!S(u).offer_pending) return 0;
  *out = S(u).offer;
  return 1;
}
// Keeps the answer and withdraws the offer either way. Accepting does not start a match; a test
// scripts what follows.
inline void answer_match_offer(void* u, int32_t accept) {
  S(u).answered_offer = accept;
  S(u).offer_pending = false;
}
inline const char* last_error(void* u) { return S(u).last_error.c_str(); }

}  // namespace fake_netplay

// The scene of the launcher test host's --netplay run: two LAN lobbies to browse and a
// guest who joins the lobby the player hosts.
inline void fake_netplay_host_scene(FakeLobbyServer& s) {
  // Takes effect later, when host_lobby succeeds.
  s.guest_joins_on_host = true;
  s.add_lobby("lan:192.168.1.30:7777", "Couch Cup", 1, 2, 0, 0, "se", 8);
  // Differs from the first in its lock flag of 1, which is only shown: join_lobby accepts any
  // password while join_result is 0.
  s.add_lobby("lan:192.168.1.31:7777", "Locked Room", 1, 2, 1, 0, "fi", 15);
}

// The table over a fake server: every slot the launcher's online pages use.
inline NetplayOps fake_netplay_ops(FakeLobbyServer* s) {
  using namespace fake_netplay;
  // Zeroed first, so a slot without an assignment below stays null instead of holding a stray
  // value.
  NetplayOps o{};
  // Only the address is kept. Several tables made from one server therefore share its state, and
  // the table must not be used after the server is gone.
  o.user_data = s;
  o.lobby_url = lobby_url;
  o.set_lobby_url = set_lobby_url;
  o.connect = connect;
  o.connected = connected;
  o.pump = pump;
  o.set_player_name = set_player_name;
  o.refresh_lobbies = refresh_lobbies;
  o.lobby_count = lobby_count;
  o.get_lobby = get_lobby;
  o.local_address = local_address;
  o.host_lobby = host_lobby;
  o.join_lobby = join_lobby;
  o.leave_lobby = leave_lobby;
  o.in_lobby = in_lobby;
  o.is_host = is_host;
  o.member_count = member_count;
  o.get_member = get_member;
  o.move_member = move_member;
  o.set_start_option = set_start_option;
  o.start_match = start_match;
  o.match_launching = match_launching;
  o.launch_taken = launch_taken;
  o.get_launch = get_launch;
  o.get_local_address = get_local_address;
  o.kick = kick;
  o.server_error = server_error;
  o.clear_server_error = clear_server_error;
  o.input_delay = input_delay;
  o.set_input_delay = set_input_delay;
  o.max_players = max_players;
  o.rollback_enabled = rollback_enabled;
  o.set_rollback_enabled = set_rollback_enabled;
  o.input_prediction = input_prediction;
  o.set_input_prediction = set_input_prediction;
  o.connecting = connecting;
  o.linked_lobby_supported = linked_lobby_supported;
  o.lobby_kind = lobby_kind;
  o.set_lobby_kind = set_lobby_kind;
  o.request_seat = request_seat;
  o.request_swap = request_swap;
  o.incoming_swap = incoming_swap;
  o.answer_swap = answer_swap;
  o.spectators_enabled = spectators_enabled;
  o.spectator_seat_count = spectator_seat_count;
  o.first_spectator_slot = first_spectator_slot;
  o.lobby_chat_send = lobby_chat_send;
  o.lobby_chat_count = lobby_chat_count;
  o.lobby_chat_get = lobby_chat_get;
  o.host_may_spectate = host_may_spectate;
  o.online_count = online_count;
  o.get_online = get_online;
  o.server_chat_send = server_chat_send;
  o.server_chat_count = server_chat_count;
  o.server_chat_get = server_chat_get;
  o.sign_in_available = sign_in_available;
  o.begin_sign_in = begin_sign_in;
  o.sign_in_state = sign_in_state;
  o.account_name = account_name;
  o.account_handle = account_handle;
  o.sign_in_error = sign_in_error;
  o.sign_out = sign_out;
  o.report_messages = report_messages;
  o.set_blocked_ids = set_blocked_ids;
  o.set_play_mode = set_play_mode;
  o.automatch_available = automatch_available;
  o.join_automatch = join_automatch;
  o.automatch_queue_count = automatch_queue_count;
  o.get_automatch_queue = get_automatch_queue;
  o.leave_automatch = leave_automatch;
  o.automatch_state = automatch_state;
  o.get_match_offer = get_match_offer;
  o.answer_match_offer = answer_match_offer;
  o.last_error = last_error;
  return o;
}

}  // namespace launcher_test
