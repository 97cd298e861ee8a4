// The lobby browser footer's actions without a window: each action's label, enabled state,
// tooltip and waiting count by the play mode and the table's automatch answers, and what a
// press does.
#include "launcher/pages/lobby_footer_rules.h"

#include <gtest/gtest.h>

#include <memory>

#include "launcher/fake_netplay.h"
#include "launcher/launcher_fixture.h"

namespace launcher_test {
namespace {

// Checks the four footer actions of the lobby browser: what each one shows for a given play mode
// and automatch state, and what pressing it changes. The fixture binds an operations table to a
// fake server but replaces two automatch slots with the functions below, which return globals that
// the tests set. The first three actions are the same in the LAN and online modes, while the last
// is Join Direct on LAN and Automatch otherwise. Presses act on the model or on the fake server,
// and the tests read the result there.
int32_t g_wait_seconds = 0;
int32_t g_others_waiting = 0;
int32_t wait_seconds(void*) { return g_wait_seconds; }
int32_t others_waiting(void*) { return g_others_waiting; }

class LobbyFooterRules : public LauncherFixture {
 protected:
  FakeLobbyServer server;
  NetplayOps ops{};
  std::unique_ptr<LauncherModel> m;
  void SetUp() override {
    LauncherFixture::SetUp();
    ops = fake_netplay_ops(&server);
    // These slots are replaced after fake_netplay_ops has filled the table, since that assignment
    // overwrites the whole struct.
    ops.automatch_wait_seconds = &wait_seconds;
    ops.automatch_others_waiting = &others_waiting;
    descriptor.netplay_option = 1;
    // The model is made after this, so it is built from a descriptor that already carries the
    // table.
    descriptor.netplay_ops = &ops;
    m = make_model();
  }
};

TEST_F(LobbyFooterRules, TheFixedActionsLeadInEveryMode) {
  for (NetplayMode mode : {kNetplayModeLan, kNetplayModeOnline}) {
    SCOPED_TRACE(mode);
    m->netplay_mode = mode;
    LobbyFooterAction a[kLobbyFooterActions];
    // The count has to match before the entries are read, hence an assert that ends the test and
    // not an expectation.
    ASSERT_EQ(lobby_footer_actions(m.get(), &ops, a), kLobbyFooterActions);
    const LobbyFooterActionId ids[] = {kFooterHostLobby, kFooterNetworkSettings, kFooterRefresh};
    const char* labels[] = {"Host Lobby", "Network Settings", "Refresh"};
    // The loop stops at three because the fourth action depends on the mode and has its own table
    // below.
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(a[i].id, ids[i]);
      EXPECT_EQ(a[i].label, labels[i]);
      EXPECT_TRUE(a[i].enabled);
      EXPECT_TRUE(a[i].waiting.empty());
    }
    EXPECT_EQ(a[0].tooltip, nullptr);
    EXPECT_EQ(a[1].tooltip, nullptr);
    EXPECT_STREQ(a[2].tooltip, "Reload server lobbies and rescan LAN/Direct IP");
  }
}

TEST_F(LobbyFooterRules, LastActionByModeAndAutomatchState) {
  struct Row {
    const char* what;
    NetplayMode mode;
    // A missing slot and a slot that answers no are separate cases with separate tooltips: the
    // first blames the build, the second the server.
    bool slot;     // the table has automatch_available
    bool offered;  // and it answers yes
    int32_t state;
    int32_t wait_seconds, others;
    LobbyFooterActionId id;
    const char* label;
    bool enabled;
    const char* tooltip;
    const char* waiting;
  };
  const char* no_tip = nullptr;
  // Availability is decided before the state, so a server without automatch wins even over a
  // pending offer. The wait is shown as minutes and two-digit seconds: 65 gives 1:05, 600 gives
  // 10:00, and -7 is held at 0:00. The idle row carries a wait of 30 and three others but shows
  // neither, so those numbers count only while queued.
  const Row rows[] = {
      {"LAN: join by address", kNetplayModeLan, true, true, kAutomatchQueued, 5, 2,
       kFooterJoinDirect, "Join Direct", true, no_tip, ""},
      {"a build without automatch", kNetplayModeOnline, false, false, kAutomatchIdle, 0, 0,
       kFooterAutomatch, "\xE2\x9A\xA1 Automatch", false, "This build has no automatch support yet",
       ""},
      {"a server without automatch", kNetplayModeOnline, true, false, kAutomatchIdle, 0, 0,
       kFooterAutomatch, "\xE2\x9A\xA1 Automatch", false,
       "This lobby server does not offer automatch", ""},
      {"not chosen counts as online", kNetplayModeUnchosen, true, true, kAutomatchIdle, 0, 0,
       kFooterAutomatch, "\xE2\x9A\xA1 Automatch", true,
       "Queue for a match against anyone else waiting", ""},
      {"idle", kNetplayModeOnline, true, true, kAutomatchIdle, 30, 3, kFooterAutomatch,
       "\xE2\x9A\xA1 Automatch", true, "Queue for a match against anyone else waiting", ""},
      {"queued alone", kNetplayModeOnline, true, true, kAutomatchQueued, 65, 0, kFooterAutomatch,
       "\xE2\x9A\xA1 Queued 1:05", true, "Nobody else is waiting yet - click to leave",
       "0 waiting"},
      {"queued with others", kNetplayModeOnline, true, true, kAutomatchQueued, 600, 4,
       kFooterAutomatch, "\xE2\x9A\xA1 Queued 10:00", true,
       "Others are waiting in this queue - click to leave", "4 waiting"},
      {"queued, a negative wait", kNetplayModeOnline, true, true, kAutomatchQueued, -7, 1,
       kFooterAutomatch, "\xE2\x9A\xA1 Queued 0:00", true,
       "Others are waiting in this queue - click to leave", "1 waiting"},
      {"an offer to answer", kNetplayModeOnline, true, true, kAutomatchOffer, 9, 1,
       kFooterAutomatch, "\xE2\x9A\xA1 Automatch", false, "Answer the match offer to continue", ""},
      {"waiting on the other player", kNetplayModeOnline, true, true, kAutomatchOfferWaiting, 9, 1,
       kFooterAutomatch, "\xE2\x9A\xA1 Automatch", false, "Answer the match offer to continue", ""},
      {"not offered beats an offer", kNetplayModeOnline, true, false, kAutomatchOffer, 0, 0,
       kFooterAutomatch, "\xE2\x9A\xA1 Automatch", false,
       "This lobby server does not offer automatch", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    m->netplay_mode = row.mode;
    // The slot is cleared in a copy, so the next row starts again from the full table.
    NetplayOps table = ops;
    if (!row.slot) table.automatch_available = nullptr;
    server.automatch_available = row.offered;
    server.automatch_state = row.state;
    // The globals outlive a row and a test, so both are written for every row before the actions
    // are built.
    g_wait_seconds = row.wait_seconds;
    g_others_waiting = row.others;
    LobbyFooterAction a[kLobbyFooterActions];
    lobby_footer_actions(m.get(), &table, a);
    // The mode-dependent action is always found in the last place, after the three fixed ones.
    const LobbyFooterAction& last = a[kLobbyFooterActions - 1];
    EXPECT_EQ(last.id, row.id);
    EXPECT_EQ(last.label, row.label);
    EXPECT_EQ(last.enabled, row.enabled);
    // A null tooltip means none at all, which the LAN row expects, so it is checked as a null
    // pointer and not as text.
    if (row.tooltip)
      EXPECT_STREQ(last.tooltip, row.tooltip);
    else
      EXPECT_EQ(last.tooltip, nullptr);
    EXPECT_EQ(last.waiting, row.waiting);
  }
}

TEST_F(LobbyFooterRules, AutomatchStateWithoutTheSlotIsIdle) {
  NetplayOps table = ops;
  // The fake is queued throughout, so the change to idle comes from the missing slot alone. A null
  // table must give the same answer.
  server.automatch_state = kAutomatchQueued;
  EXPECT_EQ(lobby_automatch_state(&table), kAutomatchQueued);
  table.automatch_state = nullptr;
  EXPECT_EQ(lobby_automatch_state(&table), kAutomatchIdle);
  EXPECT_EQ(lobby_automatch_state(nullptr), kAutomatchIdle);
}

TEST_F(LobbyFooterRules, PressesDoWhatTheButtonsSay) {
  m->netplay_mode = kNetplayModeLan;
  // Cleared first, so the 1 below can only come from the press.
  m->join_direct_open = 0;
  lobby_footer_press(m.get(), &ops, kFooterJoinDirect);
  EXPECT_EQ(m->join_direct_open, 1);

  // Refreshing drops the selected lobby, as the reload may change which lobby an index refers to.
  m->lobby_index = 3;
  lobby_footer_press(m.get(), &ops, kFooterRefresh);
  EXPECT_EQ(m->lobby_index, -1);

  // Automatch leaves the queue while queued and joins it (one queue: at once) when idle.
  m->netplay_mode = kNetplayModeOnline;
  server.automatch_available = true;
  // The two presses form a chain: the first leaves the queue and sets the fake to idle, and that
  // idle state is what makes the second press join. Swapping them or resetting the state in
  // between would test something else.
  server.automatch_state = kAutomatchQueued;
  lobby_footer_press(m.get(), &ops, kFooterAutomatch);
  EXPECT_EQ(server.automatch_state, kAutomatchIdle);
  lobby_footer_press(m.get(), &ops, kFooterAutomatch);
  // The count shows that the join went through the table exactly once, so the first press, which
  // left the queue, did not also join.
  EXPECT_EQ(server.calls["join_automatch"], 1);
  EXPECT_EQ(server.automatch_state, kAutomatchQueued);
}

}  // namespace
}  // namespace launcher_test
