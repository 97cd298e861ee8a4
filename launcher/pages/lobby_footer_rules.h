// The lobby browser footer's decisions, without Dear ImGui: its four actions in order (Host
// Lobby, Network Settings, Refresh, then Join Direct on LAN or Automatch online), each with
// its label, whether it can be pressed, its tooltip and, for a queued automatch, the count
// of others waiting. online_lobbies.cpp draws the one list as the wide row or as the
// "Actions" popup.
#pragma once

#include <cstdint>
#include <string>

#include "launcher/online/netplay_ops.h"

struct LauncherModel;

enum LobbyFooterActionId : int32_t {
  kFooterHostLobby,
  kFooterNetworkSettings,
  kFooterRefresh,
  kFooterJoinDirect,
  kFooterAutomatch,
};

struct LobbyFooterAction {
  LobbyFooterActionId id;
  std::string label;    // before emoji preparation: "\u26a1 Queued 1:05"
  bool enabled;
  const char* tooltip;  // null: none
  std::string waiting;  // "2 waiting" under a queued automatch; "" otherwise
};

constexpr int32_t kLobbyFooterActions = 4;
// The state the table reports, idle without the slot.
AutomatchState lobby_automatch_state(const NetplayOps* ops);
// The footer's actions for this model and table (non-null); always kLobbyFooterActions.
int32_t lobby_footer_actions(const LauncherModel* model, const NetplayOps* ops,
                             LobbyFooterAction out[kLobbyFooterActions]);
// Pressing an action: what the footer does on a click, in either layout.
void lobby_footer_press(LauncherModel* model, const NetplayOps* ops, LobbyFooterActionId id);
