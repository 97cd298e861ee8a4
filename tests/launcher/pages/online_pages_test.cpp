// The online pages and dialogs in headless frames over a fake lobby server: the chat panel,
// the player menu and moderation dialogs, the mode chooser and lobby browser, the lobby
// room and its controls, and the hosting and joining dialogs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "imgui_internal.h"
#include "launcher/online/moderation.h"
#include "launcher/online/net_ports.h"
#include "launcher/online/net_settings.h"
#include "launcher/online/netplay_flow.h"
#include "launcher/online/netplay_rooms.h"
#include "launcher/pages/main_frame.h"
#include "launcher/pages/online_pages.h"
#include "launcher/play_readiness.h"
#include "launcher/window/emoji_text.h"
#include "online_pages_fixture.h"

namespace launcher_test {
namespace {

// The classes are empty because googletest groups tests by class name: each group gets a suite of
// its own while all share one fixture.
class LauncherChat : public OnlinePagesFixture {};
class LauncherPlayerDialogs : public OnlinePagesFixture {};
class LauncherLobbyPages : public OnlinePagesFixture {};
class LauncherRoomPage : public OnlinePagesFixture {};
class LauncherHostJoinDialogs : public OnlinePagesFixture {};

// A chat panel alone in a window, over the room chat of the fake.
void draw_room_chat(LauncherModel* m, const UiTheme* theme) {
  HeadlessImGui::in_window([&] {
    ChatSource source;
    // Fills the source that the panel reads from. A failed ASSERT here returns only from the
    // lambda, which skips the panel for that frame.
    ASSERT_TRUE(netplay_room_chat(m, &source));
    // The panel works directly on the model's text buffer, seen counter and refocus flag. A test
    // can therefore fill the buffer before a click and read the outcome from the model after it.
    netplay_chat_panel(m, theme, &source, "lobby_chat", "CHAT", "Say hello", "Message",
                       "Chat is not available in this room.", m->lobby_chat_edit,
                       int32_t(sizeof m->lobby_chat_edit), &m->lobby_chat_seen,
                       &m->lobby_chat_refocus);
  });
}

TEST_F(LauncherChat, SendTrimsAndFailureKeepsTheText) {
  auto draw_chat = [&] { draw_room_chat(model.get(), &ui.theme); };
  const auto send = locate_id_in(draw_chat, "##test", [](ImGuiID window) {
    // The panel's widgets are hashed under the id "lobby_chat" that it was given, so the button's
    // id takes two steps from the window.
    return ImHashStr("Send", 0, ImHashStr("lobby_chat", 0, window));
  });
  ASSERT_TRUE(send.has_value());
  // Only the outer spaces go; the one between the words stays. After a successful send the field
  // is emptied.
  std::snprintf(model->lobby_chat_edit, sizeof model->lobby_chat_edit, "  hi there  ");
  ui.click(draw_chat, *send);
  ASSERT_EQ(server.sent_room.size(), 1u);
  EXPECT_EQ(server.sent_room[0], "hi there");
  EXPECT_STREQ(model->lobby_chat_edit, "");
  // Only spaces: nothing is sent.
  std::snprintf(model->lobby_chat_edit, sizeof model->lobby_chat_edit, "   ");
  ui.click(draw_chat, *send);
  EXPECT_EQ(server.sent_room.size(), 1u);
  // A refused send keeps the text and says so.
  server.chat_send_result = 1;
  // Any text will do here. What counts is that it is still in the field after the refusal, so the
  // user can send it again. The status is the sentence that draw_room_chat passed to the panel.
  std::snprintf(model->lobby_chat_edit, sizeof model->lobby_chat_edit, "again");
  ui.click(draw_chat, *send);
  EXPECT_STREQ(model->lobby_chat_edit, "again");
  EXPECT_STREQ(model->netplay_status, "Chat is not available in this room.");
}

TEST_F(LauncherChat, IgnoredLinesHideAndNewLinesScroll) {
  server.room_chat.push_back(FakeLobbyServer::line("Ann", "acct-ann", "first", 1));
  server.room_chat.push_back(FakeLobbyServer::line("Bob", "acct-bob", "from bob", 2));
  // A line with neither sender nor account id, so blocking somebody cannot match it.
  server.room_chat.push_back(FakeLobbyServer::line("", "", "Bob joined", 3, false, true));
  auto draw_chat = [&] { draw_room_chat(model.get(), &ui.theme); };
  ui.frame(draw_chat);
  EXPECT_EQ(model->lobby_chat_seen, 3u);
  // The number of vertices stands in for the amount of text drawn: a hidden line lowers it, and
  // the same picture gives the same number again.
  const int before = ImGui::GetDrawData()->TotalVtxCount;
  moderation_set(&model->moderation, "acct-bob", "Bob", kModerationBlocked);
  ui.frame(draw_chat);
  EXPECT_LT(ImGui::GetDrawData()->TotalVtxCount, before) << "the blocked sender's line is gone";
  // Flags of 0 lift the block, and the line comes back because it was only hidden and not deleted.
  moderation_set(&model->moderation, "acct-bob", "Bob", 0);
  ui.frame(draw_chat);
  EXPECT_EQ(ImGui::GetDrawData()->TotalVtxCount, before) << "and back once unblocked";
}

TEST_F(LauncherPlayerDialogs, NameSaveRenamesTheDefaultLobbyOnly) {
  EXPECT_STREQ(model->lobby_name, "Tester's Lobby");
  std::snprintf(model->player_name_copy, sizeof model->player_name_copy, "Nova");
  ASSERT_TRUE(netplay_save_player_name(model.get()));
  EXPECT_STREQ(model->settings.player_name, "Nova");
  EXPECT_STREQ(model->lobby_name, "Nova's Lobby");
  EXPECT_EQ(server.player_name, "Nova");
  // The lobby follows the player's name only while it still has the name built from the old one.
  // "Tester's Lobby" became "Nova's Lobby", but a name the user chose survives the change to Vega.
  std::snprintf(model->lobby_name, sizeof model->lobby_name, "Friday Night");
  std::snprintf(model->player_name_copy, sizeof model->player_name_copy, "Vega");
  ASSERT_TRUE(netplay_save_player_name(model.get()));
  EXPECT_STREQ(model->lobby_name, "Friday Night");

  // The dialog: Cancel with no name at all returns to the dashboard and allows a new prompt.
  model->settings.player_name[0] = '\0';
  model->view = kViewLobbyBrowser;
  netplay_prompt_player_name(model.get());
  // Stands for a prompt that was already shown. Cancel has to clear this, or the user would not be
  // asked again.
  model->name_prompted = 1;
  ASSERT_TRUE(click("Player Name", "Cancel"));
  EXPECT_FALSE(model->name_dialog_open);
  EXPECT_FALSE(model->name_prompted);
  EXPECT_EQ(model->view, kViewDashboard);
}

TEST_F(LauncherPlayerDialogs, ModerationListAndReport) {
  model->moderation_open = 1;
  // Dialogs are opened from model flags while a frame is drawn, so frames must pass before one can
  // be looked for.
  frames(2);
  EXPECT_TRUE(shown("Ignored & Blocked"));
  moderation_set(&model->moderation, "acct-a", "Ann", kModerationIgnored);
  const auto remove =
      locate_id_in([&] { draw(); }, "Ignored & Blocked",
                   [](ImGuiID window) {
                     // PushID with an integer hashes the bytes of an int, not its digits. The row
                     // therefore goes through ImHashData as an int, between the table's id and the
                     // button's.
                     const int row = 0;
                     const ImGuiID table = ImHashStr("##mod_list", 0, window);
                     return ImHashStr("Remove", 0, ImHashData(&row, sizeof row, table));
                   });
  ASSERT_TRUE(remove.has_value());
  click_at(*remove);
  EXPECT_EQ(moderation_count(&model->moderation), 0);
  ASSERT_TRUE(click("Ignored & Blocked", "Close"));
  EXPECT_FALSE(model->moderation_open);

  model->netplay_mode = kNetplayModeOnline;
  std::snprintf(model->report_message_id, sizeof model->report_message_id, "m7");
  std::snprintf(model->report_player, sizeof model->report_player, "Bob");
  // Set to a number far beyond the list, to show that it cannot select a reason that does not
  // exist.
  model->report_reason = 42;  // out of range: the first reason
  model->report_open = 1;
  ASSERT_TRUE(click("Report Message", "Send Report"));
  // One report goes out, and the dialog closes only after the server took it.
  EXPECT_EQ(server.calls["report_messages"], 1);
  EXPECT_FALSE(model->report_open);
  EXPECT_STREQ(model->netplay_status, "Report sent to the moderation queue.");
  EXPECT_STREQ(netplay_report_reason_code(model->report_reason), "harassment");
}

TEST_F(LauncherPlayerDialogs, BlockListPushedOncePerConnection) {
  moderation_set(&model->moderation, "x", "X", kModerationBlocked);
  // Without a connection nothing may be sent, and the list must not be taken for sent either, or
  // the next call would skip it.
  server.connected = false;
  netplay_push_block_list(model.get());
  EXPECT_EQ(server.blocked_ids, "");
  server.connected = true;
  netplay_push_block_list(model.get());
  EXPECT_EQ(server.blocked_ids, "x");
  // Overwrites what the fake received. A second push would replace this word, even if it carried
  // the same list.
  server.blocked_ids = "sentinel";
  netplay_push_block_list(model.get());
  EXPECT_EQ(server.blocked_ids, "sentinel") << "unchanged: not pushed again";
  // A change to the list causes a new push of the whole list, with the ids joined by semicolons.
  moderation_set(&model->moderation, "y", "Y", kModerationBlocked);
  netplay_push_block_list(model.get());
  EXPECT_EQ(server.blocked_ids, "x;y");
  server.connected = false;
  // This call with the connection down is what lets the code notice the break. A new connection
  // knows nothing of the old list, so it must be sent again although it has not changed.
  netplay_push_block_list(model.get());
  server.connected = true;
  server.blocked_ids.clear();
  netplay_push_block_list(model.get());
  EXPECT_EQ(server.blocked_ids, "x;y") << "again after a new connection";
}

TEST_F(LauncherLobbyPages, ChooserToBrowserAndStatus) {
  model_set_view(model.get(), kViewOnlineMode);
  frames(2);
  ImGuiWindow* body = find_window("body");
  ASSERT_NE(body, nullptr);
  // The card is found by its id and clicked where it is hovered, so the test does not depend on
  // the chooser's layout.
  const auto at = locate_id("body", chooser_card_id(body, "lan"));
  ASSERT_TRUE(at.has_value());
  click_at(*at);
  EXPECT_EQ(model->netplay_mode, kNetplayModeLan);
  EXPECT_EQ(model->view, kViewLobbyBrowser);

  server.add_lobby("lan:10.0.0.5:7800", "Home", 1, 2, 0, 0, "se", 12);
  // An empty name, an odd code and -1 at the end give the browser a row with little to show, next
  // to an ordinary one.
  server.add_lobby("x1", "", 1, 2, 1, 1, "zz9", -1);
  // Keeps the fake from connecting by itself, so the status stays at "Connecting" until the test
  // ends the attempt.
  server.pumps_to_connect = -1;
  frames(3);
  // Three frames were drawn but only one connection was asked for: the page must not start another
  // while one is under way.
  EXPECT_EQ(server.calls["connect"], 1);
  EXPECT_EQ(server.play_mode, 1);
  // The escapes are the UTF-8 bytes of the ellipsis character.
  EXPECT_STREQ(model->netplay_status, "Connecting to lobby server\xE2\x80\xA6");
  server.connecting = false;  // the back-end gives up
  frames(1);
  EXPECT_STREQ(model->netplay_status, "Could not reach lobby server.");
  // The footer's Host Lobby opens the dialog with the local address.
  ImGuiWindow* launcher = find_window("##launcher");
  ASSERT_NE(launcher, nullptr);
  ASSERT_TRUE(click("##launcher", "##np_host"));
  EXPECT_TRUE(model->host_dialog_open);
  EXPECT_STREQ(model->advertised_ip, "192.168.1.20");
  frames(2);
  EXPECT_TRUE(shown("Host Lobby"));
}

// The lobby table's outer height last frame, found by its five columns in the lobby list.
float lobby_table_height() {
  // Goes through all tables that ImGui remembers, skipping slots without one. A result of -1 means
  // no match, which the caller's check for a height above zero turns into a failure.
  for (int i = 0; i < GImGui->Tables.GetMapSize(); ++i) {
    ImGuiTable* table = GImGui->Tables.TryGetMapData(i);
    // ImGui builds a child window's name from its parent's name and its own, so the list's name is
    // only a part of the string.
    if (table && table->ColumnsCount == 5 && table->OuterWindow &&
        std::strstr(table->OuterWindow->Name, "netplay_lobbies"))
      return table->LastOuterHeight;
  }
  return -1.0f;
}

// Each lobby row is 32 pixels, flag and Join button included, whatever the list holds.
TEST_F(LauncherLobbyPages, LobbyRowsAre32High) {
  model->netplay_mode = kNetplayModeLan;
  model_set_view(model.get(), kViewLobbyBrowser);
  server.add_lobby("lan:10.0.0.5:7800", "Home", 1, 2, 0, 0, "se", 12);
  frames(3);
  const float one = lobby_table_height();
  ASSERT_GT(one, 0.0f);
  server.add_lobby("x1", "", 1, 2, 1, 1, "zz9", -1);
  server.add_lobby("x2", "Third", 2, 4, 0, 0, "fi", 80);
  frames(3);
  // Taking off the height with one lobby cancels the header and borders. What is left belongs to
  // the two added rows, and half of it is one row.
  EXPECT_FLOAT_EQ((lobby_table_height() - one) / 2.0f, 32.0f);
  server.lobbies.clear();
  frames(3);
  EXPECT_FLOAT_EQ(one - lobby_table_height(), 0.0f) << "the empty list's one row is 32 too";
}

TEST_F(LauncherLobbyPages, SavedSignInCheckHoldsTheOnlineCardFiveSeconds) {
  server.sign_in_available = true;
  // The fake stays in this state, so the check of the saved sign-in does not finish by itself.
  server.sign_in_state = 1;
  model_set_view(model.get(), kViewOnlineMode);
  frames(2);
  ImGuiWindow* body = find_window("body");
  ASSERT_NE(body, nullptr);
  const ImGuiID online = chooser_card_id(body, "online");
  const auto online_at = online_card_point(body);
  ASSERT_TRUE(online_at.has_value());
  const ImVec2 card_at = *online_at;
  // A frame with the mouse on the card is needed first, because ImGui sets the cursor's shape from
  // what is hovered in that frame.
  frame(card_at);
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_NotAllowed) << "the waiting card's look";
  click_at(card_at);
  EXPECT_EQ(model->view, kViewOnlineMode) << "still checking the saved sign-in";
  // Five seconds at 60 frames a second. The fake's answer does not change meanwhile, so only the
  // time passed can free the card.
  for (int i = 0; i < 5 * 60; ++i) frame();
  frame(card_at);
  EXPECT_EQ(GImGui->HoveredId, online);
  EXPECT_NE(ImGui::GetMouseCursor(), ImGuiMouseCursor_NotAllowed);
  click_at(card_at);
  EXPECT_EQ(model->view, kViewSignInWait) << "not signed in: the sign-in page";
  // Once the sign-in succeeds, the page moves on to the browser without another click.
  server.sign_in_state = 2;
  frames(2);
  EXPECT_EQ(model->view, kViewLobbyBrowser);
  EXPECT_EQ(model->netplay_mode, kNetplayModeOnline);
}

TEST_F(LauncherRoomPage, HostSeesSeatsAndStartsTheMatch) {
  host_room_with_guest();
  // Member 1 is the guest. One member who is not ready is enough to hold back the start.
  server.members[1].ready = 0;
  model_set_view(model.get(), kViewLobbyBrowser);
  frames(2);
  EXPECT_EQ(model->view, kViewLobbyRoom) << "the frame follows in_lobby";
  frames(2);
  EXPECT_TRUE(find_window("lobby_seats"));
  // Not everyone ready: PLAY stays disabled.
  const auto play = locate("##launcher", "##lobby_play");
  ASSERT_TRUE(play.has_value());
  click_at(*play);
  EXPECT_EQ(server.calls["start_match"], 0) << "PLAY waits for everyone";
  server.members[1].ready = 1;
  // The same point is clicked again, so the guest's ready flag is the only difference between the
  // two results.
  click_at(*play);
  EXPECT_EQ(server.calls["start_match"], 1);
  EXPECT_EQ(model->exit_request, kExitPlay);
  // The settings keep the match as raw bytes. Copying them into a real NetplayLaunch avoids
  // reading the array through a pointer of another type.
  NetplayLaunch launch;
  std::memcpy(&launch, model->settings.netplay_match, sizeof launch);
  EXPECT_EQ(launch.active, 1);
}

TEST_F(LauncherRoomPage, KickAndSeatSwapRequests) {
  host_room_with_guest();
  model_set_view(model.get(), kViewLobbyRoom);
  frames(2);
  // The host kicks the guest in P2 (slot 1).
  ImGuiWindow* seats = find_window("lobby_seats");
  ASSERT_NE(seats, nullptr);
  const auto kick =
      locate_id_in([&] { draw(); }, "lobby_seats",
                   [](ImGuiID window) {
                     // The seat's row is hashed as an int, not as text. In the button's label the
                     // visible sign counts towards the id as well, because only ### would leave it
                     // out.
                     const int slot = 1;
                     const ImGuiID table = ImHashStr("lobby_players", 0, window);
                     return ImHashStr("\xC3\x97##kick", 0, ImHashData(&slot, sizeof slot, table));
                   });
  ASSERT_TRUE(kick.has_value());
  click_at(*kick);
  // The server is given the slot number, not a name or a position in some other list.
  EXPECT_EQ(server.kicks, std::vector<int>{1});

  // A swap request asks; "Keep my seat" declines this one and the next ones for 30 s.
  server.swap_pending = true;
  server.swap_asker = "Guest";
  server.swap_slot = 1;
  frames(2);
  EXPECT_TRUE(shown("Swap seats?"));
  ASSERT_TRUE(click("Swap seats?", "Keep my seat"));
  // An answer of 0 declines.
  EXPECT_EQ(server.swap_answers, std::vector<int>{0});
  frames(2);
  EXPECT_FALSE(shown("Swap seats?"));
  // Only a few frames have passed, so this request falls within the 30 seconds. It is answered
  // with a second 0 and opens no dialog.
  server.swap_pending = true;
  frames(2);
  EXPECT_EQ(server.swap_answers, (std::vector<int>{0, 0})) << "declined without asking";
  EXPECT_FALSE(shown("Swap seats?"));
}

TEST_F(LauncherRoomPage, LeaveAndSettingsPopup) {
  LauncherSettings unused{};
  // Joins directly on the fake, so the model is in the room as a guest without having gone through
  // the join dialog.
  fake_netplay::join_lobby(&server, "x1", "", "0.0.0.0:7778");
  (void)unused;
  model_set_view(model.get(), kViewLobbyRoom);
  frames(2);
  ASSERT_TRUE(click("##launcher", "Room Info"));
  EXPECT_TRUE(model->lobby_settings_open);
  frames(2);
  EXPECT_TRUE(shown("Lobby Settings"));
  EXPECT_EQ(model->input_delay, server.input_delay) << "a guest sees the host's values";
  ASSERT_TRUE(click("Lobby Settings", "Close"));
  EXPECT_FALSE(model->lobby_settings_open);
  ASSERT_TRUE(click("##launcher", "Leave Lobby"));
  EXPECT_EQ(server.calls["leave_lobby"], 1);
  // Leaving tells the server once and returns to the lobby list, not to the dashboard.
  EXPECT_EQ(model->view, kViewLobbyBrowser);
}

TEST_F(LauncherHostJoinDialogs, CreateLobbyAndPasswordsStayInMemory) {
  model->netplay_mode = kNetplayModeLan;
  netplay_open_host_lobby(model.get());
  ASSERT_TRUE(model->host_dialog_open);
  // The dialog takes its LAN setting from the mode it was opened in.
  EXPECT_TRUE(model->host_lan_only);
  EXPECT_STREQ(model->lobby_name, "Tester's Lobby");
  // Port rules of the Create button.
  const struct {
    const char* port;
    bool ok;
  } ports[] = {{"0", false}, {"70000", false}, {"07777", true},
               {"", false},  {"77a", false},   {"7777", true}};
  for (const auto& p : ports) {
    std::snprintf(model->host_port, sizeof model->host_port, "%s", p.port);
    EXPECT_EQ(netplay_can_create_lobby(model.get()), p.ok) << p.port;
  }
  // A game of 2 players offers only 2 seats.
  model->offer.player_count = 2;
  EXPECT_EQ(netplay_host_seat_limit(model.get()), 2);
  std::snprintf(model->host_port, sizeof model->host_port, "%d", 7791);
  std::snprintf(model->host_password, sizeof model->host_password, "s3cret-pass");
  // Creating a lobby needs this UDP port. If another program holds it, a failure would say nothing
  // about the code, so the test is skipped.
  if (!net_udp_port_free(7791)) GTEST_SKIP() << "port 7791 is in use here";
  ASSERT_TRUE(netplay_create_lobby(model.get())) << netplay_host_error(model.get());
  // The server received the password although the field is empty afterwards, so it is wiped only
  // after use.
  EXPECT_EQ(server.hosted_password, "s3cret-pass");
  EXPECT_EQ(server.hosted_address, "192.168.1.20:7791");
  EXPECT_STREQ(model->host_password, "") << "wiped when the dialog closes";
  EXPECT_FALSE(model->host_dialog_open);
  EXPECT_TRUE(model->room_is_lan);
  const std::string saved = read_text((exe / "saves/netplay/network settings").string());
  // The saved port proves that the file was written with this lobby's settings, so the missing
  // password is not just due to an empty file.
  EXPECT_NE(saved.find("preferred_port=7791"), std::string::npos);
  EXPECT_EQ(saved.find("s3cret"), std::string::npos);
}

TEST_F(LauncherHostJoinDialogs, PasswordDialogAndNetworkSettings) {
  server.add_lobby("x1", "Locked", 1, 2, 1);
  model->lobby_index = 0;
  // The lobby is locked, so this opens the password dialog instead of joining at once.
  netplay_join_selected(model.get());
  ASSERT_TRUE(model->join_lobby_open);
  frames(2);
  EXPECT_TRUE(shown("Join Lobby"));
  std::snprintf(model->join_password, sizeof model->join_password, "wrong");
  // The fake's refusal that the page reports as a wrong password.
  server.join_result = -2;
  ASSERT_TRUE(click("Join Lobby", "Join"));
  if (server.calls["join_lobby"] == 0) GTEST_SKIP() << "no free UDP port near 7778 here";
  EXPECT_EQ(server.join_password, "wrong");
  EXPECT_STREQ(model->netplay_status, "Incorrect password.");
  EXPECT_TRUE(model->join_lobby_open) << "the dialog stays on failure";
  ASSERT_TRUE(click("Join Lobby", "Cancel"));
  EXPECT_FALSE(model->join_lobby_open);
  EXPECT_STREQ(model->join_password, "") << "wiped when the dialog closes";

  // Network Settings: Save hands the URL on, writes the file and connects.
  netplay_open_network_settings(model.get());
  EXPECT_STREQ(model->lobby_url_edit, "wss://lobby.test");
  // The dialog edits a copy of the address; the server gets the new one only with Save.
  std::snprintf(model->lobby_url_edit, sizeof model->lobby_url_edit, "wss://other.example");
  ASSERT_TRUE(click("Network Settings", "Save"));
  EXPECT_EQ(server.url, "wss://other.example");
  EXPECT_FALSE(model->network_settings_open);
  EXPECT_EQ(server.calls["connect"], 1);
  EXPECT_NE(read_text((exe / "saves/netplay/network settings").string())
                .find("lobby_url=wss://other.example"),
            std::string::npos);
}

TEST_F(LauncherHostJoinDialogs, JoinDirectAndAutomatch) {
  // Without a host there is nothing to connect to, so joining is not offered.
  model->direct_host[0] = '\0';
  EXPECT_FALSE(netplay_can_join_direct(model.get()));
  std::snprintf(model->direct_host, sizeof model->direct_host, "10.0.0.7");
  std::snprintf(model->direct_port, sizeof model->direct_port, "7800");
  std::snprintf(model->join_password, sizeof model->join_password, "pw");
  model->join_direct_open = 1;
  // One free port of the two is enough for the join, so the test is skipped only when both are
  // taken.
  if (!net_udp_port_free(7778) && !net_udp_port_free(7779)) GTEST_SKIP() << "join ports in use";
  ASSERT_TRUE(netplay_join_direct(model.get())) << model->netplay_status;
  // Host and port are put together as a lobby id with the prefix "lan:". The address kept in the
  // model has no prefix.
  EXPECT_EQ(server.joined_id, "lan:10.0.0.7:7800");
  EXPECT_EQ(server.join_password, "pw");
  EXPECT_STREQ(model->join_password, "");
  EXPECT_STREQ(model->direct_address, "10.0.0.7:7800");
  // The second attempt is refused, and the function returns false and gives the reason in the
  // status.
  server.join_result = -2;
  std::snprintf(model->join_password, sizeof model->join_password, "bad");
  EXPECT_FALSE(netplay_join_direct(model.get()));
  EXPECT_STREQ(model->netplay_status, "Incorrect password.");

  // One queue: join it directly; a match offer opens "Match found".
  server.automatch_available = true;
  // With a single queue there is nothing to choose, so the queue dialog stays closed.
  netplay_toggle_automatch(&ops, false, model.get());
  EXPECT_EQ(server.calls["join_automatch"], 1);
  EXPECT_FALSE(model->automatch_open);
  // The fake reports a match and a waiting offer; the next frames must open the dialog from that
  // alone.
  server.automatch_state = 2;
  server.offer_pending = true;
  std::snprintf(server.offer.name, sizeof server.offer.name, "Rival");
  server.offer.latency_ms = 40;
  server.offer.auto_decline_seconds = 12;
  model_set_view(model.get(), kViewLobbyBrowser);
  frames(2);
  EXPECT_TRUE(shown("Match found"));
  ASSERT_TRUE(click("Match found", "Accept"));
  // Accept is passed to the server as 1.
  EXPECT_EQ(server.answered_offer, 1);
}

// A main bar too narrow for the footer's row puts its actions in the "Actions" popup: the
// same list, Join Direct on LAN, which opens its dialog and closes the popup.
TEST_F(LauncherLobbyPages, ANarrowFooterListsItsActionsInAPopup) {
  model->netplay_mode = kNetplayModeLan;
  model_set_view(model.get(), kViewLobbyBrowser);
  ImGui::GetIO().DisplaySize = ImVec2(700, 880);
  // The narrow width is given to the frame as well as to the display, so both agree on how much
  // room the footer has.
  const auto narrow = [&] { page_main_frame(model.get(), &ui.theme, 700, 880); };
  EXPECT_FALSE(locate_item(ui, narrow, "##launcher", "##np_host").has_value())
      << "no wide row";
  // Only the part before ## is visible; the rest makes the button's id unique.
  const auto actions = locate_item(ui, narrow, "##launcher", "Actions##np_footer");
  ASSERT_TRUE(actions.has_value());
  ui.click(narrow, *actions);
  for (const char* label : {"Host Lobby", "Network Settings", "Refresh"})
    EXPECT_TRUE(locate_item(ui, narrow, "##np_footer_scroll", label).has_value()) << label;
  const auto join = locate_item(ui, narrow, "##np_footer_scroll", "Join Direct");
  ASSERT_TRUE(join.has_value());
  ui.click(narrow, *join);
  EXPECT_EQ(model->join_direct_open, 1);
  // The click only asks for the popup to close, so further frames are drawn before its window is
  // looked for.
  for (int i = 0; i < 2; ++i) ui.frame(narrow);
  EXPECT_EQ(find_window("##np_footer_scroll"), nullptr) << "the popup closed";
}

}  // namespace
}  // namespace launcher_test
