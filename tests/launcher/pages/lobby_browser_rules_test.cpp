// The lobby browser page's decisions without a window: its layout by the play mode, the
// table's slots and the space it has, the play mode it tells the table, and the upkeep
// that runs before it draws (the name prompt by who is named, the first contact once).
#include "launcher/pages/lobby_browser_rules.h"

#include <gtest/gtest.h>

#include <memory>

#include "launcher/fake_netplay.h"
#include "launcher/launcher_fixture.h"

namespace launcher_test {
namespace {

// Checks the lobby browser's layout, play mode and per-frame upkeep against a fake lobby server.
// SetUp fills an operations table bound to that server and hands it to the model through the
// descriptor, so a test steers the code by changing server fields or model flags and reads the
// effect from the layout, the flags or the server's call counts. The descriptor has to be filled
// before the model is made. The table and the server are fixture members, so the pointers to them
// hold for the whole test.
class LobbyBrowserRules : public LauncherFixture {
 protected:
  FakeLobbyServer server;
  NetplayOps ops{};
  std::unique_ptr<LauncherModel> m;
  void SetUp() override {
    LauncherFixture::SetUp();
    ops = fake_netplay_ops(&server);
    descriptor.netplay_option = 1;
    descriptor.netplay_ops = &ops;
    m = make_model();
  }
};

TEST_F(LobbyBrowserRules, LayoutByModeSlotsAndSpace) {
  struct Row {
    const char* what;
    NetplayMode mode;
    bool connected;
    bool no_online_slot;
    bool no_chat_slot;
    float width, height;
    bool online, side, chat;
    float list_width, list_height;
  };
  // The side column takes 320 of the width, so 1000 leaves 680 and 880 leaves 560; at 879 the
  // column goes and the list width is 0. Under a chat the list gets the height less 230, the
  // spacing of 12 and 2, so 600 gives 356. A height of 430 gives a flat 200, while 431 gives 187,
  // so the rule switches at that edge and 200 is not a lower limit. A list height of 0 goes with
  // having no chat.
  const Row rows[] = {
      {"LAN: the list alone", kNetplayModeLan, true, false, false, 1000, 600, false, false, false,
       0, 0},
      {"online, wide and tall", kNetplayModeOnline, true, false, false, 1000, 600, true, true,
       true, 680, 600 - 230 - 12 - 2},
      {"unchosen counts as online", kNetplayModeUnchosen, true, false, false, 1000, 600, true,
       true, true, 680, 356},
      {"at the side column's edge", kNetplayModeOnline, true, false, false, 880, 600, true, true,
       true, 560, 356},
      {"just too narrow for the side", kNetplayModeOnline, true, false, false, 879, 600, true,
       false, true, 0, 356},
      {"at the chat's height edge", kNetplayModeOnline, true, false, false, 1000, 430, true, true,
       true, 680, 200},
      {"just over it", kNetplayModeOnline, true, false, false, 1000, 431, true, true, true, 680,
       431 - 230 - 12 - 2},
      {"not connected: no chat", kNetplayModeOnline, false, false, false, 1000, 600, true, true,
       false, 680, 0},
      {"no players-online slot", kNetplayModeOnline, true, true, false, 1000, 600, true, false,
       true, 0, 356},
      {"no chat slot", kNetplayModeOnline, true, false, true, 1000, 600, true, true, false, 680,
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    m->netplay_mode = row.mode;
    // The connection is set on the fake server and not in the model, so the layout has to learn it
    // through the table.
    server.connected = row.connected;
    // Slots are removed from a copy, because clearing them in the shared table would carry over
    // into the later rows.
    NetplayOps table = ops;
    if (row.no_online_slot) table.get_online = nullptr;
    if (row.no_chat_slot) table.server_chat_get = nullptr;
    // The last argument is the spacing of 12 that the expected heights subtract.
    const LobbyBrowserLayout l = lobby_browser_layout(m.get(), &table, row.width, row.height, 12);
    EXPECT_EQ(l.online, row.online);
    EXPECT_EQ(l.side, row.side);
    EXPECT_EQ(l.chat, row.chat);
    EXPECT_FLOAT_EQ(l.list_width, row.list_width);
    EXPECT_FLOAT_EQ(l.list_height, row.list_height);
  }
}

TEST_F(LobbyBrowserRules, PlayModeToldToTheTable) {
  m->netplay_mode = kNetplayModeLan;
  EXPECT_EQ(lobby_browser_play_mode(m.get()), kNetplayModeLan);
  // An unchosen mode must reach the table as online, the same reading that the layout rows expect.
  for (NetplayMode mode : {kNetplayModeUnchosen, kNetplayModeOnline}) {
    m->netplay_mode = mode;
    EXPECT_EQ(lobby_browser_play_mode(m.get()), kNetplayModeOnline) << mode;
  }
}

TEST_F(LobbyBrowserRules, TheNamePromptByWhoIsNamed) {
  struct Row {
    const char* what;
    int32_t sign_in;
    const char* account;
    const char* player_name;
    bool dialog_open, prompted;
    bool prompts;
  };
  // Only sign-in state 2 together with a non-empty account name counts as named. State 1 still
  // prompts although it has an account name, and a player name is enough without any sign-in.
  const Row rows[] = {
      {"nobody named", 0, "", "", false, false, true},
      {"a player name", 0, "", "Tester", false, false, false},
      {"signed in with a name", 2, "Discordian", "", false, false, false},
      {"signed in without a name", 2, "", "", false, false, true},
      {"signing in, named", 1, "Discordian", "", false, false, true},
      {"the dialog already open", 0, "", "", true, false, false},
      {"asked before", 0, "", "", false, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    server.sign_in_state = row.sign_in;
    server.account_name = row.account;
    // Every row shares one model, so the player name and both flags are written again each time;
    // otherwise the prompt raised by the first row would silence the later ones.
    std::snprintf(m->settings.player_name, sizeof m->settings.player_name, "%s",
                  row.player_name);
    m->name_dialog_open = row.dialog_open;
    m->name_prompted = row.prompted;
    lobby_browser_upkeep(m.get(), &ops);
    // An open dialog stays open and an earlier prompt stays recorded, so each flag is expected to
    // be set if it was set before or if this call prompts.
    EXPECT_EQ(m->name_dialog_open != 0, row.prompts || row.dialog_open);
    EXPECT_EQ(m->name_prompted != 0, row.prompts || row.prompted);
  }
}

TEST_F(LobbyBrowserRules, TheFirstVisitReadsSettingsAndContactsTheServerOnce) {
  // Both flags are cleared by hand to put the model in its first-visit state, whatever make_model
  // left in them.
  m->pages.lobby_settings_read = 0;
  m->lobby_server_contacted = 0;
  // A selection other than -1 makes the reset visible: the first contact drops it, while the 2 set
  // before the second upkeep must survive.
  m->lobby_index = 4;
  lobby_browser_upkeep(m.get(), &ops);
  EXPECT_EQ(m->pages.lobby_settings_read, 1);
  EXPECT_EQ(server.calls["connect"], 1);
  EXPECT_EQ(m->lobby_index, -1);
  EXPECT_EQ(server.calls["pump"], 1);
  m->lobby_index = 2;
  lobby_browser_upkeep(m.get(), &ops);
  EXPECT_EQ(server.calls["connect"], 1) << "contacted once";
  EXPECT_EQ(m->lobby_index, 2);
  EXPECT_EQ(server.calls["pump"], 2) << "pumped every frame";
}

}  // namespace
}  // namespace launcher_test
