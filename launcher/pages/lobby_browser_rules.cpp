// The lobby browser page's upkeep and layout (see lobby_browser_rules.h).
#include "launcher/pages/lobby_browser_rules.h"

#include "launcher/launcher_model.h"
#include "launcher/online/net_settings.h"
#include "launcher/online/netplay_errors.h"
#include "launcher/online/netplay_flow.h"

namespace {

constexpr float kSideWidth = 300.0f;
constexpr float kSideGap = 20.0f;
constexpr float kSideFromWidth = 880.0f;  // narrower, the lobbies take the whole width
constexpr float kChatHeight = 230.0f;
constexpr float kChatFromHeight = 430.0f;  // lower, the lobbies keep a fixed 200
constexpr float kListHeightWithChat = 200.0f;

// A missing slot, a sign-in state other than 2 and a null or empty account name all count as
// having no name, which lets the name prompt go ahead.
bool signed_in_with_name(const NetplayOps* ops) {
  if (!ops->sign_in_state || ops->sign_in_state(ops->user_data) != 2) return false;
  const char* name = ops->account_name ? ops->account_name(ops->user_data) : nullptr;
  return name && *name;
}

// Without an account name or a player name the player is asked for one, once.
void prompt_for_a_name(LauncherModel* model, const NetplayOps* ops) {
  if (signed_in_with_name(ops) || model->settings.player_name[0] || model->name_dialog_open ||
      model->name_prompted)
    return;
  // Set before the dialog opens, so closing it without typing a name does not bring it back on the
  // next frame.
  model->name_prompted = 1;
  netplay_prompt_player_name(model);
}

}  // namespace

void lobby_browser_upkeep(LauncherModel* model, const NetplayOps* ops) {
  void* u = ops->user_data;
  // The flag limits the load to one frame. It comes before the name check, which reads
  // model->settings.
  if (!model->pages.lobby_settings_read) {
    model->pages.lobby_settings_read = 1;
    netplay_settings_load(model);
    netplay_local_address(model);
  }
  prompt_for_a_name(model, ops);
  if (!model->lobby_server_contacted) {
    netplay_connect_lobby_server(model);
    // Clears the selection, so an index into the earlier list is not applied to the rows that
    // follow the new contact.
    model->lobby_index = -1;
  }
  // Pumping comes first, so the error text, the launch check and the status line below work from
  // this frame's state of the table. The slot is optional.
  if (ops->pump) ops->pump(u);
  netplay_error_text(model, ops);
  if (ops->match_launching && ops->match_launching(u)) netplay_take_launch(model);
  netplay_status_upkeep(model, ops);
}

LobbyBrowserLayout lobby_browser_layout(const LauncherModel* model, const NetplayOps* ops,
                                        float avail_width, float avail_height, float gap) {
  void* u = ops->user_data;
  LobbyBrowserLayout l{};
  l.online = model->netplay_mode != kNetplayModeLan;
  l.side = l.online && ops->online_count && ops->get_online && avail_width >= kSideFromWidth;
  // Needs all three chat slots as well as a live connection; a table that cannot say whether it is
  // connected gets no chat.
  l.chat = l.online && ops->server_chat_send && ops->server_chat_count && ops->server_chat_get &&
           ops->connected && ops->connected(u);
  if (l.chat)
    l.list_height = avail_height > kChatFromHeight ? avail_height - kChatHeight - gap - 2.0f
                                                   : kListHeightWithChat;
  // 1000 wide leaves 1000 - 300 - 20 = 680 for the lobbies. Below 880 side is false and the width
  // stays 0.
  l.list_width = l.side ? avail_width - kSideWidth - kSideGap : 0.0f;
  return l;
}

NetplayMode lobby_browser_play_mode(const LauncherModel* model) {
  return model->netplay_mode == kNetplayModeLan ? kNetplayModeLan : kNetplayModeOnline;
}
