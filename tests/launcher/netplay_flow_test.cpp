// The online pages' operations over a fake lobby server: room snapshot and seat drops, match
// start with the automatic delay and prediction, the connect and join steps, and the text
// rules (flag letters, lobby labels, chat send trim).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/console_profiles.h"
#include "launcher/online/netplay_flow.h"
#include "launcher/online/netplay_rooms.h"
#include "netplay_fixture.h"

namespace launcher_test {
namespace {

// Tests here set the fake server's public fields, call a netplay_ operation, then read the outcome
// from the returned value, the model or the server's records. The model holds a pointer to the
// fixture's ops, so a slot a test replaces there is also seen by operations that take the model
// alone.
class NetplayFlowFixture : public NetplayModelFixture {
 public:
  // Returns a copy of the room as it stands now. Later edits to the server's members don't reach
  // it, so a test must call this again before deciding on changed seats. The call also writes the
  // model's room_max_players.
  LobbyRoomSnapshot snapshot() {
    LobbyRoomSnapshot s;
    netplay_room_snapshot(model.get(), &ops, &s);
    return s;
  }
};
// TEST_F takes the suite name from the class, so these empty classes split the tests into groups
// that share one setup.
class LauncherRoom : public NetplayFlowFixture {};
class LauncherMatchStart : public NetplayFlowFixture {};
class LauncherLobby : public NetplayFlowFixture {};
class LauncherHostJoin : public NetplayFlowFixture {};

TEST_F(LauncherRoom, SnapshotSeatsAndCounts) {
  // One seat from the server, with zero in both the offer and the model, still yields a room of
  // two.
  server.max_players = 1;
  model->offer.player_count = 0;
  model->room_max_players = 0;
  EXPECT_EQ(snapshot().seat_count, 2);

  server.max_players = 4;
  server.is_host = true;
  server.spectators_enabled = true;
  server.spectator_seats = 6;  // at most 4
  server.first_spectator = 8;
  // The two flags after the id mark the local player and the host.
  server.add_member(0, "Host", "h", true, true);
  server.add_member(2, "Guest", "g", false, false).ready = 0;
  server.add_member(9, "Lost", "l", false, false);  // outside the spectator range
  LobbyMember& watcher = server.add_member(8, "Watch", "w", false, false);
  watcher.in_spectator_table = 1;
  server.add_member(1, "", "", false, false);  // an empty seat
  // The lobby kind stays 0 and linked play is supported, which leaves the seat count to decide the
  // linked checks below.
  server.lobby_kind = 0;
  server.linked_supported = true;
  const LobbyRoomSnapshot s = snapshot();
  EXPECT_EQ(model->room_max_players, 4);
  EXPECT_EQ(s.seat_count, 4);
  EXPECT_EQ(s.spectator_seats, 4);
  // Spectator entries are indexed from this slot: slot 8 is entry 0 and slot 9 is entry 1.
  EXPECT_EQ(s.first_spectator_slot, 8);
  EXPECT_TRUE(s.spectator_occupied[0]);
  EXPECT_STREQ(s.spectators[0].name, "Watch");
  // Lost sits in slot 9, which would be entry 1, but unlike Watch has no in_spectator_table mark
  // set here, so the entry stays empty.
  EXPECT_FALSE(s.spectator_occupied[1]);
  // Host and Guest count. The nameless member, Lost and the spectator don't.
  EXPECT_EQ(s.occupied_count, 2);
  EXPECT_EQ(s.not_ready_count, 1);
  EXPECT_TRUE(s.is_host);
  EXPECT_TRUE(s.linked);
  // With the other server fields unchanged, going from four seats to two is enough to turn linked
  // off.
  server.max_players = 2;
  EXPECT_FALSE(snapshot().linked);
}

TEST_F(LauncherRoom, DropDecisions) {
  server.max_players = 4;
  server.spectators_enabled = true;
  server.spectator_seats = 2;
  server.first_spectator = 8;
  server.add_member(0, "Host", "h", false, true);
  server.add_member(1, "Me", "me", true, false);
  server.add_member(2, "Other", "o", false, false);

  // A guest: others' rows do nothing; his own row onto an empty seat asks for it.
  LobbyRoomSnapshot s = snapshot();
  // The two numbers are the source and target slots, and the last flag says whether the target
  // lies in the spectator table.
  EXPECT_EQ(netplay_drop_decision(&s, &ops, 2, 3, false).kind, SeatDropKind::kNone);
  // A row dropped back on its own seat is no move, even for the player who owns it.
  EXPECT_EQ(netplay_drop_decision(&s, &ops, 1, 1, false).kind, SeatDropKind::kNone);
  SeatDrop d = netplay_drop_decision(&s, &ops, 1, 3, false);
  // An assertion rather than an expectation, because the decision is applied on the next line.
  ASSERT_EQ(d.kind, SeatDropKind::kRequestSeat);
  netplay_apply_drop(model.get(), &ops, &d);
  EXPECT_EQ(server.seat_requests, std::vector<int>{3});
  // A nonzero result from the fake is a refusal. Slots count from zero and labels from one, so
  // slot 3 is reported as P4.
  server.request_seat_result = 1;
  netplay_apply_drop(model.get(), &ops, &d);
  EXPECT_STREQ(model->netplay_status, "Could not move to P4 (seat refused by the host).");
  // Onto an occupied seat: a swap request; without the slot, into the spectator table it is taken.
  d = netplay_drop_decision(&s, &ops, 1, 2, false);
  EXPECT_EQ(d.kind, SeatDropKind::kRequestSwap);
  // The decision reads occupancy from the snapshot, so moving the host to slot 8 needs a fresh one
  // before the next drop.
  server.members[0].slot = 8;
  server.members[0].in_spectator_table = 1;
  s = snapshot();
  // A null slot means the back-end lacks the operation. Without swap requests an occupied target
  // ends in a message, and slot 8 with the table starting at 8 is labelled S1.
  ops.request_swap = nullptr;
  d = netplay_drop_decision(&s, &ops, 1, 8, true);
  EXPECT_EQ(d.kind, SeatDropKind::kStatus);
  EXPECT_STREQ(d.status, "S1 is taken.");

  // The host moves anyone, P3 -> S2 with move_member(2, 9).
  server.members.clear();
  server.is_host = true;
  server.add_member(0, "Host", "h", true, true);
  server.add_member(2, "Guest", "g", false, false);
  s = snapshot();
  d = netplay_drop_decision(&s, &ops, 2, 9, true);
  ASSERT_EQ(d.kind, SeatDropKind::kMove);
  netplay_apply_drop(model.get(), &ops, &d);
  // The fake records a move as source times 100 plus target, so 2 to 9 becomes 209.
  EXPECT_EQ(server.moves, std::vector<int>{209});
  server.move_result = 1;
  netplay_apply_drop(model.get(), &ops, &d);
  EXPECT_STREQ(model->netplay_status, "Could not move Guest to S2.");
  // His own row into the spectator table needs host_may_spectate.
  server.seat_requests.clear();
  d = netplay_drop_decision(&s, &ops, 0, 8, true);
  EXPECT_EQ(d.kind, SeatDropKind::kStatus);
  EXPECT_STREQ(d.status, "This room cannot run the match with the host in the spectator table.");
  // Applying a status decision must send nothing to the server, neither a seat request nor a move.
  netplay_apply_drop(model.get(), &ops, &d);
  EXPECT_TRUE(server.seat_requests.empty());
  // The refused move was recorded as well, which is why the count is two and not one.
  EXPECT_EQ(server.moves.size(), 2u) << "only the two moves above";
  // The snapshot is not taken again, yet the decision changes, so this permission is asked for
  // through ops at the moment of the drop.
  server.host_may_spectate = true;
  EXPECT_EQ(netplay_drop_decision(&s, &ops, 0, 8, true).kind, SeatDropKind::kMove);
}

// Covers three separate rules: the state of the local card, whether the players' BIOS choices
// agree, and the card icon for the second player. The last two work on structures filled by hand,
// without members on the server.
TEST_F(LauncherRoom, DiscConsoleCardAndBiosAgreement) {
  EXPECT_EQ(netplay_p2_memcard_state(model.get()), -1) << "not a disc console";
  model->profile = console_profile_by_id("psx");
  ASSERT_NE(model->profile, nullptr);
  model->settings.memcard_enabled[0] = 0;
  EXPECT_EQ(netplay_p2_memcard_state(model.get()), 0);
  // An enabled card with an empty path still counts as present. Enabling alone is enough until
  // card information says otherwise.
  model->settings.memcard_enabled[0] = 1;
  model->settings.memcard_path[0][0] = '\0';
  EXPECT_EQ(netplay_p2_memcard_state(model.get()), 1);
  std::snprintf(model->settings.memcard_path[0], sizeof model->settings.memcard_path[0],
                "card1.mcd");
  // With valid information that the card is not formatted, the state drops back to 0 although the
  // slot is enabled and has a path.
  model->memcard_info_valid[0] = 1;
  model->memcard_formatted[0] = 0;
  EXPECT_EQ(netplay_p2_memcard_state(model.get()), 0);

  LobbyRoomSnapshot s{};
  s.seat_count = 2;
  // No seat is occupied yet, so there is nothing to compare and the result is 0.
  EXPECT_EQ(netplay_bios_agreement(&s), 0);
  s.player_occupied[0] = s.player_occupied[1] = true;
  s.players[0].is_host = 1;
  s.players[0].bios_known = s.players[0].has_proprietary_bios = 1;
  s.players[1].bios_known = s.players[1].has_proprietary_bios = 1;
  EXPECT_EQ(netplay_bios_agreement(&s), 2);
  // Both sides' facts are known, but the guest now lacks the BIOS the host has, which turns
  // agreement 2 into 3.
  s.players[1].has_proprietary_bios = 0;
  EXPECT_EQ(netplay_bios_agreement(&s), 3);
  // The host's OpenBIOS choice outranks the mismatch: the guest still lacks the proprietary BIOS,
  // yet the result goes from 3 to 1.
  s.players[0].uses_openbios = 1;
  EXPECT_EQ(netplay_bios_agreement(&s), 1);
  EXPECT_NE(std::string(netplay_bios_agreement_text(1)).find("Host has selected OpenBIOS"),
            std::string::npos);

  // P2's card: offered and allowed is "in"; the host may turn it off.
  LobbyMember p2{};
  std::snprintf(p2.name, sizeof p2.name, "Kai");
  p2.can_bring_card = p2.has_card = p2.card_offered = 1;
  // The last argument says whether the viewer is the host. The guest's view below gets an icon
  // that can't be clicked.
  MemcardIcon icon = netplay_p2_memcard_icon(model.get(), &ops, &p2, true);
  EXPECT_TRUE(icon.in && icon.clickable);
  EXPECT_NE(std::string(icon.tooltip).find("Kai brings their slot-1 card"), std::string::npos);
  p2.card_offered = 0;
  icon = netplay_p2_memcard_icon(model.get(), &ops, &p2, false);
  EXPECT_FALSE(icon.in || icon.clickable);
  EXPECT_STREQ(icon.tooltip,
               "Kai has a memory card but has not offered it. Only Kai can turn\nthat on.");
  // has_card is still 1 here, so the missing ability to bring a card is tested before the text
  // about a card not offered.
  p2.can_bring_card = 0;
  EXPECT_STREQ(netplay_p2_memcard_icon(model.get(), &ops, &p2, false).tooltip,
               "Kai's launcher cannot bring a memory card (older build).");
}

TEST_F(LauncherMatchStart, AutomaticDelayAndPrediction) {
  // Pairs such as 33 and 34 ms, or 49 and 50 with rollback, sit on both sides of a step and catch
  // an off-by-one in the rounding. A latency of -1 gives the same delay as 0, and the huge value
  // checks that the result stops at 20 instead of overflowing.
  const struct {
    int rtt;
    bool rollback;
    int delay;
  } cases[] = {{0, false, 4},  {33, false, 4},  {34, false, 5},      {600, false, 20},
               {-1, false, 4}, {0, true, 3},    {49, true, 3},       {50, true, 4},
               {80, true, 6},  {120, true, 7},  {160, true, 8},      {200, true, 9},
               {259, true, 9}, {260, true, 10}, {1 << 30, false, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rtt) + (c.rollback ? " rollback" : " delay-sync"));
    EXPECT_EQ(netplay_auto_input_delay(c.rtt, c.rollback), c.delay);
  }
  // The pairs fit delay plus 4, held between 6 and 16: 1 gives 5 and is raised to 6, 3 gives 7,
  // and 20 gives 24 and is cut to 16.
  const int prediction[][2] = {{1, 6}, {2, 6}, {3, 7}, {10, 14}, {12, 16}, {20, 16}};
  for (const auto& p : prediction) EXPECT_EQ(netplay_auto_prediction(p[0]), p[1]) << p[0];
}

TEST_F(LauncherMatchStart, StartHandsTheSettingsOverAndLaunches) {
  server.is_host = true;
  server.add_member(0, "Host", "h", true, true, 900);  // the local player's own latency is ignored
  server.add_member(1, "A", "a", false, false, 49);
  // The worst remote latency counts. With rollback 49 ms would give delay 3, but 50 gives 4, and
  // the prediction follows as 4 + 4 = 8.
  server.add_member(2, "B", "b", false, false, 50);
  model->rollback = 1;
  netplay_start_match(model.get(), &ops);
  EXPECT_EQ(server.set_delay, 4);
  EXPECT_EQ(server.set_prediction, 8);
  EXPECT_EQ(server.start_option, 1);
  EXPECT_EQ(server.calls["start_match"], 1);
  EXPECT_EQ(server.calls["launch_taken"], 1);
  EXPECT_EQ(model->exit_request, kExitPlay);
  // The settings carry the launch as raw bytes, so it is copied into a typed object before its
  // fields are read.
  NetplayLaunch copied;
  std::memcpy(&copied, model->settings.netplay_match, sizeof copied);
  EXPECT_EQ(copied.active, 1);

  // Unknown latencies: D = 3, P = 7; manual values are kept; a refused start says so.
  server.members[1].latency_ms = -1;
  server.members[2].latency_ms = -1;
  // The start is refused, yet the new delay and prediction below still arrive: they are sent
  // before the start is attempted.
  server.start_result = 1;
  netplay_start_match(model.get(), &ops);
  EXPECT_EQ(server.set_delay, 3);
  EXPECT_EQ(server.set_prediction, 7);
  EXPECT_STREQ(model->netplay_status,
               "Could not start lobby (need at least two players, or server rejected start).");
  model->manual_delay = 1;
  model->manual_prediction = 1;
  // -1 lies outside the range the operations send, so finding it afterwards proves that neither
  // value was sent.
  server.set_delay = server.set_prediction = -1;
  netplay_start_match(model.get(), &ops);
  EXPECT_EQ(server.set_delay, -1);
  EXPECT_EQ(server.set_prediction, -1);
}

// A typed value is clamped once and the same result goes to the model and the server. The delay
// runs from 2 to 20, so 1 becomes 2 and 25 becomes 20.
TEST_F(LauncherMatchStart, TypedValuesAreClampedAndSent) {
  const int delays[][2] = {{1, 2}, {25, 20}, {7, 7}};
  for (const auto& d : delays) {
    netplay_commit_input_delay(model.get(), &ops, d[0]);
    EXPECT_EQ(model->input_delay, d[1]);
    EXPECT_EQ(server.set_delay, d[1]);
  }
  netplay_commit_input_prediction(model.get(), &ops, 40);
  EXPECT_EQ(server.set_prediction, 16);
  // The panel's refresh reads the back-end, clamped; without the slots the clamp still holds.
  server.input_delay = 99;
  // The refresh raises 0 to 2, so the floor here is lower than the 6 that the automatic prediction
  // keeps to.
  server.input_prediction = 0;
  server.rollback = false;
  netplay_refresh_match_settings(model.get(), &ops);
  EXPECT_EQ(model->input_delay, 20);
  EXPECT_EQ(model->input_prediction, 2);
  EXPECT_EQ(model->rollback, 0);
  EXPECT_TRUE(model->match_settings_loaded);
}

TEST_F(LauncherRoom, LanAddressAndPublicAddress) {
  char ip[64], port[16];
  netplay_split_address("10.0.0.5:7800", ip, sizeof ip, port, sizeof port);
  EXPECT_STREQ(ip, "10.0.0.5");
  EXPECT_STREQ(port, "7800");
  // An empty address leaves the host part empty but still fills in the default port, 7777.
  netplay_split_address("", ip, sizeof ip, port, sizeof port);
  EXPECT_STREQ(ip, "");
  EXPECT_STREQ(port, "7777");
  // The fake has no public address slot: "Unavailable", and it is not asked again.
  netplay_ask_public_address(model.get());
  EXPECT_STREQ(model->public_ip, "Unavailable");
  EXPECT_TRUE(model->public_ip_asked);
  // The model reaches this through its pointer to ops. A lambda without captures converts to the
  // plain function pointer the slot needs.
  ops.public_address = [](void*, char* out, int32_t capacity) -> int32_t {
    std::snprintf(out, size_t(capacity), "203.0.113.9");
    return 1;
  };
  // The slot now exists, but public_ip_asked is still set, so the stored answer stays. Clearing
  // the flag is what permits another query.
  netplay_ask_public_address(model.get());
  EXPECT_STREQ(model->public_ip, "Unavailable");
  model->public_ip_asked = 0;
  netplay_ask_public_address(model.get());
  EXPECT_STREQ(model->public_ip, "203.0.113.9");
}

TEST_F(LauncherLobby, ConnectStepAndStatusUpkeep) {
  std::snprintf(model->settings.player_name, sizeof model->settings.player_name, "Ann");
  // The fake connects on the second pump, which keeps the state at connecting for the repeated
  // call below.
  server.pumps_to_connect = 2;
  netplay_connect_lobby_server(model.get());
  EXPECT_EQ(server.player_name, "Ann");
  EXPECT_EQ(server.calls["connect"], 1);
  EXPECT_EQ(server.calls["refresh_lobbies"], 1);
  EXPECT_TRUE(model->lobby_server_contacted);
  EXPECT_STREQ(model->netplay_status, "Connecting to lobby server\xE2\x80\xA6");
  netplay_connect_lobby_server(model.get());  // still connecting: no second connect
  EXPECT_EQ(server.calls["connect"], 1);
  // Pumping changes the server's state alone. The status text is cleared by the upkeep call that
  // follows.
  fake_netplay::pump(&server);
  fake_netplay::pump(&server);
  netplay_status_upkeep(model.get(), &ops);
  EXPECT_STREQ(model->netplay_status, "");

  // A server that never answers.
  server.pumps_to_connect = -1;
  // Both flags are reset because a connect is skipped while an earlier attempt is still running.
  server.connected = false;
  server.connecting = false;
  netplay_connect_lobby_server(model.get());
  // Ends the attempt by hand with no connection made, which the upkeep turns into the failure
  // text.
  server.connecting = false;
  netplay_status_upkeep(model.get(), &ops);
  EXPECT_STREQ(model->netplay_status, "Could not reach lobby server.");
}

TEST_F(LauncherLobby, TextRules) {
  char a = 0, b = 0;
  EXPECT_TRUE(netplay_flag_letters("se", &a, &b));
  EXPECT_EQ(a, 'S');
  EXPECT_EQ(b, 'E');
  // The cast gives all list elements the type const char*. A bare nullptr would make the list's
  // type impossible to deduce.
  for (const char* code : {"", "s", "s1", "1e", static_cast<const char*>(nullptr)})
    EXPECT_FALSE(netplay_flag_letters(code, &a, &b)) << (code ? code : "(null)");
  // Two regional indicator symbols of four UTF-8 bytes each, plus the terminator.
  char flag[9];
  netplay_flag_text('S', 'E', flag);
  EXPECT_STREQ(flag, "\xF0\x9F\x87\xB8\xF0\x9F\x87\xAA");

  const struct {
    const char* name;
    int kind, locked;
    const char* label;
  } labels[] = {{"Friday", 1, 1, "Friday  [Twinport] [locked]"},
                {"Friday", 1, 0, "Friday  [Twinport]"},
                {"Friday", 0, 1, "Friday  [locked]"},
                {"", 0, 0, "Unnamed lobby"}};
  for (const auto& c : labels) {
    LobbyInfo l{};
    std::snprintf(l.name, sizeof l.name, "%s", c.name);
    l.kind = c.kind;
    l.locked = c.locked;
    char out[128];
    netplay_lobby_label(&l, out, sizeof out);
    EXPECT_STREQ(out, c.label);
  }
  LobbyInfo long_name{};
  // The last byte keeps its zero from the initialisation, so the name stays terminated at its
  // greatest length.
  std::memset(long_name.name, 'n', sizeof long_name.name - 1);
  char out[160];
  netplay_lobby_label(&long_name, out, sizeof out);
  // The buffer has room for 159 characters, so the length of 95 is not caused by its size.
  EXPECT_EQ(std::strlen(out), 95u);

  // The trim writes a terminator after the last letter and returns a pointer past the leading
  // blanks. It needs a writable array, and the caller must use the returned pointer, since the
  // array itself keeps its leading blanks.
  char chat[] = "  hello  ";
  EXPECT_STREQ(netplay_chat_trim(chat), "hello");
  EXPECT_STREQ(chat, "  hello");
  char blank[] = "    ";
  EXPECT_STREQ(netplay_chat_trim(blank), "");
}

// Host Lobby on a disc console whose disc is not verified says what the disc check said;
// without such a text it asks for the supported dump; a ready model opens the dialog.
TEST_F(LauncherHostJoin, HostLobbyShowsTheDiscCheckMessage) {
  model->profile = console_profile_by_id("psx");
  ASSERT_NE(model->profile, nullptr);
  std::snprintf(model->status_text, sizeof model->status_text, "%s", "Track 2 does not match.");
  netplay_open_host_lobby(model.get());
  EXPECT_STREQ(model->netplay_status, "Track 2 does not match.");
  EXPECT_EQ(model->host_dialog_open, 0);
  // With no text from the disc check, hosting falls back to the fixed hint, while the helper
  // returns whatever fallback its caller passes.
  model->status_text[0] = '\0';
  netplay_open_host_lobby(model.get());
  EXPECT_STREQ(model->netplay_status, "Mount the supported .cue dump before hosting.");
  EXPECT_STREQ(netplay_disc_check_message(model.get(), "fallback"), "fallback");
  EXPECT_EQ(model->host_dialog_open, 0);
}

TEST_F(LauncherHostJoin, JoinSelectedLobby) {
  // The last two values are the seat maximum and the locked flag.
  server.add_lobby("lan:10.0.0.5:7800", "Home", 1, 4, 0);
  server.add_lobby("x1", "Locked", 1, 2, 1);
  server.add_lobby("x2", "Online", 1, 0, 0);
  model->lobby_index = -1;
  netplay_join_selected(model.get());
  EXPECT_STREQ(model->netplay_status, "Select a lobby from the server list.");
  // Three lobbies exist, so 7 is an index left over from a longer list. It gets its own message,
  // apart from -1 for no selection.
  model->lobby_index = 7;
  netplay_join_selected(model.get());
  EXPECT_STREQ(model->netplay_status, "Selected lobby is no longer available.");

  // A locked lobby opens the password dialog instead of joining, and the password typed for an
  // earlier lobby is wiped first.
  model->lobby_index = 1;
  std::snprintf(model->join_password, sizeof model->join_password, "stale");
  netplay_join_selected(model.get());
  EXPECT_TRUE(model->join_lobby_open);
  EXPECT_STREQ(model->join_password, "");
  EXPECT_EQ(server.calls["join_lobby"], 0);

  model->lobby_index = 0;
  netplay_join_selected(model.get());
  // Joining needs a free local UDP port before the server is asked. Without one no join is
  // recorded and the remaining checks can't run, though those above already have.
  if (server.calls["join_lobby"] == 0) GTEST_SKIP() << "no free UDP port near 7778 here";
  EXPECT_EQ(server.joined_id, "lan:10.0.0.5:7800");
  EXPECT_EQ(server.join_password, "");
  // rfind with position 0 tests for a prefix. The port after it depends on what is free on the
  // machine.
  EXPECT_EQ(server.join_bind.rfind("0.0.0.0:", 0), 0u);
  EXPECT_TRUE(model->room_is_lan);
  // The direct address is the lobby id without its "lan:" prefix.
  EXPECT_STREQ(model->direct_address, "10.0.0.5:7800");
  EXPECT_EQ(model->room_max_players, 4);

  // This lobby reports 0 seats and the offer names none, so the room falls back to 2 instead of
  // keeping 4 from the lobby joined before.
  model->offer.player_count = 0;
  model->lobby_index = 2;
  netplay_join_selected(model.get());
  EXPECT_FALSE(model->room_is_lan);
  EXPECT_EQ(model->room_max_players, 2);
  // -3 has a message of its own, while -1 gets the general one.
  server.join_result = -3;
  netplay_join_selected(model.get());
  EXPECT_STREQ(model->netplay_status,
               "No LAN/Direct IP lobby at that address. If the host is online, join from the "
               "server list.");
  server.join_result = -1;
  netplay_join_selected(model.get());
  EXPECT_STREQ(model->netplay_status, "Could not join lobby.");
}

}  // namespace
}  // namespace launcher_test
