// The lobby room's and the online dialogs' decisions, without a window: each seat row's
// texts, drag and kick by who looks, the notes under the seat tables, the host form's seat
// rule, the automatch queues and the "Match found" texts.
#include "launcher/pages/room_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/fake_netplay.h"
#include "launcher/launcher_fixture.h"
#include "launcher/pages/online_dialog_rules.h"

namespace launcher_test {
namespace {

void card_offer(void*, int32_t, int32_t) {}
int32_t flag_on(void*) { return 1; }
void set_flag(void*, int32_t) {}

// Zeroes the record first, so card, BIOS and other flags start off and a test sets just those it
// needs. snprintf cuts a long name to the field and still terminates it.
LobbyMember member(const char* name, bool you, bool host, int32_t latency) {
  LobbyMember m{};
  std::snprintf(m.name, sizeof m.name, "%s", name);
  m.is_you = you;
  m.is_host = host;
  m.latency_ms = latency;
  return m;
}

class RoomRules : public LauncherFixture {
 protected:
  FakeLobbyServer server;
  NetplayOps ops{};
  std::unique_ptr<LauncherModel> m;
  LobbyRoomSnapshot s{};
  void SetUp() override {
    // The base setup runs first, because the rest of this function creates a model and fills the
    // room on top of it.
    LauncherFixture::SetUp();
    ops = fake_netplay_ops(&server);
    // The bodies of these functions don't matter to the room rules below so much as their
    // presence: the card icon test turns the icon off by nulling this entry alone.
    ops.set_card_offer = &card_offer;  // slots the fake table leaves out
    ops.spectators_allowed = &flag_on;
    ops.set_spectators_allowed = &set_flag;
    m = make_model();
    s.seat_count = 4;
    s.players[0] = member("Host", false, true, 20);
    s.players[1] = member("Me", true, false, 0);
    // Seats 2 and 3 keep the false flag from the zeroed snapshot, which gives the tests their open
    // slots.
    s.player_occupied[0] = s.player_occupied[1] = true;
    s.occupied_count = 2;
    s.spectator_seats = 2;
    // Spectator slots continue the numbering after the four player seats, so row 0 of the
    // spectator table is slot 4 and row 1 is slot 5.
    s.first_spectator_slot = 4;
    s.spectators[0] = member("Watcher", false, false, 60);
    s.spectator_occupied[0] = true;
  }
  // Built again at each call, so a seat count changed in the snapshot shows up in the next table.
  // The two tables differ in their starting slot, spectator flag and label prefix.
  SeatTable players() const { return {s.players, s.player_occupied, s.seat_count, 0, false, "P"}; }
  SeatTable spectators() const {
    return {s.spectators, s.spectator_occupied, s.spectator_seats, s.first_spectator_slot, true,
            "S"};
  }
};

TEST_F(RoomRules, SeatRowsByWhoLooks) {
  struct Row {
    const char* what;
    bool host_view;  // the local player hosts
    bool spectator_table;
    int32_t row;
    bool no_move;  // the table cannot move members
    const char* label;
    int32_t slot;
    bool draggable;
    const char* status;
    bool status_ok;
    const char* latency;
    bool kick;
    const char* kick_tip;
  };
  const Row rows[] = {
      {"the host, seen by a guest", false, false, 0, false, "P1", 0, false, "Host", true, "20 ms",
       false, "Only the host can kick"},
      {"a guest's own row", false, false, 1, false, "P2", 1, true, "Connected", true,
       "\xE2\x80\x94", false, "Only the host can kick"},
      {"an open slot", false, false, 2, false, "P3", 2, false, "Waiting", false, "\xE2\x80\x94",
       false, "Only the host can kick"},
      {"the host's view of a guest", true, false, 1, false, "P2", 1, true, "Connected", true,
       "0 ms", true, "Kick player"},
      {"the host's own row", true, false, 0, false, "P1", 0, true, "Host", true, "\xE2\x80\x94",
       false, "Cannot kick the host"},
      {"the host's view of an open slot", true, false, 3, false, "P4", 3, false, "Waiting", false,
       "\xE2\x80\x94", false, "Open slot"},
      {"a watcher", true, true, 0, false, "S1", 4, true, "Watching", false, "60 ms", true,
       "Kick player"},
      {"an open spectator seat", true, true, 1, false, "S2", 5, false, "Waiting", false,
       "\xE2\x80\x94", false, "Open seat"},
      {"no moving, no kicking", true, false, 1, true, "P2", 1, false, "Connected", true, "0 ms",
       false, "Kick unavailable"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    s.is_host = row.host_view;
    // Each row works on its own copy, so entries nulled for one row cannot affect the next one or
    // the fixture's table.
    NetplayOps table = ops;
    // The comma joins both assignments into one statement, so both depend on the condition.
    // Without them even the host can neither drag nor kick, and the tip becomes "Kick
    // unavailable".
    if (row.no_move) table.move_member = nullptr, table.kick = nullptr;
    // The local player is "Me" (P2) in a guest's view and the host in the host's view.
    s.players[0].is_you = row.host_view;
    s.players[1].is_you = !row.host_view;
    const SeatTable seats = row.spectator_table ? spectators() : players();
    // The viewer's own row shows a dash in place of a latency, even though the host's record holds
    // 20. Zero is a real reading: the host sees "0 ms" for the guest. For the watcher, the slot is
    // the table's first slot 4 plus row 0, and the label is "S" plus row 0 counted from one.
    const SeatRow r = room_seat_row(m.get(), &table, s, seats, row.row);
    EXPECT_EQ(r.slot_label, row.label);
    EXPECT_EQ(r.slot, row.slot);
    EXPECT_EQ(r.draggable, row.draggable);
    EXPECT_STREQ(r.status, row.status);
    EXPECT_EQ(r.status_ok, row.status_ok);
    EXPECT_EQ(r.latency, row.latency);
    EXPECT_EQ(r.kick, row.kick);
    EXPECT_STREQ(r.kick_tip, row.kick_tip);
    // The empty-seat text is filled in for occupied rows too, so it depends on the table and not
    // on who sits there.
    EXPECT_STREQ(r.empty_text, row.spectator_table ? "Open seat" : "Open slot");
  }
}

TEST_F(RoomRules, StatusTooltipsAndTheMemoryCardIcon) {
  struct Row {
    const char* what;
    bool spectator;
    int32_t bios_known, openbios, proprietary;
    const char* tip;
  };
  const Row rows[] = {
      {"no BIOS word", false, 0, 0, 0, ""},
      {"OpenBIOS", false, 1, 1, 1, "BIOS: OpenBIOS"},
      {"retail", false, 1, 0, 1, "BIOS: SCPH-1001"},
      {"no dump", false, 1, 1, 0, "BIOS: OpenBIOS (no SCPH dump)"},
      {"watching", true, 1, 1, 0, "Runs the match in sync. Its controllers do not reach the game."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A reference into the snapshot, so the flags written here are what the rule reads. Every row
    // writes all three, leaving nothing behind from the row before.
    LobbyMember& who = row.spectator ? s.spectators[0] : s.players[1];
    who.bios_known = row.bios_known;
    who.uses_openbios = row.openbios;
    who.has_proprietary_bios = row.proprietary;
    const SeatTable seats = row.spectator ? spectators() : players();
    const SeatRow r = room_seat_row(m.get(), &ops, s, seats, row.spectator ? 0 : 1);
    // Without a BIOS report the tip is empty. OpenBIOS in use decides the text even when a retail
    // dump is present, and a missing dump only adds the suffix. A spectator gets the watching text
    // whatever the BIOS flags say.
    EXPECT_EQ(r.status_tip, row.tip);
  }
  EXPECT_EQ(room_seat_row(m.get(), &ops, s, players(), 2).status_tip, "") << "an open slot";

  // P2's card icon: the disc console's P2 seat, when the table takes card offers.
  EXPECT_FALSE(room_seat_row(m.get(), &ops, s, players(), 1).memcard_icon)
      << "not the disc console";
  // Only the console changes here, and the same call that gave false now gives true. The checks
  // after it vary one condition at a time: the seat, its occupancy and the card operation.
  m->profile = console_profile_by_id("psx");
  EXPECT_TRUE(room_seat_row(m.get(), &ops, s, players(), 1).memcard_icon);
  EXPECT_FALSE(room_seat_row(m.get(), &ops, s, players(), 0).memcard_icon) << "P1";
  EXPECT_FALSE(room_seat_row(m.get(), &ops, s, players(), 2).memcard_icon) << "empty";
  NetplayOps no_cards = ops;
  no_cards.set_card_offer = nullptr;
  EXPECT_FALSE(room_seat_row(m.get(), &no_cards, s, players(), 1).memcard_icon);
}

TEST_F(RoomRules, NotesUnderTheTables) {
  EXPECT_EQ(room_seated_text(s), "  2 / 4 seated");

  // A linked room: console B is rows 2 and 3, empty until someone sits there.
  EXPECT_EQ(room_console_b_end(s), 4);
  EXPECT_TRUE(room_console_b_empty(s));
  // Seat 2 is still open, so one person in either of console B's rows is enough to make it count
  // as occupied.
  s.player_occupied[3] = true;
  EXPECT_FALSE(room_console_b_empty(s));
  // Seat 3 keeps its occupied flag from above. With three seats the range ends at 3, so only row 2
  // is looked at and the stale flag has no effect.
  s.seat_count = 3;
  EXPECT_EQ(room_console_b_end(s), 3);
  EXPECT_TRUE(room_console_b_empty(s)) << "row 3 is past the seats";

  // P2's card: the disc console, an offered card, and guest cards allowed.
  s.players[1].can_bring_card = s.players[1].has_card = s.players[1].card_offered = 1;
  EXPECT_FALSE(room_p2_brings_card(m.get(), &ops, s)) << "not the disc console";
  m->profile = console_profile_by_id("psx");
  EXPECT_TRUE(room_p2_brings_card(m.get(), &ops, s));
  s.players[1].card_offered = 0;
  EXPECT_FALSE(room_p2_brings_card(m.get(), &ops, s));

  // The host in the spectator table, as the host and as a guest see it.
  EXPECT_EQ(room_host_watching_note(s), nullptr);
  // The flag on the spectator decides whether there is a note; the room's is_host then picks the
  // wording for the viewer.
  s.spectators[0].is_host = 1;
  s.is_host = true;
  EXPECT_STREQ(room_host_watching_note(s),
               "You are hosting from the spectator table: you keep save states and the host "
               "controls; your controller is not in the game.");
  s.is_host = false;
  EXPECT_STREQ(room_host_watching_note(s), "The host is spectating and still runs the match.");

  // The host's drag hint, with and without spectator seats.
  EXPECT_EQ(room_drag_hint(s, &ops), nullptr) << "a guest";
  s.is_host = true;
  EXPECT_STREQ(room_drag_hint(s, &ops),
               "Drag a row to move a player; drag between the tables to move somebody in or out "
               "of play.");
  s.spectator_seats = 0;
  EXPECT_STREQ(room_drag_hint(s, &ops), "Drag a row to move a player to another seat.");
  NetplayOps fixed = ops;
  fixed.move_member = nullptr;
  fixed.kick = nullptr;
  EXPECT_EQ(room_drag_hint(s, &fixed), nullptr);
}

TEST_F(RoomRules, SeatSwapLines) {
  struct Row {
    int32_t outcome;
    const char* text;
    bool warn, ok_button, clear;
  };
  const Row rows[] = {
      {0, nullptr, false, false, false},
      {1, "Waiting for the other player to accept the seat swap\xE2\x80\xA6", false, false, false},
      {-1, "That player kept their seat.", true, true, false},
      {2, nullptr, false, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.outcome);
    // Outcomes 0 and 2 both come without text, and clear tells them apart. Only the refusal, -1,
    // asks for a warning and an OK button.
    const SwapOutcomeLine line = room_swap_outcome(row.outcome);
    if (row.text) EXPECT_STREQ(line.text, row.text);
    else EXPECT_EQ(line.text, nullptr);
    EXPECT_EQ(line.warn, row.warn);
    EXPECT_EQ(line.ok_button, row.ok_button);
    EXPECT_EQ(line.clear, row.clear);
  }
  struct Decline {
    double until, now;
    const char* text;
  };
  for (const Decline& d : {Decline{0.0, 100.0, ""}, Decline{100.0, 100.0, ""},
                           Decline{130.0, 100.0, "Declining seat requests for another 31 s."},
                           Decline{100.5, 100.0, "Declining seat requests for another 1 s."}}) {
    SCOPED_TRACE(d.until);
    // The result matches whole seconds left plus one: 30.0 left reads 31 and 0.5 left reads 1, so
    // a running period does not show 0. Once the end time is reached, as with 100.0 against 100.0,
    // the text is empty.
    EXPECT_EQ(room_declining_text(d.until, d.now), d.text);
  }
}

TEST_F(RoomRules, HostFormSeatsAndRows) {
  EXPECT_STREQ(host_lobby_kind_name(0), "Standard \xE2\x80\x94 1 console, 2 players");
  EXPECT_STREQ(host_lobby_kind_name(1), "Twinport \xE2\x80\x94 2 consoles, 4 players");
  struct Row {
    bool kind_shown;
    int32_t kind, limit, wanted;
    int32_t max_players;
    bool fixed;
    const char* note;
  };
  const Row rows[] = {
      {false, 0, 8, 6, 6, false, nullptr},  {false, 0, 8, 12, 8, false, nullptr},
      {false, 0, 8, 0, 2, false, nullptr},  {false, 0, 2, 4, 2, true, "(this game is 2-player)"},
      {true, 1, 8, 4, 4, true, "(set by lobby type)"},
      {true, 0, 8, 2, 2, true, "(one console seats 2)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.wanted);
    // With no lobby type shown, the wish is kept between 2 and the limit: 12 becomes 8 and 0
    // becomes 2. A limit of 2 leaves no choice, so the count is fixed with a note. With the type
    // shown, these rows fix it at 4 for kind 1 and 2 for kind 0.
    const HostLobbySeats seats = host_lobby_seats(row.kind_shown, row.kind, row.limit, row.wanted);
    EXPECT_EQ(seats.max_players, row.max_players);
    EXPECT_EQ(seats.fixed, row.fixed);
    if (row.note) EXPECT_STREQ(seats.note, row.note);
    else EXPECT_EQ(seats.note, nullptr);
  }

  EXPECT_FALSE(host_lobby_kind_shown(nullptr));
  EXPECT_FALSE(host_lobby_kind_shown(&ops));
  // The table was built in SetUp, yet it sees this later change because the fake answers from the
  // server object. The same call was false just before.
  server.linked_supported = true;
  server.lobby_kind = 1;
  EXPECT_TRUE(host_lobby_kind_shown(&ops));
  EXPECT_EQ(host_lobby_kind(&ops), 1);
  EXPECT_EQ(host_lobby_kind(nullptr), 0);

  EXPECT_TRUE(host_lobby_offers_spectators(m.get(), &ops));
  // The same model and table offered spectators one line earlier, so the LAN-only flag alone turns
  // the offer off.
  m->host_lan_only = 1;
  EXPECT_FALSE(host_lobby_offers_spectators(m.get(), &ops)) << "a LAN-only lobby";
  EXPECT_FALSE(host_lobby_offers_spectators(m.get(), nullptr));

  LocalAddress a{};
  std::snprintf(a.address, sizeof a.address, "192.168.1.20");
  std::snprintf(a.label, sizeof a.label, "eth0");
  EXPECT_EQ(host_address_item(a), "192.168.1.20 (eth0)");
  // An empty label drops the parentheses as well, leaving the bare address.
  a.label[0] = '\0';
  EXPECT_EQ(host_address_item(a), "192.168.1.20");
  m->local_address_count = 2;
  std::snprintf(m->local_addresses[0].address, 64, "10.0.0.4");
  std::snprintf(m->local_addresses[1].address, 64, "192.168.1.20");
  std::snprintf(m->advertised_ip, sizeof m->advertised_ip, "192.168.1.20");
  EXPECT_EQ(host_address_current(m.get()), 1);
  std::snprintf(m->advertised_ip, sizeof m->advertised_ip, "172.16.0.1");
  EXPECT_EQ(host_address_current(m.get()), 0) << "not listed: the first";
}

TEST_F(RoomRules, AutomatchQueuesAndTheOffer) {
  AutomatchQueue q{};
  std::memset(q.id, 'i', sizeof q.id);  // unterminated texts from the table
  std::memset(q.label, 'l', sizeof q.label);
  std::memset(q.description, 'd', sizeof q.description);
  std::memset(q.release, 'r', sizeof q.release);
  server.queues.push_back(q);
  AutomatchQueue plain{};
  std::snprintf(plain.id, sizeof plain.id, "casual");
  server.queues.push_back(plain);
  const std::vector<AutomatchQueue> queues = automatch_queues(&ops);
  // A fatal check, because the lines below index both entries and would read past the end of a
  // shorter list.
  ASSERT_EQ(queues.size(), 2u);
  // Each text was filled to its last byte with no terminator. The returned copy gives up that last
  // byte for one, so the length is the field size minus one and strlen stays inside the array.
  EXPECT_EQ(std::strlen(queues[0].id), sizeof q.id - 1);
  EXPECT_EQ(std::strlen(queues[0].label), sizeof q.label - 1);
  EXPECT_EQ(std::strlen(queues[0].description), sizeof q.description - 1);
  EXPECT_EQ(std::strlen(queues[0].release), sizeof q.release - 1);
  EXPECT_EQ(automatch_queue_label(queues[0]), std::string(sizeof q.label - 1, 'l'));
  EXPECT_STREQ(automatch_queue_label(queues[1]), "casual") << "no label: the id";
  NetplayOps none = ops;
  // A table without this entry yields an empty list, even though the server still holds two
  // queues.
  none.get_automatch_queue = nullptr;
  EXPECT_TRUE(automatch_queues(&none).empty());

  for (int32_t state : {0, 1, 4}) EXPECT_FALSE(automatch_offer_state(state)) << state;
  for (int32_t state : {2, 3}) EXPECT_TRUE(automatch_offer_state(state)) << state;

  MatchOffer offer{};
  std::snprintf(offer.name, sizeof offer.name, "Rival");
  std::snprintf(offer.handle, sizeof offer.handle, "rival");
  std::snprintf(offer.queue, sizeof offer.queue, "Ranked");
  offer.latency_ms = 40;
  offer.auto_decline_seconds = 12;
  // State 2 is an offer not yet waiting on the other side, but the waiting text is prepared
  // anyway; the waiting flag tells the two situations apart.
  MatchFoundTexts t = match_found_texts(&offer, 2);
  EXPECT_TRUE(t.have);
  EXPECT_FALSE(t.waiting);
  EXPECT_EQ(t.name, "Rival");
  EXPECT_EQ(t.handle, "@rival");
  EXPECT_EQ(t.queue, "Queue: Ranked");
  EXPECT_EQ(t.latency, "Estimated latency: ~40 ms");
  EXPECT_EQ(t.auto_decline, "Auto-declines in 12s");
  EXPECT_FALSE(t.auto_decline_warn);
  EXPECT_EQ(t.waiting_text, "Waiting for Rival to accept...");

  offer.name[0] = offer.handle[0] = offer.queue[0] = '\0';
  // A negative latency stands for no estimate. The emptied texts fall back in different ways: the
  // name becomes "Opponent", while handle and queue stay empty without their "@" and "Queue: "
  // prefixes.
  offer.latency_ms = -1;
  offer.auto_decline_seconds = 5;
  t = match_found_texts(&offer, 3);
  EXPECT_TRUE(t.waiting);
  EXPECT_EQ(t.name, "Opponent");
  EXPECT_EQ(t.handle, "");
  EXPECT_EQ(t.queue, "");
  EXPECT_EQ(t.latency, "Estimated latency: unknown");
  EXPECT_TRUE(t.auto_decline_warn) << "five seconds left";
  EXPECT_EQ(t.waiting_text, "Waiting for the other player to accept...");

  // A null offer is accepted and still gives a usable waiting text. The state is 2 as in the first
  // call, so have turns false because of the missing offer and not the state.
  t = match_found_texts(nullptr, 2);
  EXPECT_FALSE(t.have);
  EXPECT_EQ(t.auto_decline, "") << "no offer, no countdown";
  EXPECT_EQ(t.waiting_text, "Waiting for the other player to accept...");
}

}  // namespace
}  // namespace launcher_test
