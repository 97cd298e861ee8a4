// Lobby error texts (see netplay_errors.h). The texts are the lobby server's own wording.
#include "launcher/online/netplay_errors.h"

#include <cstdio>
#include <cstring>

#include "common/text.h"
#include "launcher/launcher_model.h"
#include "launcher/online/netplay_ops.h"

namespace {

// Takes the back-end's pending error code, words it for the player and puts the text where the
// player can act on it. The two name rejections open the dialog that asks for the name again;
// other codes end in the status line, through the table, the cooldown wording or a general text
// that shows the code itself. A call handles at most one code and then tells the back-end to clear
// it.
struct ErrorText {
  const char* code;
  const char* text;
};

// Codes are compared whole and with case. A code without a row here still reaches the player, as
// "Lobby error: " and the code.
constexpr ErrorText kStatusTexts[] = {
    {"password_invalid",
     "That password can't be used. Use a shorter one without control characters."},
    {"need_players", "Need two players before starting."},
    {"missing_endpoints",
     "Peer connection info missing \xE2\x80\x94 have guests rejoin, then retry Play."},
    {"relay_unavailable",
     "Lobby UDP SFU is unavailable. Fix INPUT_RELAY_* on the lobby server (online matches "
     "require it)."},
    {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
    {"not_host", "Only the host can start the match."},
    {"not_all_ready",
     "Lobby server is outdated (ready gate). Retry Play, or redeploy tallyhall main."},
    {"connect_timeout_ice",
     "Online connection timed out. Allow the game through your firewall, then rejoin and "
     "retry."},
    {"connect_timeout_lan",
     "LAN connection timed out. Check the address, firewall, and that both players are still "
     "in the lobby."},
    {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
    {"transport_unavailable",
     "Online transport could not start. This build must include ICE/NAT traversal."},
    {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
    {"disc_mismatch",
     "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
    {"version_mismatch", "Game version does not match the lobby."},
    {"game_mismatch", "This lobby is for a different game."},
    {"peer_needs_mods",
     "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or "
     "turn the mod off."},
    {"need_mods",
     "This lobby needs mods you do not have. Open Mods to see which, install them, then join "
     "again."},
    {"mod_offer_too_large",
     "Too many mods installed to announce to the lobby. Remove some and try again."},
};

void set_status(LauncherModel* model, const char* text) {
  common::copy_text(model->netplay_status, sizeof model->netplay_status, text);
}

// The name codes come first because they write to a dialog's own error field and return without
// touching the status line. The caller has already checked that ops is not null.
void map_code(LauncherModel* model, const NetplayOps* ops, const char* code) {
  if (std::strcmp(code, "name_rejected") == 0) {
    common::copy_text(model->name_error, sizeof model->name_error,
                      "That name can't be used. Please pick another one.");
    // With the saved name empty, netplay_connect_lobby_server does not send the rejected name
    // again.
    model->settings.player_name[0] = '\0';
    model->name_dialog_open = 1;
    model->name_prompted = 1;
    return;
  }
  if (std::strcmp(code, "lobby_name_rejected") == 0) {
    common::copy_text(model->host_name_error, sizeof model->host_name_error,
                      "That lobby name can't be used. Please rename the lobby.");
    model->host_dialog_open = 1;
    return;
  }
  for (const ErrorText& row : kStatusTexts)
    if (std::strcmp(code, row.code) == 0) return set_status(model, row.text);
  // Sized like the status field, so a long text is cut to what that field can hold.
  char text[sizeof model->netplay_status];
  if (std::strcmp(code, "cooldown") == 0) {
    // The reason is asked for here, while the error is still pending; the caller clears it only
    // after this returns.
    const char* why = ops->last_error ? ops->last_error(ops->user_data) : nullptr;
    std::snprintf(text, sizeof text, "Matchmaking: %s",
                  (why && *why) ? why : "Cooldown For Declining");
  } else {
    std::snprintf(text, sizeof text, "Lobby error: %s", code);
  }
  set_status(model, text);
}

}  // namespace

void netplay_error_text(LauncherModel* model, const NetplayOps* ops) {
  if (!model || !ops || !ops->server_error) return;
  const char* answer = ops->server_error(ops->user_data);
  if (!answer || !*answer) return;
  // The back-end may replace its text when told the code was shown: work from a copy.
  char code[128];
  common::copy_text(code, sizeof code, answer);
  map_code(model, ops, code);
  // Clearing comes after the mapping. Left pending, the same code would be mapped again on the
  // next frame and would reopen a dialog the player had just closed.
  if (ops->clear_server_error) ops->clear_server_error(ops->user_data);
}
