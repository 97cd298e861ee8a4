// Rooms, identity and moderation actions (see netplay_rooms.h).
#include "launcher/online/netplay_rooms.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/text.h"
#include "launcher/launcher_model.h"
#include "launcher/online/moderation.h"
#include "launcher/online/net_ports.h"
#include "launcher/online/net_settings.h"
#include "launcher/online/netplay_flow.h"
#include "launcher/online/netplay_ops.h"
#include "launcher/play_readiness.h"

namespace {

// Sent to the back-end by netplay_send_report, so these are wire values; a code must keep the same
// index as its label in kReasonLabels, since LauncherModel::report_reason picks from both tables.
constexpr const char* kReasonCodes[kReportReasonCount] = {
    "harassment", "hate_speech", "threats", "sexual_content", "spam", "cheating_claim", "other"};
constexpr const char* kReasonLabels[kReportReasonCount] = {
    "Harassment", "Hate speech",    "Threats",       "Sexual content",
    "Spam",       "Cheating claim", "Something else"};

void set_status(LauncherModel* model, const char* text) {
  common::copy_text(model->netplay_status, sizeof model->netplay_status, text);
}

// True when the back-end reports sign-in state 2 and gives a non-empty account name. A missing
// table or slot counts as not signed in, so callers then fall back to the name in the settings.
bool signed_in_with_name(const LauncherModel* model, const NetplayOps* ops) {
  if (!ops || !ops->sign_in_state || !ops->account_name) return false;
  if (ops->sign_in_state(ops->user_data) != 2) return false;
  const char* name = ops->account_name(ops->user_data);
  (void)model;
  return name && *name;
}

// Builds the automatic lobby name, so "P1" gives "P1's Lobby". netplay_save_player_name rebuilds
// this text to tell an automatic name from a typed one, so a change of wording here makes lobby
// names already in the model count as typed.
void default_lobby_name(const char* who, char* out, size_t capacity) {
  char text[96];
  std::snprintf(text, sizeof text, "%s's Lobby", who ? who : "");
  common::copy_text(out, capacity, text);
}

// Room size for a direct join, which has no LobbyInfo to read it from: a player count of 0 or 1
// gives 2, 5 gives 5, and 12 gives 8.
int32_t room_seats_from_player_count(const LauncherModel* model) {
  return model->offer.player_count <= 0 ? 2 : std::clamp(model->offer.player_count, 2, 8);
}

}  // namespace

// Clears the full size given rather than stopping at the terminator, so the tail of an earlier,
// longer password goes too. Pass the size of the array; a null field is left alone.
void netplay_wipe_secret(char* field, size_t size) {
  // volatile so the wipe of a password field is not optimised away
  volatile char* p = field;
  for (size_t i = 0; field && i < size; ++i) p[i] = 0;
}

// The text lives in the model and is not a copy: the next failed netplay_create_lobby overwrites
// it, and a successful one empties it.
const char* netplay_host_error(const LauncherModel* model) {
  return model ? model->rooms.host_error : "";
}
void netplay_clear_host_error(LauncherModel* model) {
  if (model) model->rooms.host_error[0] = '\0';
}

// Upper bound for the seats of a hosted lobby: at least 2 even for a single-player title or a null
// model, and at most 8, the number of player seats in LobbyRoomSnapshot.
int32_t netplay_host_seat_limit(const LauncherModel* model) {
  const int32_t p = model ? model->offer.player_count : 2;
  return p < 2 ? 2 : (p > 8 ? 8 : p);
}

// Accepts digits alone, with a value of 1..65535; signs and spaces fail.
bool netplay_port_text_valid(const char* text) {
  if (!text || !*text) return false;
  long value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    // Checked after each digit so a long run of digits cannot overflow the value: "65536" stops
    // here at its fifth digit, having been 6553 one step before.
    if (value > 65535) return false;
  }
  // Turns away "0" and "000", which pass the digit loop with the value 0.
  return value >= 1;
}

bool netplay_can_create_lobby(const LauncherModel* model) {
  if (!model || !netplay_port_text_valid(model->host_port)) return false;
  const char* ip = model->advertised_ip;
  // These two texts are placeholders standing in the address field, not addresses. They are
  // matched exactly, so they must stay the same as the texts written where the field is filled.
  if (!ip[0] || std::strcmp(ip, "Unavailable") == 0 || std::strcmp(ip, "Detecting...") == 0)
    return false;
  return model_netplay_ready(model);
}

// On a disc console a non-empty status text replaces the fallback, so the player reads the model's
// own message instead of the general one.
const char* netplay_disc_check_message(const LauncherModel* model, const char* fallback) {
  if (model && model_is_disc_console(model) && model->status_text[0]) return model->status_text;
  return fallback;
}

// Gets the model ready for the host dialog and opens it last. An unready game ends in a status
// message, and a player without a name gets the name prompt instead, so hosting has to be asked
// for again afterwards.
void netplay_open_host_lobby(LauncherModel* model) {
  if (!model) return;
  const NetplayOps* ops = netplay_table(model);
  if (!model_netplay_ready(model))
    return set_status(model, netplay_disc_check_message(
                                 model, "Mount the supported .cue dump before hosting."));
  if (!signed_in_with_name(model, ops) && !model->settings.player_name[0])
    return netplay_prompt_player_name(model);
  model->host_lan_only = model->netplay_mode == kNetplayModeLan ? 1 : 0;
  if (!model->host_lan_only) netplay_connect_lobby_server(model);
  netplay_local_address(model);
  // A lobby name already in the model is kept; the automatic one fills an empty field.
  if (!model->lobby_name[0])
    default_lobby_name(netplay_display_name(model), model->lobby_name, sizeof model->lobby_name);
  // The dialog starts with an empty password, so one left from an earlier attempt cannot lock the
  // new lobby unnoticed.
  netplay_wipe_secret(model->host_password, sizeof model->host_password);
  model->host_dialog_open = 1;
}

// Checks the name, settles the port, sends the match settings, then asks the back-end to host. The
// dialog closes and the room fields are set on success alone; a refused name goes to
// host_name_error, while port and hosting failures go to rooms.host_error. Without the host_lobby
// slot it returns false with no message.
bool netplay_create_lobby(LauncherModel* model) {
  const NetplayOps* ops = netplay_table(model);
  if (!model || !netplay_can_create_lobby(model)) return false;
  if (ops && ops->name_rejected && model->lobby_name[0] &&
      ops->name_rejected(ops->user_data, model->lobby_name)) {
    common::copy_text(model->host_name_error, sizeof model->host_name_error,
                      "That lobby name can't be used. Please rename the lobby.");
    return false;
  }
  if (!ops || !ops->host_lobby) return false;
  const bool lan_only = model->host_lan_only != 0;
  if (!lan_only) netplay_connect_lobby_server(model);
  char address[96];
  std::snprintf(address, sizeof address, "%s:%s",
                model->advertised_ip[0] ? model->advertised_ip : "127.0.0.1",
                model->host_port[0] ? model->host_port : "7777");
  const int32_t port = net_parse_port(address);
  // An online lobby may move to another free port, and the address is then rewritten to carry it.
  // A LAN lobby keeps the typed port and fails if that port is taken.
  if (!lan_only) {
    const int32_t free_port = net_find_free_udp_port(port, 32);
    if (free_port < 0 ||
        (free_port != port && net_format_address(address, sizeof address, free_port) != 0)) {
      std::snprintf(model->rooms.host_error, sizeof model->rooms.host_error,
                    "No free UDP port near %s. Try again.", model->host_port);
      return false;
    }
  } else if (!net_udp_port_free(port)) {
    std::snprintf(model->rooms.host_error, sizeof model->rooms.host_error,
                  "Port %s is already in use. Choose a different port for this LAN lobby.",
                  model->host_port);
    return false;
  }
  // The clamped value is stored back in the model because it is both sent to the host and copied
  // to room_max_players after success. With a limit of 4, a request for 8 becomes 4.
  model->lobby_max_players =
      std::clamp(model->lobby_max_players, 2, netplay_host_seat_limit(model));
  void* u = ops->user_data;
  // Rollback, prediction and delay are handed over before host_lobby, so the back-end already has
  // them when the room is created. Absent slots are skipped.
  if (ops->set_rollback_enabled) ops->set_rollback_enabled(u, model->rollback ? 1 : 0);
  if (ops->set_input_prediction) ops->set_input_prediction(u, model->input_prediction);
  if (ops->set_input_delay) ops->set_input_delay(u, model->input_delay);
  const int32_t result = ops->host_lobby(
      u, model->lobby_name[0] ? model->lobby_name : "Netplay Lobby", address, model->host_password,
      &model->settings, lan_only ? 1 : 0, model->lobby_max_players);
  // The back-end can still report a port failure after the check above, since another program may
  // take the port in between. The wording matches that of the earlier check.
  if (result == -4) {
    std::snprintf(model->rooms.host_error, sizeof model->rooms.host_error,
                  lan_only
                      ? "Port %s is already in use. Choose a different port for this LAN lobby."
                      : "No free UDP port near %s. Try again.",
                  model->host_port);
    return false;
  }
  if (result != 0) {
    common::copy_text(model->rooms.host_error, sizeof model->rooms.host_error,
                      "Could not create lobby.");
    return false;
  }
  // Read back from the address rather than from the typed field, because the search for a free
  // port may have changed it. These fields are set before netplay_settings_save, so the save sees
  // the values the room was created with.
  const char* used_port = std::strrchr(address, ':');
  common::copy_text(model->host_port, sizeof model->host_port, used_port ? used_port + 1 : "7777");
  common::copy_text(model->direct_address, sizeof model->direct_address, address);
  char advertised[64];
  common::copy_text(advertised, sizeof advertised, model->advertised_ip);
  common::copy_text(model->preferred_ip, sizeof model->preferred_ip, advertised);
  netplay_settings_save(model);
  model->room_max_players = model->lobby_max_players;
  model->rooms.host_error[0] = '\0';
  // A lobby meant to be online is still marked as LAN when the back-end is not connected at this
  // point, or has no slot to tell.
  model->room_is_lan = (lan_only || !(ops->connected && ops->connected(u))) ? 1 : 0;
  model->host_dialog_open = 0;
  netplay_wipe_secret(model->host_password, sizeof model->host_password);
  return true;
}

// Joins the lobby at lobby_index with the typed password. On failure the dialog stays open and the
// password is kept, so the player can correct it; success closes the dialog and wipes it.
bool netplay_join_with_password(LauncherModel* model) {
  const NetplayOps* ops = netplay_table(model);
  if (!ops || !ops->get_lobby || !ops->join_lobby) return false;
  LobbyInfo lobby;
  std::memset(&lobby, 0, sizeof lobby);
  if (!ops->get_lobby(ops->user_data, model->lobby_index, &lobby)) return false;
  // The id goes on to join_lobby and netplay_joined as a C string, so its end is forced here
  // whatever the host wrote.
  lobby.id[sizeof lobby.id - 1] = '\0';
  char bind[64];
  if (net_free_udp_bind_address(bind, sizeof bind) != 0) {
    set_status(model, kNoFreeJoinPort);
    return false;
  }
  const int32_t result = ops->join_lobby(ops->user_data, lobby.id, model->join_password, bind);
  if (result == 0) {
    netplay_joined(model, lobby.id, lobby.max_players);
    model->join_lobby_open = 0;
    model->netplay_status[0] = '\0';
    netplay_wipe_secret(model->join_password, sizeof model->join_password);
    return true;
  }
  set_status(model, result == -2   ? "Incorrect password."
                    : result == -3 ? "No LAN/Direct IP lobby at that address."
                                   : "Could not join lobby.");
  return false;
}

bool netplay_can_join_direct(const LauncherModel* model) {
  return model && model->direct_host[0] && netplay_port_text_valid(model->direct_port);
}

// Joins by typed host and port, with no lobby list entry involved. The two are put into the
// "lan:<ip>:<port>" id form that join_lobby takes for direct lobbies.
bool netplay_join_direct(LauncherModel* model) {
  const NetplayOps* ops = netplay_table(model);
  if (!netplay_can_join_direct(model) || !ops || !ops->join_lobby) return false;
  char id[96];
  std::snprintf(id, sizeof id, "lan:%s:%s",
                model->direct_host[0] ? model->direct_host : "127.0.0.1",
                model->direct_port[0] ? model->direct_port : "7777");
  char bind[64];
  if (net_free_udp_bind_address(bind, sizeof bind) != 0) {
    set_status(model, kNoFreeJoinPort);
    return false;
  }
  const int32_t result = ops->join_lobby(ops->user_data, id, model->join_password, bind);
  if (result == 0) {
    model->room_is_lan = 1;
    // Skips the four characters of "lan:", so "lan:host:7777" is stored as "host:7777".
    common::copy_text(model->direct_address, sizeof model->direct_address, id + 4);
    model->room_max_players = room_seats_from_player_count(model);
    model->netplay_status[0] = '\0';
    model->join_direct_open = 0;
    netplay_wipe_secret(model->join_password, sizeof model->join_password);
    return true;
  }
  set_status(model,
             result == -2 ? "Incorrect password."
             : result == -3
                 ? "No response from that IP:port. Check the host is in the LAN waiting "
                   "room, UDP is forwarded, and the firewall allows the game port."
                 : "Could not join (lobby full, already started, or game/version mismatch).");
  return false;
}

void netplay_join_automatch_queue(LauncherModel* model, const char* queue_id) {
  const NetplayOps* ops = netplay_table(model);
  if (!ops || !ops->join_automatch) return;
  // Zero means the queue was joined, which also clears an old status. Otherwise the back-end's own
  // error text is shown when it has one, and the general message when it does not.
  if (ops->join_automatch(ops->user_data, queue_id ? queue_id : "") == 0) {
    model->netplay_status[0] = '\0';
    return;
  }
  const char* why = ops->last_error ? ops->last_error(ops->user_data) : nullptr;
  set_status(model, (why && *why) ? why : "Could not join the automatch queue.");
}

// One button for both directions: a queued player leaves, others join. With two or more queues the
// picker opens instead of joining; with one, none or no count slot, the join goes out with an
// empty queue id.
void netplay_toggle_automatch(const NetplayOps* ops, bool queued, LauncherModel* model) {
  if (!ops || !model) return;
  if (queued) {
    if (ops->leave_automatch) ops->leave_automatch(ops->user_data);
    return;
  }
  if (ops->automatch_queue_count && ops->automatch_queue_count(ops->user_data) > 1) {
    model->automatch_open = 1;
    return;
  }
  netplay_join_automatch_queue(model, "");
}

// Saves the name typed in the dialog. A signed-in player renames the account, leaving
// settings.player_name and the lobby name alone; otherwise the settings change and an automatic
// lobby name follows. A refusal keeps the dialog open with name_error set.
bool netplay_save_player_name(LauncherModel* model) {
  if (!model || !model->player_name_copy[0]) return false;
  const NetplayOps* ops = netplay_table(model);
  void* u = ops ? ops->user_data : nullptr;
  const char* rejected = "That name can't be used. Please pick another one.";
  if (ops && ops->name_rejected && ops->name_rejected(u, model->player_name_copy)) {
    common::copy_text(model->name_error, sizeof model->name_error, rejected);
    return false;
  }
  const bool signed_in = ops && ops->sign_in_state && ops->sign_in_state(u) == 2;
  if (signed_in) {
    // A non-zero result is a refusal and ends the save before set_player_name is called. If the
    // slot is absent, the name goes to set_player_name alone.
    if (ops->set_account_name && ops->set_account_name(u, model->player_name_copy) != 0) {
      common::copy_text(model->name_error, sizeof model->name_error, rejected);
      return false;
    }
    if (ops->set_player_name) ops->set_player_name(u, model->player_name_copy);
  } else {
    char default_name[96];
    // Must be built before settings.player_name is overwritten, as it needs the old name. Renaming
    // "P1" to "P2" turns "P1's Lobby" into "P2's Lobby", while a typed "Friday night" stays; an
    // empty lobby name is filled in.
    default_lobby_name(model->settings.player_name, default_name, sizeof default_name);
    const bool own_lobby_name =
        model->lobby_name[0] && std::strcmp(model->lobby_name, default_name) != 0;
    common::copy_text(model->settings.player_name, sizeof model->settings.player_name,
                      model->player_name_copy);
    if (!own_lobby_name) {
      const char* account =
          (ops && ops->account_name && ops->sign_in_state && ops->sign_in_state(u) == 2)
              ? ops->account_name(u)
              : nullptr;
      default_lobby_name((account && *account) ? account : model->settings.player_name,
                         model->lobby_name, sizeof model->lobby_name);
    }
    if (ops && ops->set_player_name) ops->set_player_name(u, model->settings.player_name);
  }
  model->name_dialog_open = 0;
  model->name_error[0] = '\0';
  return true;
}

// Puts the current display name back into the edit field and closes the dialog.
void netplay_cancel_player_name(LauncherModel* model) {
  if (!model) return;
  char name[64];
  common::copy_text(name, sizeof name, netplay_display_name(model));
  common::copy_text(model->player_name_copy, sizeof model->player_name_copy, name);
  model->name_dialog_open = 0;
  model->name_error[0] = '\0';
  // With no name to fall back on, the player is taken to the dashboard instead of staying on the
  // online pages nameless.
  if (!name[0]) {
    model->name_prompted = 0;
    model_set_view(model, kViewDashboard);
  }
}

// An index out of range gives the first entry rather than reading past the table; the label lookup
// does the same, so code and label still agree.
const char* netplay_report_reason_code(int32_t i) {
  return kReasonCodes[(i >= 0 && i < kReportReasonCount) ? i : 0];
}
const char* netplay_report_reason_label(int32_t i) {
  return kReasonLabels[(i >= 0 && i < kReportReasonCount) ? i : 0];
}

bool netplay_send_report(LauncherModel* model) {
  const NetplayOps* ops = netplay_table(model);
  if (!ops || !ops->report_messages || !model->report_message_id[0]) return false;
  // Corrected in the model itself, so the stored choice matches the reason that is sent.
  if (model->report_reason < 0 || model->report_reason >= kReportReasonCount)
    model->report_reason = 0;
  char id[40];
  common::copy_text(id, sizeof id, model->report_message_id);
  const char* ids[1] = {id};
  // Sends a list of one message id. A non-zero result leaves the report dialog open with an error,
  // so the chosen reason and note are still there for another try.
  if (ops->report_messages(ops->user_data, ids, 1, netplay_report_reason_code(model->report_reason),
                           model->report_note) != 0) {
    common::copy_text(model->report_error, sizeof model->report_error,
                      "Could not send the report. Are you still connected?");
    return false;
  }
  model->report_open = 0;
  set_status(model, "Report sent to the moderation queue.");
  return true;
}

// Sends the blocked ids when they differ from the last push or when the connection is new, so
// repeated calls with nothing changed send nothing.
void netplay_push_block_list(LauncherModel* model) {
  const NetplayOps* ops = netplay_table(model);
  if (!ops || !ops->set_blocked_ids) return;
  if (!(ops->connected && ops->connected(ops->user_data))) {
    // Forgets that the list was delivered, so the first call after a reconnect sends it again even
    // if the ids are the same.
    model->rooms.pushed_while_connected = 0;
    return;
  }
  // Same size as rooms.pushed_ids, so the copy below is not cut and the next comparison can match.
  // A shorter store would differ from a long list every time and push it on every call.
  std::string ids(kPushedIdsCapacity, '\0');
  moderation_blocked_ids(&model->moderation, ids.data(), ids.size());
  NetplayRoomState& rooms = model->rooms;
  if (rooms.pushed_while_connected && std::strcmp(rooms.pushed_ids, ids.c_str()) == 0) return;
  common::copy_text(rooms.pushed_ids, sizeof rooms.pushed_ids, ids.c_str());
  rooms.pushed_while_connected = 1;
  // Passes the copy held in the model rather than the local string, which is gone once this
  // returns.
  ops->set_blocked_ids(ops->user_data, rooms.pushed_ids);
}
