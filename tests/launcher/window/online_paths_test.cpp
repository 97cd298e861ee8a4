// The online pages' failure paths and timers: hosting on a taken port, the host's and the
// joins' refusal codes, several automatch queues, a match whose mods are refused at launch;
// every page and dialog over a table with no slots at all; the sign-in page and its retry,
// the players-online panel and the player menu; the 5 s, 10 s and 30 s timers on a test
// clock.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "launcher/fake_mod_ops.h"
#include "launcher/online/moderation.h"
#include "launcher/online/net_ports.h"
#include "launcher/online/netplay_flow.h"
#include "launcher/online/netplay_rooms.h"
#include "launcher/play_readiness.h"
#include "online_pages_fixture.h"

namespace launcher_test {
namespace {

// The test clock of the online pages' timers.
double g_now = 0.0;
// A plain function over a global, so it can be assigned to pages.ui_clock and a test moves time by
// writing g_now.
double test_clock() { return g_now; }

// Time stands still in these tests unless they change g_now, so drawing many frames to find an
// item does not run a timer forward.
class OnlinePathsFixture : public OnlinePagesFixture {
 public:
  void SetUp() override {
    OnlinePagesFixture::SetUp();
    // g_now outlives a test, so it is set back here; the timer tests count their seconds from this
    // 100.
    g_now = 100.0;
    // The base SetUp creates the model, so the clock can be set only after it. A test that builds
    // another model has to set it again.
    model->pages.ui_clock = test_clock;
  }
  // Presses every point of the window on a grid (30 x 10 by default) until it is gone.
  void press_all_over(ImGuiWindow* window, float dx = 30.0f, float dy = 10.0f) {
    // Name, position and size are copied before the first click, so the grid stays put even if a
    // click closes or moves the window. A 300 x 100 window gets at most 10 x 10 clicks: x from 8
    // to 278, y from 5 to 95.
    const std::string name = window->Name;
    const ImVec2 from = window->Pos, size = window->Size;
    for (float y = 5.0f; y < size.y; y += dy)
      for (float x = 8.0f; x < size.x; x += dx) {
        // Looked up again before each click, since the previous one may have closed the window; a
        // window that is no longer drawn stays known to ImGui but is not Active.
        ImGuiWindow* now = find_window(name.c_str());
        if (!now || !now->Active) return;
        click_at(ImVec2(from.x + x, from.y + y));
      }
  }
  // The popup or modal on top, or null.
  static ImGuiWindow* top_popup() {
    // The last entry of ImGui's stack is the popup opened last. Its Window is null until the popup
    // has been drawn, so a popup just requested also gives null.
    return GImGui->OpenPopupStack.empty() ? nullptr : GImGui->OpenPopupStack.back().Window;
  }
};

// A UDP port held bound (wildcard address, as the launcher's probe binds) for a test's life.
class HeldUdpPort {
 public:
  // A failed socket or bind does not throw but leaves fd_ at -1, so a test must check held()
  // before it relies on the port being taken.
  explicit HeldUdpPort(int port) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(uint16_t(port));
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd_);
      // Marks the closed descriptor so that the destructor does not close it a second time.
      fd_ = -1;
    }
  }
  ~HeldUdpPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice, so copying is ruled out.
  HeldUdpPort(const HeldUdpPort&) = delete;
  HeldUdpPort& operator=(const HeldUdpPort&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Two free ports in a row from `from`, or -1.
int free_pair(int from) {
  // Tries 400 first ports: from 41200 these are 41200 to 41599. The ports are probed but not
  // reserved, so another program may still take one before the test uses it.
  for (int p = from; p < from + 400; ++p)
    if (net_udp_port_free(p) && net_udp_port_free(p + 1)) return p;
  return -1;
}

// gtest names a suite after its fixture class, so these empty classes give each group its own name
// over the same setup.
class LauncherHostFailures : public OnlinePathsFixture {};
class LauncherJoinFailures : public OnlinePathsFixture {};
class LauncherEmptyTable : public OnlinePathsFixture {};
class LauncherSignIn : public OnlinePathsFixture {};
class LauncherPlayersOnline : public OnlinePathsFixture {};
class LauncherUiTimers : public OnlinePathsFixture {};

TEST_F(LauncherHostFailures, OnlineLobbyOnATakenPortMovesToTheNextFreeOne) {
  // A pair is needed because the first port gets blocked and the lobby has to find the second one
  // free. With 41200 held, the expected address ends in 41201.
  const int port = free_pair(41200);
  ASSERT_GT(port, 0);
  HeldUdpPort taken(port);
  ASSERT_TRUE(taken.held());
  model->netplay_mode = kNetplayModeOnline;
  netplay_open_host_lobby(model.get());
  ASSERT_TRUE(model->host_dialog_open);
  EXPECT_FALSE(model->host_lan_only);
  // The dialog's port field is overwritten with the held port, as if the player had typed it.
  std::snprintf(model->host_port, sizeof model->host_port, "%d", port);
  ASSERT_TRUE(netplay_create_lobby(model.get())) << netplay_host_error(model.get());
  const std::string next = std::to_string(port + 1);
  EXPECT_EQ(server.hosted_address, "192.168.1.20:" + next);
  EXPECT_EQ(model->host_port, next) << "the port actually used";
  EXPECT_EQ(std::string(model->direct_address), "192.168.1.20:" + next);
  EXPECT_FALSE(model->host_dialog_open);
}

TEST_F(LauncherHostFailures, LanLobbyOnATakenPortIsRefusedWithoutAskingTheHost) {
  const int port = free_pair(41600);
  ASSERT_GT(port, 0);
  HeldUdpPort taken(port);
  ASSERT_TRUE(taken.held());
  model->netplay_mode = kNetplayModeLan;
  netplay_open_host_lobby(model.get());
  ASSERT_TRUE(model->host_lan_only);
  std::snprintf(model->host_port, sizeof model->host_port, "%d", port);
  EXPECT_FALSE(netplay_create_lobby(model.get()));
  // The launcher's own port probe refuses first, so the host_lobby call is not made. Unlike the
  // online case, a LAN lobby does not move to another port.
  EXPECT_EQ(server.calls["host_lobby"], 0);
  EXPECT_EQ(std::string(netplay_host_error(model.get())),
            "Port " + std::to_string(port) +
                " is already in use. Choose a different port for this LAN lobby.");
  EXPECT_TRUE(model->host_dialog_open) << "the dialog stays open";
  frames(2);
  EXPECT_TRUE(shown("Host Lobby"));
  // Cancel clears the error line.
  ASSERT_TRUE(click("Host Lobby", "Cancel"));
  // The error is empty again and the dialog flag is down, so a later opening starts without the
  // old message.
  EXPECT_STREQ(netplay_host_error(model.get()), "");
  EXPECT_FALSE(model->host_dialog_open);
}

TEST_F(LauncherHostFailures, HostCodesBecomeTheDialogErrorLine) {
  // The port is really free here, so the launcher's own check passes and the failure comes from
  // the code the fake server returns.
  const int port = free_pair(42000);
  ASSERT_GT(port, 0);
  const std::string p = std::to_string(port);
  const struct {
    NetplayMode mode;
    int code;
    std::string error;
  } rows[] = {
      {kNetplayModeLan, -4, "Port " + p + " is already in use. Choose a different port for this LAN lobby."},
      {kNetplayModeOnline, -4, "No free UDP port near " + p + ". Try again."},
      {kNetplayModeLan, -1, "Could not create lobby."},
      {kNetplayModeOnline, 7, "Could not create lobby."},
  };
  // Code -4 names the port and its text depends on the mode; the other codes, including the
  // positive 7, share one general text.
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.mode) + " " + std::to_string(row.code));
    model->netplay_mode = row.mode;
    netplay_open_host_lobby(model.get());
    std::snprintf(model->host_port, sizeof model->host_port, "%s", p.c_str());
    server.host_result = row.code;
    // The server's counter runs on over the rows, so each row checks for an increase of one.
    const int before = server.calls["host_lobby"];
    EXPECT_FALSE(netplay_create_lobby(model.get()));
    EXPECT_EQ(server.calls["host_lobby"], before + 1);
    EXPECT_EQ(netplay_host_error(model.get()), row.error);
    EXPECT_TRUE(model->host_dialog_open);
    EXPECT_EQ(model->host_port, p) << "the typed port stays";
    // Removes this row's error so that it cannot satisfy the check of the next row.
    netplay_clear_host_error(model.get());
  }
}

TEST_F(LauncherJoinFailures, RefusalCodesOfBothJoins) {
  // One free port of the first two is enough for a join, so the test is skipped only when both are
  // taken.
  if (!net_udp_port_free(kJoinPortFirst) && !net_udp_port_free(kJoinPortFirst + 1))
    GTEST_SKIP() << "join ports in use";
  server.add_lobby("x1", "Locked", 1, 2, 1);
  const struct {
    int code;
    const char* direct;
    const char* listed;
  } rows[] = {
      {-2, "Incorrect password.", "Incorrect password."},
      {-3,
       "No response from that IP:port. Check the host is in the LAN waiting room, UDP is "
       "forwarded, and the firewall allows the game port.",
       "No LAN/Direct IP lobby at that address."},
      {-1, "Could not join (lobby full, already started, or game/version mismatch).",
       "Could not join lobby."},
      {5, "Could not join (lobby full, already started, or game/version mismatch).",
       "Could not join lobby."},
  };
  // Each code goes through both ways of joining, since -3 and the general failures have different
  // texts for a typed address and for a listed lobby.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    server.join_result = row.code;
    std::snprintf(model->direct_host, sizeof model->direct_host, "10.0.0.7");
    std::snprintf(model->direct_port, sizeof model->direct_port, "7800");
    // No page is drawn in this test, so the dialog flag is raised by hand to see whether the
    // failed join leaves it up.
    model->join_direct_open = 1;
    EXPECT_FALSE(netplay_join_direct(model.get()));
    EXPECT_STREQ(model->netplay_status, row.direct);
    EXPECT_TRUE(model->join_direct_open) << "the dialog stays on failure";
    model->join_direct_open = 0;

    // Index 0 is the lobby added above, the sole entry of the list.
    model->lobby_index = 0;
    model->join_lobby_open = 1;
    EXPECT_FALSE(netplay_join_with_password(model.get()));
    EXPECT_STREQ(model->netplay_status, row.listed);
    EXPECT_TRUE(model->join_lobby_open);
    model->join_lobby_open = 0;
    EXPECT_FALSE(server.in_lobby);
  }
}

TEST_F(LauncherJoinFailures, SeveralAutomatchQueuesOpenTheDialog) {
  server.automatch_available = true;
  for (const char* id : {"ranked", "casual"}) {
    AutomatchQueue q{};
    std::snprintf(q.id, sizeof q.id, "%s", id);
    std::snprintf(q.label, sizeof q.label, "%s queue", id);
    server.queues.push_back(q);
  }
  // The false says that the player is not queued yet. With two queues to pick from, the call opens
  // the dialog instead of joining one.
  netplay_toggle_automatch(&ops, false, model.get());
  EXPECT_EQ(server.calls["join_automatch"], 0) << "the player chooses";
  EXPECT_TRUE(model->automatch_open);
  model->netplay_mode = kNetplayModeOnline;
  model_set_view(model.get(), kViewLobbyBrowser);
  frames(2);
  ASSERT_TRUE(shown("Automatch"));
  // A refused queue closes the dialog and leaves the server's reason in the status line.
  server.automatch_join_result = -1;
  server.last_error = "Queue closed for maintenance.";
  // The button's id is built as ImGui does it for a row number pushed before a label: the window's
  // id, then row 1, then the text. Queue "casual" was added second, hence row 1.
  const auto casual = locate_id_in([&] { draw(); }, "Automatch", [](ImGuiID window) {
    const int row = 1;
    return ImHashStr("casual queue", 0, ImHashData(&row, sizeof row, window));
  });
  ASSERT_TRUE(casual.has_value());
  click_at(*casual);
  // The server receives the queue's id "casual", not the label "casual queue" shown on the button.
  EXPECT_EQ(server.automatch_joined, std::vector<std::string>{"casual"});
  EXPECT_FALSE(model->automatch_open);
  EXPECT_STREQ(model->netplay_status, "Queue closed for maintenance.");
  // Without a reason the launcher's own text; a success clears the status.
  server.last_error.clear();
  // Called directly, because the dialog has closed; this covers the fallback text for an empty
  // server error.
  netplay_join_automatch_queue(model.get(), "ranked");
  EXPECT_STREQ(model->netplay_status, "Could not join the automatch queue.");
  server.automatch_join_result = 0;
  netplay_join_automatch_queue(model.get(), "ranked");
  EXPECT_STREQ(model->netplay_status, "");
  EXPECT_EQ(server.automatch_state, 1);
  // Queued: the entry leaves the queue.
  netplay_toggle_automatch(&ops, true, model.get());
  // The true passed above says that the player is queued, so the same entry now leaves the queue
  // and the state drops from 1 to 0.
  EXPECT_EQ(server.automatch_state, 0);
}

TEST_F(LauncherJoinFailures, RefusedModsStopTheMatchLaunch) {
  FakeMods mods;
  mods.refuse_match = true;
  model->mod_ops = &mods.ops;
  server.match_launching = true;
  server.launch.active = 1;
  netplay_take_launch(model.get());
  EXPECT_STREQ(model->netplay_status, "Cannot start: Free Camera needs a newer runtime.");
  EXPECT_NE(model->exit_request, kExitPlay);
  // A refused launch stays with the server, which is why the second netplay_take_launch below can
  // pick up the same match once the mods are accepted.
  EXPECT_EQ(server.calls["launch_taken"], 0) << "the launch is not taken";
  mods.refuse_match = false;
  netplay_take_launch(model.get());
  EXPECT_EQ(model->exit_request, kExitPlay);
  EXPECT_EQ(server.calls["launch_taken"], 1);
}

// Every online page and dialog drawn, and every entry pressed, over a table that has no slot
// at all: nothing is called through a null slot and each entry refuses quietly.
TEST_F(LauncherEmptyTable, EveryPageAndDialogDrawsOverNullSlots) {
  // Static, because the fixture's model keeps using the table and is destroyed after the test body
  // has ended.
  static NetplayOps empty{};
  empty.user_data = &server;
  descriptor.netplay_ops = &empty;
  // The model from SetUp was built over the full table, so a new one is made from the changed
  // descriptor, and it needs the test clock again.
  model = make_model();
  model->pages.ui_clock = test_clock;
  ASSERT_TRUE(model->offer.netplay_option);
  // These fields are filled so that an empty address or message id is not what makes an entry
  // refuse.
  std::snprintf(model->advertised_ip, sizeof model->advertised_ip, "10.0.0.2");
  std::snprintf(model->direct_host, sizeof model->direct_host, "10.0.0.7");
  std::snprintf(model->report_message_id, sizeof model->report_message_id, "m1");
  // Two modes, four views and nine dialogs give 72 dialog openings, each tried with presses all
  // over it.
  for (NetplayMode mode : {kNetplayModeLan, kNetplayModeOnline}) {
    SCOPED_TRACE(mode);
    model->netplay_mode = mode;
    for (int32_t view : {kViewOnlineMode, kViewSignInWait, kViewLobbyBrowser, kViewLobbyRoom}) {
      SCOPED_TRACE(view);
      model_set_view(model.get(), view);
      // One dialog at a time, as the pages open them: every point of it is pressed until it
      // closes (each has a way out that needs no slot).
      for (uint8_t* flag :
           {&model->host_dialog_open, &model->join_lobby_open, &model->join_direct_open,
            &model->automatch_open, &model->name_dialog_open, &model->network_settings_open,
            &model->moderation_open, &model->report_open, &model->lobby_settings_open}) {
        *flag = 1;
        // A flag is only a request; the frames let the page turn it into an open popup before the
        // stack is read.
        frames(3);
        // A press may open another popup on top of the dialog, so up to four rounds work on
        // whichever popup is on top at that moment.
        for (int popups = 0; popups < 4 && top_popup(); ++popups) press_all_over(top_popup());
        EXPECT_EQ(top_popup(), nullptr)
            << "a dialog that cannot be closed: " << (top_popup() ? top_popup()->Name : "");
        *flag = 0;
        frames(2);
      }
      // The page itself is pressed on a wider grid after its dialogs. Such a press may change the
      // view, which the loop sets anew for its next turn.
      if (ImGuiWindow* body = find_window("body")) press_all_over(body, 60.0f, 12.0f);
    }
    // The entries are also called directly, once per mode, because a press on a page may be
    // stopped before it reaches them.
    netplay_open_host_lobby(model.get());
    EXPECT_FALSE(netplay_create_lobby(model.get()));
    EXPECT_FALSE(netplay_join_direct(model.get()));
    EXPECT_FALSE(netplay_join_with_password(model.get()));
    netplay_join_selected(model.get());
    netplay_toggle_automatch(&empty, false, model.get());
    netplay_toggle_automatch(&empty, true, model.get());
    netplay_take_launch(model.get());
    netplay_push_block_list(model.get());
    EXPECT_FALSE(netplay_send_report(model.get()));
    netplay_network_settings_save(model.get());
    std::snprintf(model->player_name_copy, sizeof model->player_name_copy, "Nova");
    EXPECT_TRUE(netplay_save_player_name(model.get())) << "the name is the launcher's own";
  }
  EXPECT_NE(model->exit_request, kExitPlay);
}

TEST_F(LauncherSignIn, WaitPageOffersRetryAfterTenSeconds) {
  server.sign_in_available = true;
  // The tests use state 1 for a sign-in under way, 2 for signed in, 3 for failed and 0 for none.
  server.sign_in_state = 1;
  model_set_view(model.get(), kViewSignInWait);
  // These frames start the wait at t = 100, so the button is still hidden at 109.9 and shows once
  // ten seconds are reached.
  frames(2);
  EXPECT_FALSE(locate("body", "Retry Discord Sign In").has_value());
  g_now += 9.9;
  EXPECT_FALSE(locate("body", "Retry Discord Sign In").has_value());
  g_now += 0.1;
  ASSERT_TRUE(click("body", "Retry Discord Sign In"));
  EXPECT_EQ(server.calls["begin_sign_in"], 1);
  EXPECT_FALSE(locate("body", "Retry Discord Sign In").has_value()) << "the wait starts again";
  // The retry restarted the wait at about t = 110, so another full ten seconds are needed.
  g_now += 10.0;
  EXPECT_TRUE(locate("body", "Retry Discord Sign In").has_value());

  // A failed sign-in offers the first button again; Back returns to the chooser.
  server.sign_in_state = 3;
  server.sign_in_error = "Denied.";
  ASSERT_TRUE(click("body", "Sign in with Discord"));
  EXPECT_EQ(server.calls["begin_sign_in"], 2);
  EXPECT_EQ(server.sign_in_state, 1);
  server.sign_in_state = 0;
  ASSERT_TRUE(click("body", "Back"));
  EXPECT_EQ(model->view, kViewOnlineMode);
  // Signed in: the page moves on by itself to the online lobby list.
  model_set_view(model.get(), kViewSignInWait);
  server.sign_in_state = 2;
  frames(2);
  EXPECT_EQ(model->view, kViewLobbyBrowser);
  EXPECT_EQ(model->netplay_mode, kNetplayModeOnline);
}

TEST_F(LauncherUiTimers, SavedSignInCheckEndsAtExactlyFiveSeconds) {
  server.sign_in_available = true;
  server.sign_in_state = 1;
  model_set_view(model.get(), kViewOnlineMode);
  frames(2);
  ImGuiWindow* body = find_window("body");
  ASSERT_NE(body, nullptr);
  const ImGuiID online = chooser_card_id(body, "online");
  // Found while the clock stands at 100, so the frames drawn for the search do not use up any of
  // the five seconds.
  const auto online_at = online_card_point(body);
  ASSERT_TRUE(online_at.has_value());
  const ImVec2 card_at = *online_at;
  const struct {
    double at;  // seconds after the check was first seen
    bool enabled;
  } rows[] = {{0.0, false}, {4.99, false}, {5.0, true}, {60.0, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.at);
    g_now = 100.0 + row.at;
    // Drawn twice so that the hover state read below belongs to a frame in which the mouse was
    // already resting on the card.
    frame(card_at);
    frame(card_at);
    // The card counts as enabled when it is the hovered item and ImGui has not marked that hover
    // as disabled.
    EXPECT_EQ(GImGui->HoveredId == online && !GImGui->HoveredIdDisabled, row.enabled);
  }
  // A finished check and a new one: the timer starts again from the new sighting.
  server.sign_in_state = 0;
  // The page must draw once with the check over, or it would not notice that the next check is a
  // new one.
  frames(1);
  server.sign_in_state = 1;
  g_now = 500.0;
  frame(card_at);
  // Four seconds into the second check the card is still disabled. A timer still counting from t =
  // 100 would stand at 404 seconds and have enabled it.
  g_now = 504.0;
  frame(card_at);
  EXPECT_TRUE(GImGui->HoveredIdDisabled);
}

TEST_F(LauncherUiTimers, KeepMySeatDeclinesForThirtySeconds) {
  // The swap request comes from another seat, so the room needs its guest first.
  host_room_with_guest();
  model_set_view(model.get(), kViewLobbyRoom);
  server.swap_pending = true;
  server.swap_asker = "Guest";
  server.swap_slot = 1;
  frames(2);
  ASSERT_TRUE(shown("Swap seats?"));
  ASSERT_TRUE(click("Swap seats?", "Keep my seat"));  // at t = 100
  // An answer of 0 keeps the seat and 1 agrees to the swap.
  ASSERT_EQ(server.swap_answers, std::vector<int>{0});
  const struct {
    double at;
    bool asks;
  } rows[] = {{29.9, false}, {30.1, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.at);
    g_now = 100.0 + row.at;
    // Raises a fresh request for each row. At 29.9 s it is declined without a dialog, which adds
    // one answer; at 30.1 s the dialog shows and no answer is added yet.
    server.swap_pending = true;
    const size_t answers = server.swap_answers.size();
    frames(2);
    EXPECT_EQ(shown("Swap seats?"), row.asks);
    EXPECT_EQ(server.swap_answers.size(), answers + (row.asks ? 0u : 1u));
  }
  // The dialog opened by the last row is still up and takes this click.
  ASSERT_TRUE(click("Swap seats?", "Swap"));
  EXPECT_EQ(server.swap_answers.back(), 1);
}

// The players-online panel's table height last frame (0 when it has no table).
float online_table_height() {
  // ImGui keeps the state of tables that are no longer drawn, so the search also asks for the
  // current frame. Two columns and the outer window's name single out the panel's table.
  for (int i = 0; i < GImGui->Tables.GetMapSize(); ++i) {
    ImGuiTable* table = GImGui->Tables.TryGetMapData(i);
    if (table && table->ColumnsCount == 2 && table->OuterWindow &&
        std::strstr(table->OuterWindow->Name, "netplay_online") &&
        table->LastFrameActive == ImGui::GetFrameCount())
      return table->LastOuterHeight;
  }
  return 0.0f;
}

// Builds one entry of the server's online list; the account id is what the block and ignore lists
// are matched by, not the name.
OnlinePlayer online_player(const char* name, const char* id, bool you = false) {
  OnlinePlayer p{};
  std::snprintf(p.name, sizeof p.name, "%s", name);
  std::snprintf(p.account_id, sizeof p.account_id, "%s", id);
  std::snprintf(p.country, sizeof p.country, "fi");
  p.is_you = you;
  return p;
}

TEST_F(LauncherPlayersOnline, PanelListsPlayersAndHidesBlockedOnes) {
  model->netplay_mode = kNetplayModeOnline;
  model_set_view(model.get(), kViewLobbyBrowser);
  frames(4);
  ASSERT_TRUE(server.connected);
  EXPECT_TRUE(find_window("netplay_online")) << "the panel shows at 1100 wide";
  EXPECT_EQ(online_table_height(), 0.0f) << "nobody online: the note, no table";
  server.online.push_back(online_player("Me", "acct-me", true));
  server.online.push_back(online_player("Ann", "acct-ann"));
  server.online.push_back(online_player("Bob", "acct-bob"));
  frames(2);
  const float three = online_table_height();
  ASSERT_GT(three, 0.0f);
  moderation_set(&model->moderation, "acct-bob", "Bob", kModerationBlocked);
  frames(2);
  // One row is 26 high, so the difference from the three-row table counts the hidden rows.
  EXPECT_FLOAT_EQ(three - online_table_height(), 26.0f) << "a blocked player is not listed";
  moderation_set(&model->moderation, "acct-ann", "Ann", kModerationIgnored);
  frames(2);
  EXPECT_FLOAT_EQ(three - online_table_height(), 26.0f) << "an ignored one still is";
  moderation_set(&model->moderation, "acct-me", "Me", kModerationBlocked);
  frames(2);
  // A hidden own row would have made the difference 52.
  EXPECT_FLOAT_EQ(three - online_table_height(), 26.0f) << "the player's own row always shows";
}

// The player menu behind a name, opened with the right mouse button.
class LauncherPlayerMenu : public OnlinePathsFixture {
 public:
  std::string account = "acct-cy";
  void draw_name() {
    // The menu call comes straight after the button, so the button is the item the menu belongs
    // to.
    HeadlessImGui::in_window([&] {
      ImGui::Button("Cy##name", ImVec2(120, 30));
      netplay_player_menu(model.get(), &ui.theme, account.c_str(), "Cy", "m9");
    });
  }
  void right_click_name() {
    ImGuiIO& io = ImGui::GetIO();
    // Up, down, up over the button: the first frame brings the mouse there, and the change between
    // the next two makes a complete right click.
    for (bool down : {false, true, false}) {
      io.MouseDown[1] = down;
      ui.frame([&] { draw_name(); }, ImVec2(20, 10));
    }
    io.MouseDown[1] = false;
    ui.frame([&] { draw_name(); });
  }
  bool pick(const char* label) {
    ImGuiWindow* popup = top_popup();
    if (!popup) return false;
    // The name is copied because the search below draws more frames, and the item is looked up by
    // window name.
    const std::string name = popup->Name;
    const auto at = locate_item(ui, [&] { draw_name(); }, name.c_str(), label);
    if (at) ui.click([&] { draw_name(); }, *at);
    // False means that no such entry was found, which the signed-out case relies on.
    return at.has_value();
  }
};

TEST_F(LauncherPlayerMenu, IgnoreBlockReportAndList) {
  model->netplay_mode = kNetplayModeLan;
  // A pick closes the menu, so each step opens it again with a new right click.
  right_click_name();
  EXPECT_EQ(top_popup(), nullptr) << "no menu on LAN / Direct IP";
  model->netplay_mode = kNetplayModeOnline;
  right_click_name();
  ASSERT_NE(top_popup(), nullptr);
  ASSERT_TRUE(pick("Ignore Player"));
  EXPECT_EQ(moderation_state(&model->moderation, "acct-cy"), kModerationIgnored);
  right_click_name();
  ASSERT_TRUE(pick("Ignore Player"));
  EXPECT_EQ(moderation_state(&model->moderation, "acct-cy"), 0) << "a second press stops ignoring";
  right_click_name();
  ASSERT_TRUE(pick("Block Player"));
  EXPECT_EQ(moderation_state(&model->moderation, "acct-cy"), kModerationBlocked);
  right_click_name();
  ASSERT_TRUE(pick("Block Player"));
  EXPECT_EQ(moderation_state(&model->moderation, "acct-cy"), 0);
  right_click_name();
  ASSERT_TRUE(pick("Report Message..."));
  EXPECT_TRUE(model->report_open);
  // The id "m9" and the name "Cy" are the ones draw_name hands to the menu, so the report is about
  // the message clicked.
  EXPECT_STREQ(model->report_message_id, "m9");
  EXPECT_STREQ(model->report_player, "Cy");
  right_click_name();
  ASSERT_TRUE(pick("Moderation list..."));
  EXPECT_TRUE(model->moderation_open);
  // A signed-out player has no account: the menu explains and offers nothing.
  account.clear();
  right_click_name();
  ASSERT_NE(top_popup(), nullptr);
  EXPECT_FALSE(pick("Ignore Player"));
  // Ignore and block were each switched on and off again, and the signed-out menu added nothing,
  // so the list is empty.
  EXPECT_EQ(moderation_count(&model->moderation), 0);
}

}  // namespace
}  // namespace launcher_test
