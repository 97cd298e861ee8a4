// The lobby browser footer's actions (see lobby_footer_rules.h).
#include "launcher/pages/lobby_footer_rules.h"

#include <algorithm>
#include <cstdio>

#include "launcher/launcher_model.h"
#include "launcher/online/net_settings.h"
#include "launcher/online/netplay_flow.h"
#include "launcher/online/netplay_rooms.h"

namespace {

// An empty slot reads as 0. lobby_automatch_state relies on this to report idle, and the count and
// the wait time simply start from zero.
int32_t table_int(const NetplayOps* ops, NetplayIntFn fn) {
  return fn ? fn(ops->user_data) : 0;
}

bool offer_pending(AutomatchState state) {
  return state == kAutomatchOffer || state == kAutomatchOfferWaiting;
}

// The order of the tests matters: a server without automatch is explained before any state is
// looked at, and a pending offer comes before the queue texts. Whether the slot exists at all
// decides between blaming the build and blaming the server.
const char* automatch_tip(const NetplayOps* ops, bool offered, AutomatchState state,
                          int32_t waiting) {
  if (!offered)
    return ops->automatch_available ? "This lobby server does not offer automatch"
                                    : "This build has no automatch support yet";
  if (offer_pending(state)) return "Answer the match offer to continue";
  if (state == kAutomatchQueued)
    return waiting > 0 ? "Others are waiting in this queue - click to leave"
                       : "Nobody else is waiting yet - click to leave";
  return "Queue for a match against anyone else waiting";
}

LobbyFooterAction automatch_action(const NetplayOps* ops) {
  const AutomatchState state = lobby_automatch_state(ops);
  const bool offered = ops->automatch_available && ops->automatch_available(ops->user_data);
  const int32_t waiting = table_int(ops, ops->automatch_others_waiting);
  // A queued automatch stays enabled because pressing it again leaves the queue. Only a pending
  // offer or a missing automatch disables it. Label and waiting text are filled in below.
  LobbyFooterAction a{kFooterAutomatch, "", offered && !offer_pending(state),
                      automatch_tip(ops, offered, state, waiting), ""};
  char text[80];
  if (state == kAutomatchQueued) {
    // A negative wait is shown as zero. 65 seconds become 1 and 5, printed as "1:05" since %02d
    // pads the seconds. The bytes before the text are the UTF-8 form of the lightning sign.
    const int32_t secs = std::max<int32_t>(0, table_int(ops, ops->automatch_wait_seconds));
    std::snprintf(text, sizeof text, "\xE2\x9A\xA1 %s %d:%02d", "Queued", int(secs / 60),
                  int(secs % 60));
    a.label = text;
    std::snprintf(text, sizeof text, "%d waiting", int(waiting));
    a.waiting = text;
  } else {
    a.label = "\xE2\x9A\xA1 Automatch";
  }
  return a;
}

}  // namespace

AutomatchState lobby_automatch_state(const NetplayOps* ops) {
  return AutomatchState(ops ? table_int(ops, ops->automatch_state) : 0);
}

int32_t lobby_footer_actions(const LauncherModel* model, const NetplayOps* ops,
                             LobbyFooterAction out[kLobbyFooterActions]) {
  out[0] = {kFooterHostLobby, "Host Lobby", true, nullptr, ""};
  out[1] = {kFooterNetworkSettings, "Network Settings", true, nullptr, ""};
  out[2] = {kFooterRefresh, "Refresh", true, "Reload server lobbies and rescan LAN/Direct IP", ""};
  // The last place is the only one that depends on the mode, so the other three keep their
  // positions when the player switches between LAN and online.
  out[3] = model->netplay_mode == kNetplayModeLan
               ? LobbyFooterAction{kFooterJoinDirect, "Join Direct", true, nullptr, ""}
               : automatch_action(ops);
  return kLobbyFooterActions;
}

// The enabled flag is not looked at here, so the caller must pass on presses of enabled actions
// only.
void lobby_footer_press(LauncherModel* model, const NetplayOps* ops, LobbyFooterActionId id) {
  switch (id) {
    case kFooterHostLobby: netplay_open_host_lobby(model); return;
    case kFooterNetworkSettings: netplay_open_network_settings(model); return;
    case kFooterRefresh:
      // The same two steps as the first contact in lobby_browser_upkeep: contact the server, then
      // drop the selected row.
      netplay_connect_lobby_server(model);
      model->lobby_index = -1;
      return;
    case kFooterJoinDirect: model->join_direct_open = 1; return;
    case kFooterAutomatch:
      // The state is read again at the press rather than taken from the drawn list, so a queue
      // that has ended in between is not treated as one to leave.
      netplay_toggle_automatch(ops, lobby_automatch_state(ops) == kAutomatchQueued, model);
      return;
  }
}
