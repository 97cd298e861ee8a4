// Lobby-server and match-transport error codes turned into the texts the player reads, each
// placed where it belongs (status line, Player Name dialog, Host Lobby dialog). Run once a
// frame at the top of the lobby browser and the lobby room.
#pragma once

struct LauncherModel;
struct NetplayOps;

// Maps the pending code (if any) and tells the back-end it was shown.
void netplay_error_text(LauncherModel* model, const NetplayOps* ops);
