// The lobby browser page's decisions, without Dear ImGui: the once-a-visit and per-frame
// upkeep before it draws (settings read, the name prompt, the first contact, the table's
// pump, errors, a launching match, the status line), and its layout: whether the players
// online sit beside the lobbies and the server chat below, and the lobby list's size.
// online_lobbies.cpp draws the page from them.
#pragma once

#include <cstdint>

#include "launcher/online/netplay_ops.h"

struct LauncherModel;

// Runs before the page draws, each frame it is shown.
void lobby_browser_upkeep(LauncherModel* model, const NetplayOps* ops);

struct LobbyBrowserLayout {
  bool online;       // not LAN / Direct IP
  bool side;         // the players-online column beside the lobbies (300 wide, 20 apart)
  bool chat;         // the server chat under the lobbies (230 high)
  float list_width;  // 0: the whole width
  float list_height;  // 0: the whole height
};
// For the space the page has (avail_*) and the gap kept above the chat.
LobbyBrowserLayout lobby_browser_layout(const LauncherModel* model, const NetplayOps* ops,
                                        float avail_width, float avail_height, float gap);
// What the table is told the player plays: LAN / Direct IP, else online.
NetplayMode lobby_browser_play_mode(const LauncherModel* model);
