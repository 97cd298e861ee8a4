// The online pages' operations over NetplayOps (see netplay_flow.h).
#include "launcher/online/netplay_flow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/text.h"
#include "launcher/launcher_model.h"
#include "launcher/media_selection.h"
#include "launcher/console_profiles.h"
#include "launcher/mods/mod_ops.h"
#include "launcher/online/net_ports.h"

namespace {

// Runs the online pages over the back-end's NetplayOps table: it reads the room, decides what a
// click or a drag means and writes the outcome to the launcher model. The seat and BIOS rules work
// on one room snapshot instead of asking the back-end again for each member. A match starts in
// netplay_start_match, which sends the timing settings before the start request, and
// netplay_take_launch completes it by copying the launch record and requesting the exit. Failures
// the player should know about go to the status line.
void set_status(LauncherModel* model, const char* text) {
  common::copy_text(model->netplay_status, sizeof model->netplay_status, text);
}

// A missing table or a missing function counts as "no". Callers whose ops may be null write "ops ?
// ops->x : nullptr", because the argument is evaluated before the test in here.
bool answer(const NetplayOps* ops, NetplayFlagFn fn) { return ops && fn && fn(ops->user_data); }

// The snapshot's member at `slot`, with the table it sits in; null when none.
const LobbyMember* member_at(const LobbyRoomSnapshot* s, int32_t slot, bool* spectator) {
  const int32_t spectator_index = slot - s->first_spectator_slot;
  // Spectator seats are looked up first; an empty one falls through to the player table. With
  // first_spectator_slot 8, slot 9 is spectator index 1. The spectator flag is written only when a
  // member is found.
  if (s->spectator_seats > 0 && spectator_index >= 0 && spectator_index < s->spectator_seats &&
      s->spectator_occupied[spectator_index]) {
    *spectator = true;
    return &s->spectators[spectator_index];
  }
  if (slot >= 0 && slot < 8 && s->player_occupied[slot]) {
    *spectator = false;
    return &s->players[slot];
  }
  return nullptr;
}

// Seat names count from 1: player slot 0 is "P1", and slot 9 with first_spectator_slot 8 is "S2".
void seat_name(const LobbyRoomSnapshot* s, int32_t slot, bool spectator, char* out, size_t n) {
  if (spectator)
    std::snprintf(out, n, "S%d", int(slot - s->first_spectator_slot + 1));
  else
    std::snprintf(out, n, "P%d", int(slot + 1));
}

}  // namespace

// ---- Room snapshot ---------------------------------------------------------------------

void netplay_room_snapshot(const LauncherModel* model, const NetplayOps* ops,
                           LobbyRoomSnapshot* out) {
  if (!out) return;
  // Everything not filled in below must read as an empty seat, a zero count or a missing spectator
  // table.
  std::memset(out, 0, sizeof *out);
  out->is_host = answer(ops, ops ? ops->is_host : nullptr);
  int32_t seats = 0;
  const int32_t reported = (ops && ops->max_players) ? ops->max_players(ops->user_data) : 0;
  if (reported >= 2) {
    seats = reported;
    // The size is remembered so that later snapshots still have it when the back-end reports none.
    // It is written through a const pointer, so the model passed in must not itself be a const
    // object.
    if (model) const_cast<LauncherModel*>(model)->room_max_players = reported;
  } else if (model && model->room_max_players > 0) {
    seats = model->room_max_players;
  } else {
    seats = model ? std::clamp(model->offer.player_count, 2, 8) : 2;
  }
  // The seat loops index tables of eight, so a reported size of 12 becomes 8 here.
  out->seat_count = std::clamp(seats, 2, 8);
  if (answer(ops, ops ? ops->spectators_enabled : nullptr)) {
    const int32_t first =
        ops->first_spectator_slot ? ops->first_spectator_slot(ops->user_data, 0) : 0;
    const int32_t count = ops->spectator_seat_count ? ops->spectator_seat_count(ops->user_data) : 0;
    // Slot 0 is a player seat, so a first spectator slot below 1 means there is no spectator
    // table. spectator_seats then stays 0 and spectator members are left out of the snapshot.
    if (first >= 1) {
      out->first_spectator_slot = first;
      out->spectator_seats = std::clamp(count, 0, 4);
    }
  }
  const int32_t members =
      (ops && ops->member_count && ops->get_member) ? ops->member_count(ops->user_data) : 0;
  for (int32_t i = 0; i < members; ++i) {
    LobbyMember m;
    std::memset(&m, 0, sizeof m);
    if (!ops->get_member(ops->user_data, i, &m)) continue;
    m.name[sizeof m.name - 1] = '\0';
    m.account_id[sizeof m.account_id - 1] = '\0';
    m.country[sizeof m.country - 1] = '\0';
    const int32_t spectator_index = m.slot - out->first_spectator_slot;
    // The member's own flag picks the table, and the slot must then lie inside it. A member who
    // fits neither table is dropped.
    if (m.in_spectator_table && out->spectator_seats > 0 && spectator_index >= 0 &&
        spectator_index < out->spectator_seats) {
      out->spectators[spectator_index] = m;
      // A member without a name is stored, but the seat still counts as empty.
      out->spectator_occupied[spectator_index] = m.name[0] != '\0';
    } else if (!m.in_spectator_table && m.slot >= 0 && m.slot < 8) {
      out->players[m.slot] = m;
      out->player_occupied[m.slot] = m.name[0] != '\0';
    }
  }
  // Only seats the room really has are counted, and spectators are not. The host is never counted
  // as not ready.
  for (int32_t i = 0; i < out->seat_count; ++i) {
    if (!out->player_occupied[i]) continue;
    ++out->occupied_count;
    if (!out->players[i].is_host && !out->players[i].ready) ++out->not_ready_count;
  }
  const int32_t kind = (ops && ops->lobby_kind) ? ops->lobby_kind(ops->user_data) : 0;
  out->linked = out->seat_count >= 4 &&
                (kind == 1 || answer(ops, ops ? ops->linked_lobby_supported : nullptr));
}

// ---- Seat drops ------------------------------------------------------------------------

SeatDrop netplay_drop_decision(const LobbyRoomSnapshot* s, const NetplayOps* ops,
                               int32_t dragged_slot, int32_t target_slot, bool target_spectator) {
  SeatDrop d{};
  // The decision carries its failure text along: status is worded for the case where the request
  // is refused, and netplay_apply_drop shows it only then. kNone stands for a drop that does
  // nothing.
  d.kind = SeatDropKind::kNone;
  d.from_slot = dragged_slot;
  d.to_slot = target_slot;
  if (!s || !ops || dragged_slot == target_slot) return d;
  bool from_spectator = false;
  const LobbyMember* dragged = member_at(s, dragged_slot, &from_spectator);
  if (!dragged) return d;
  const bool spectators = from_spectator || target_spectator;
  const bool may_spectate = answer(ops, ops->host_may_spectate);
  char target[24];
  seat_name(s, target_slot, target_spectator, target, sizeof target);
  // The host moves other members directly. The host's own seat moves this way only when the
  // spectator table is involved and the back-end allows a spectating host; otherwise that drag
  // goes on to the request rules below.
  if (s->is_host && ops->move_member && (!dragged->is_host || (spectators && may_spectate))) {
    d.kind = SeatDropKind::kMove;
    std::snprintf(d.status, sizeof d.status, "Could not move %s to %s.", dragged->name, target);
    return d;
  }
  // From here on a player can only ask for a change to their own seat.
  if (!dragged->is_you) return d;
  if (spectators && s->is_host && target_spectator && !may_spectate) {
    d.kind = SeatDropKind::kStatus;
    common::copy_text(d.status, sizeof d.status,
                      "This room cannot run the match with the host in the spectator table.");
    return d;
  }
  bool occupant_spectator = false;
  const LobbyMember* occupant = nullptr;
  // The drop target says which table is meant, so the occupant is looked up there instead of
  // through member_at, which works it out from the slot number.
  if (target_spectator) {
    const int32_t spectator_index = target_slot - s->first_spectator_slot;
    if (spectator_index >= 0 && spectator_index < 4 && s->spectator_occupied[spectator_index]) occupant = &s->spectators[spectator_index];
    occupant_spectator = true;
  } else if (target_slot >= 0 && target_slot < 8 && s->player_occupied[target_slot]) {
    occupant = &s->players[target_slot];
  }
  (void)occupant_spectator;
  // A guest in the spectator table who swaps with a seated host would send the host there, so this
  // is refused for the same reason as the host's own move.
  if (spectators && !s->is_host && from_spectator && occupant && occupant->is_host &&
      !may_spectate) {
    d.kind = SeatDropKind::kStatus;
    common::copy_text(d.status, sizeof d.status,
                      "This room cannot run the match with the host in the spectator table.");
    return d;
  }
  if (!occupant) {
    d.kind = SeatDropKind::kRequestSeat;
    std::snprintf(d.status, sizeof d.status, "Could not move to %s (seat refused by the host).",
                  target);
  } else if (ops->request_swap) {
    d.kind = SeatDropKind::kRequestSwap;
    std::snprintf(d.status, sizeof d.status, "Could not ask %s to swap seats.", occupant->name);
  } else if (spectators) {
    // Without a swap function, a taken seat is explained only when the spectator table is
    // involved. Between two player seats the kind stays kNone and the drop does nothing.
    d.kind = SeatDropKind::kStatus;
    std::snprintf(d.status, sizeof d.status, "%s is taken.", target);
  }
  return d;
}

void netplay_apply_drop(LauncherModel* model, const NetplayOps* ops, const SeatDrop* d) {
  if (!model || !ops || !d) return;
  void* u = ops->user_data;
  bool failed = false;
  switch (d->kind) {
    case SeatDropKind::kNone:
      return;
    case SeatDropKind::kStatus:
      // Nothing is sent for this kind; it counts as failed only so that its text is shown below.
      failed = true;
      break;
    case SeatDropKind::kMove:
      // move_member is not tested here because netplay_drop_decision returns kMove only when it
      // exists. The decision must therefore be applied with the same table.
      failed = ops->move_member(u, d->from_slot, d->to_slot) != 0;
      break;
    case SeatDropKind::kRequestSeat:
      failed = !ops->request_seat || ops->request_seat(u, d->to_slot) != 0;
      break;
    case SeatDropKind::kRequestSwap: {
      LobbyRoomSnapshot s;
      // Whether the local player is host is read again here, since the decision does not carry it.
      netplay_room_snapshot(model, ops, &s);
      failed = ops->request_swap(u, d->to_slot, s.is_host ? 1 : 0) != 0;
      break;
    }
  }
  if (failed) set_status(model, d->status);
}

// ---- Disc-console agreements ----------------------------------------------------------

int32_t netplay_p2_memcard_state(const LauncherModel* model) {
  if (!model || console_family(model->profile) != ConsoleFamily::kPsx) return -1;
  // Index 0 is the local player's own slot 1, the card that becomes slot 2 for the match when a
  // guest brings it.
  if (!model->settings.memcard_enabled[0]) return 0;
  // An enabled card without a path or without valid card information still answers 1. Only a card
  // whose valid information says it is unformatted falls to 0 below.
  if (!model->settings.memcard_path[0][0] || !model->memcard_info_valid[0]) return 1;
  return model->memcard_formatted[0] ? 1 : 0;
}

// Answers 0 while no host is seated, 1 when the host uses OpenBIOS, 2 when every seated player has
// the proprietary BIOS and 3 when the host has it but someone else does not. Spectators have no
// say.
int32_t netplay_bios_agreement(const LobbyRoomSnapshot* s) {
  if (!s) return 0;
  bool any = false, host_seated = false, host_open = false, all_retail = true;
  for (int32_t i = 0; i < s->seat_count; ++i) {
    if (!s->player_occupied[i]) continue;
    const LobbyMember& m = s->players[i];
    // A member whose BIOS is not known counts as using OpenBIOS: a host with the proprietary BIOS
    // and one unknown guest give 3.
    const bool open = !m.bios_known || m.uses_openbios;
    const bool retail = m.bios_known && m.has_proprietary_bios;
    any = true;
    if (m.is_host) {
      host_seated = true;
      host_open = open;
    }
    all_retail = all_retail && retail;
  }
  if (!any || !host_seated) return 0;
  return host_open ? 1 : (all_retail ? 2 : 3);
}

const char* netplay_bios_agreement_text(int32_t agreement) {
  switch (agreement) {
    case 1:
      return "Host has selected OpenBIOS for this session.\nNote: Save states are not cross "
             "compatible with "
             "SCPH1001 and OpenBIOS sessions";
    case 2:
      return "All users agree on proprietary BIOS SCPH1001.bin for this session.\nNote: Save "
             "states are not "
             "cross compatible with SCPH1001 and OpenBIOS sessions";
    case 3:
      return "1 or more users lacks proprietary BIOS, using OpenBIOS for this session "
             "instead.\nNote: Save "
             "states are not cross compatible with SCPH1001 and OpenBIOS sessions";
    default:
      return "";
  }
}

MemcardIcon netplay_p2_memcard_icon(const LauncherModel* model, const NetplayOps* ops,
                                    const LobbyMember* p2, bool local_is_host) {
  MemcardIcon icon{};
  if (!p2) return icon;
  // A back-end without this question allows guest cards.
  const bool allowed =
      !(ops && ops->guest_cards_allowed) || ops->guest_cards_allowed(ops->user_data);
  icon.in = p2->can_bring_card && p2->has_card && p2->card_offered && allowed;
  const bool self = p2->is_you != 0;
  // Players may click their own card when they have one and can bring it. The host may click to
  // turn off a card that is in, or to lift the ban on guest cards, but cannot offer a card for the
  // guest.
  icon.clickable =
      (self && p2->can_bring_card && p2->has_card) || (local_is_host && (icon.in || !allowed));
  icon.no_card = !p2->has_card && allowed;
  char name[64];
  common::copy_text(name, sizeof name, p2->name);
  char* t = icon.tooltip;
  const size_t n = sizeof icon.tooltip;
  // The tests run in a fixed order so that the tooltip names the first obstacle: an older
  // launcher, then the host's ban, then a missing card, and last a card that was not offered.
  if (icon.in) {
    std::snprintf(t, n,
                  "P2's memory card is in: %s brings their slot-1 card and it becomes\nslot 2 for "
                  "everyone this "
                  "match. The host's slot-2 card is not used.%s",
                  name, icon.clickable ? "\nClick to turn it off." : "");
  } else if (!p2->can_bring_card) {
    std::snprintf(t, n, "%s's launcher cannot bring a memory card (older build).", name);
  } else if (!allowed) {
    std::snprintf(t, n,
                  "Guest memory cards are turned off by the host \xE2\x80\x94 the match uses "
                  "the\nhost's slot "
                  "choices only.%s",
                  local_is_host ? "\nClick to allow P2's card." : "");
  } else if (!p2->has_card) {
    if (self)
      std::snprintf(
          t, n,
          "No memory card enabled in your slot 1. Enable one on the\ndashboard to bring it to "
          "the match.");
    else
      std::snprintf(t, n, "%s has no slot-1 memory card to bring.", name);
  } else if (self) {
    std::snprintf(
        t, n,
        "Bring your memory card: your slot-1 card becomes slot 2 for\neveryone this match (needed "
        "for "
        "games like Duelvane where each\nplayer duels from their own card). Click to turn it on.");
  } else {
    std::snprintf(t, n, "%s has a memory card but has not offered it. Only %s can turn\nthat on.",
                  name, name);
  }
  (void)model;
  return icon;
}

void netplay_p2_memcard_click(const LauncherModel* model, const NetplayOps* ops,
                              const LobbyMember* p2, const MemcardIcon* icon) {
  if (!ops || !p2 || !icon || !icon->clickable) return;
  if (p2->is_you) {
    // A click on one's own card flips the offer. The first value sent says whether there is a card
    // to use, so the states -1 and 0 both become 0.
    if (ops->set_card_offer)
      ops->set_card_offer(ops->user_data, netplay_p2_memcard_state(model) > 0 ? 1 : 0,
                          p2->card_offered ? 0 : 1);
  } else if (ops->set_guest_cards_allowed) {
    // For the host the icon is clickable only when the card is in or guest cards are banned, so
    // "not in" here means the ban is to be lifted.
    ops->set_guest_cards_allowed(ops->user_data, icon->in ? 0 : 1);
  }
}

// ---- Match settings and start ----------------------------------------------------------

int32_t netplay_auto_input_delay(int32_t rtt, bool rollback) {
  if (rtt < 0) rtt = 0;
  if (rollback) {
    if (rtt < 50) return 3;
    if (rtt < 80) return 4;
    if (rtt < 120) return 6;
    if (rtt < 160) return 7;
    if (rtt < 200) return 8;
    if (rtt < 260) return 9;
    return 10;
  }
  // Counts the started steps of 33 in rtt: 100 gives (100 + 32) / 33 = 4 and so a delay of 7. The
  // cap on rtt keeps the addition from overflowing. Results run from 4 to 20, the upper limit
  // netplay_commit_input_delay uses too.
  const int32_t q = (std::min(rtt, 1 << 20) + 32) / 33;
  if (q < 1) return 4;
  if (q > 17) return 20;
  return q + 3;
}

// Prediction follows the delay by 4 within 6 to 16: delay 3 gives 7, and delays of 12 or more give
// 16.
int32_t netplay_auto_prediction(int32_t delay) {
  if (delay < 2) return 6;
  return std::clamp(delay + 4, 6, 16);
}

int32_t netplay_room_max_rtt(const NetplayOps* ops) {
  if (!ops || !ops->member_count || !ops->get_member) return 0;
  int32_t rtt = 0;
  const int32_t count = ops->member_count(ops->user_data);
  for (int32_t i = 0; i < count; ++i) {
    LobbyMember m;
    std::memset(&m, 0, sizeof m);
    // The local player is left out, since only the distance to the others matters. The slowest of
    // them sets the value, and an empty room gives 0, which leads to the shortest automatic delay.
    if (!ops->get_member(ops->user_data, i, &m) || m.is_you) continue;
    rtt = std::max(rtt, m.latency_ms);
  }
  return rtt;
}

void netplay_start_match(LauncherModel* model, const NetplayOps* ops) {
  if (!model || !ops) return;
  void* u = ops->user_data;
  if (ops->set_rollback_enabled) ops->set_rollback_enabled(u, model->rollback ? 1 : 0);
  const int32_t rtt = netplay_room_max_rtt(ops);
  if (!model->manual_delay && ops->set_input_delay) {
    model->input_delay = netplay_auto_input_delay(rtt, model->rollback != 0);
    ops->set_input_delay(u, model->input_delay);
  }
  // This must follow the delay step because it builds on the delay just set. With rollback on and
  // an rtt of 100, the delay becomes 6 and the prediction 10. A delay chosen by hand is used the
  // same way.
  if (model->rollback && !model->manual_prediction && ops->set_input_prediction) {
    model->input_prediction = netplay_auto_prediction(model->input_delay);
    ops->set_input_prediction(u, model->input_prediction);
  }
  if (ops->set_start_option)
    ops->set_start_option(u, (!ops->start_option_query || !ops->start_option_query(u)) ? 1 : 0);
  if (!ops->start_match || ops->start_match(u, &model->settings) != 0) {
    set_status(model,
               "Could not start lobby (need at least two players, or server rejected start).");
    return;
  }
  // Cleared before the launch is taken, because netplay_take_launch may write its own failure
  // text, which has to stay.
  model->netplay_status[0] = '\0';
  if (answer(ops, ops->match_launching))
    netplay_take_launch(model);
  else
    set_status(model, "Starting match\xE2\x80\xA6");
}

void netplay_refresh_match_settings(LauncherModel* model, const NetplayOps* ops) {
  if (!model) return;
  void* u = ops ? ops->user_data : nullptr;
  if (ops && ops->input_delay) model->input_delay = ops->input_delay(u);
  // The clamp also covers a value that was already in the model when the back-end has no getter,
  // so the page always starts inside the range the commit functions keep.
  model->input_delay = std::clamp(model->input_delay, 2, 20);
  if (ops && ops->input_prediction) model->input_prediction = ops->input_prediction(u);
  model->input_prediction = std::clamp(model->input_prediction, 2, 16);
  if (ops && ops->rollback_enabled) model->rollback = ops->rollback_enabled(u) ? 1 : 0;
  model->match_settings_loaded = 1;
}

void netplay_commit_input_delay(LauncherModel* model, const NetplayOps* ops, int32_t value) {
  if (!model) return;
  // The limited value is both stored and sent, so the page and the back-end agree: entering 50
  // gives 20 in both.
  model->input_delay = std::clamp(value, 2, 20);
  if (ops && ops->set_input_delay) ops->set_input_delay(ops->user_data, model->input_delay);
}

void netplay_commit_input_prediction(LauncherModel* model, const NetplayOps* ops, int32_t value) {
  if (!model) return;
  model->input_prediction = std::clamp(value, 2, 16);
  if (ops && ops->set_input_prediction)
    ops->set_input_prediction(ops->user_data, model->input_prediction);
}

void netplay_split_address(const char* address, char* ip, size_t ip_capacity, char* port,
                           size_t port_capacity) {
  const char* text = address ? address : "";
  const char* colon = std::strrchr(text, ':');
  // The last ':' splits the text: "myhost:7778" gives "myhost" and "7778". A text without ':' gets
  // port 7777, while "myhost:" leaves the port empty. The port is only copied here, not checked.
  const size_t host_len = colon ? size_t(colon - text) : std::strlen(text);
  common::copy_text(ip, ip_capacity, text, std::min<size_t>(host_len, 63));
  common::copy_text(port, port_capacity, colon ? colon + 1 : "7777", 15);
}

void netplay_ask_public_address(LauncherModel* model) {
  if (!model || model->public_ip_asked) return;
  // Set before the question is asked, so a failed answer is not asked for again while the flag
  // stands.
  model->public_ip_asked = 1;
  const NetplayOps* ops = netplay_table(model);
  char ip[64] = {};
  if (ops && ops->public_address && ops->public_address(ops->user_data, ip, sizeof ip) && ip[0]) {
    ip[sizeof ip - 1] = '\0';
    common::copy_text(model->public_ip, sizeof model->public_ip, ip);
  } else {
    common::copy_text(model->public_ip, sizeof model->public_ip, "Unavailable");
  }
}

void netplay_take_launch(LauncherModel* model) {
  const NetplayOps* ops = netplay_table(model);
  if (!ops || !ops->get_launch) return;
  NetplayLaunch launch;
  std::memset(&launch, 0, sizeof launch);
  if (!ops->get_launch(ops->user_data, &launch) || !launch.active) return;
  const ModOps* mods = model->mod_ops;
  // Mods are applied before the launch is accepted. On failure the function returns before the
  // record is copied, launch_taken is called or the exit is requested, so the launcher stays open
  // with the reason on the status line.
  if (mods && mods->apply_for_match &&
      mods->apply_for_match(mods->user_data, model_selected_media_path(model)) == 0) {
    mods_report_failure(model);
    std::string text = "Cannot start: ";
    text += model->mods_status[0] ? model->mods_status
                                  : "this lobby's mods could not be applied on this machine.";
    set_status(model, text.c_str());
    return;
  }
  // The record is copied byte for byte into a field of the settings, so a change to NetplayLaunch
  // must change that field's size as well; otherwise the build stops here.
  static_assert(sizeof model->settings.netplay_match == sizeof launch, "launch record size");
  std::memcpy(model->settings.netplay_match, &launch, sizeof launch);
  if (ops->launch_taken) ops->launch_taken(ops->user_data);
  model->exit_request = kExitPlay;
}

// ---- Lobby browser ---------------------------------------------------------------------

void netplay_connect_lobby_server(LauncherModel* model) {
  const NetplayOps* ops = netplay_table(model);
  if (!ops) return;
  void* u = ops->user_data;
  // The name is handed over before connect is called, so that it is already set when the
  // connection starts. An empty name is not sent.
  if (model->settings.player_name[0] && ops->set_player_name)
    ops->set_player_name(u, model->settings.player_name);
  // Read once before connect, so the status text below describes the state the player started
  // from. No second attempt is made while one is under way.
  const bool connected = answer(ops, ops->connected);
  if (!connected && !answer(ops, ops->connecting) && ops->connect) ops->connect(u);
  if (ops->refresh_lobbies) ops->refresh_lobbies(u);
  // netplay_status_upkeep reports an unreachable server only after this flag is set.
  model->lobby_server_contacted = 1;
  if (!connected) set_status(model, "Connecting to lobby server\xE2\x80\xA6");
}

void netplay_joined(LauncherModel* model, const char* lobby_id, int32_t max_players) {
  if (!model) return;
  // For a LAN lobby the text after the four-character prefix is the host's address:
  // "lan:myhost:7778" stores "myhost:7778".
  if (lobby_id && std::strncmp(lobby_id, "lan:", 4) == 0) {
    model->room_is_lan = 1;
    common::copy_text(model->direct_address, sizeof model->direct_address, lobby_id + 4);
  } else {
    model->room_is_lan = 0;
    model->direct_address[0] = '\0';
  }
  // netplay_room_snapshot uses this size until the back-end reports its own. A lobby size below 2
  // falls back to the offer's player count, limited to 2 to 8, or to 2 when the offer has none.
  model->room_max_players =
      max_players >= 2
          ? max_players
          : (model->offer.player_count <= 0 ? 2 : std::clamp(model->offer.player_count, 2, 8));
}

void netplay_join_selected(LauncherModel* model) {
  const NetplayOps* ops = netplay_table(model);
  if (!ops) return;
  if (model->lobby_index < 0) return set_status(model, "Select a lobby from the server list.");
  LobbyInfo lobby;
  std::memset(&lobby, 0, sizeof lobby);
  if (!ops->get_lobby || !ops->get_lobby(ops->user_data, model->lobby_index, &lobby))
    return set_status(model, "Selected lobby is no longer available.");
  lobby.id[sizeof lobby.id - 1] = '\0';
  if (lobby.locked) {
    // A password typed for an earlier lobby must not carry over to this one. The join itself is
    // left to the dialog.
    std::memset(model->join_password, 0, sizeof model->join_password);
    model->join_lobby_open = 1;
    return;
  }
  if (!ops->join_lobby) return;
  char bind[64];
  // A free local port is found before the lobby is contacted, so running out of ports gets its own
  // message instead of a failed join.
  if (net_free_udp_bind_address(bind, sizeof bind) != 0) return set_status(model, kNoFreeJoinPort);
  const int32_t result = ops->join_lobby(ops->user_data, lobby.id, "", bind);
  if (result == 0)
    netplay_joined(model, lobby.id, lobby.max_players);
  else if (result == -3)
    set_status(model,
               "No LAN/Direct IP lobby at that address. If the host is online, join from the "
               "server list.");
  else
    set_status(model, "Could not join lobby.");
}

const char* netplay_display_name(const LauncherModel* model) {
  if (!model) return "";
  const NetplayOps* ops = netplay_table(model);
  // The account name is used only in sign-in state 2 and only when it is not empty; in other cases
  // the locally saved name is shown.
  if (ops && ops->sign_in_state && ops->account_name && ops->sign_in_state(ops->user_data) == 2) {
    const char* name = ops->account_name(ops->user_data);
    if (name && *name) return name;
  }
  return model->settings.player_name;
}

void netplay_prompt_player_name(LauncherModel* model) {
  if (!model) return;
  char name[64];
  common::copy_text(name, sizeof name, netplay_display_name(model));
  // The dialog gets a copy to edit, so opening it does not change the saved name.
  common::copy_text(model->player_name_copy, sizeof model->player_name_copy, name);
  model->name_error[0] = '\0';
  model->name_dialog_open = 1;
}

void netplay_status_upkeep(LauncherModel* model, const NetplayOps* ops) {
  if (!model || !ops) return;
  // Only a text that starts with "Connecting" is replaced, so other messages stay readable. The
  // text set by netplay_connect_lobby_server must therefore keep that beginning. Both outcomes
  // below remove it, so each is written just once.
  const bool connecting_text = std::strncmp(model->netplay_status, "Connecting", 10) == 0;
  if (!connecting_text) return;
  if (answer(ops, ops->connected))
    model->netplay_status[0] = '\0';
  else if (!answer(ops, ops->connecting) && model->lobby_server_contacted)
    set_status(model, "Could not reach lobby server.");
}

// ---- Text rules ------------------------------------------------------------------------

bool netplay_flag_letters(const char* code, char* first, char* second) {
  // Only the first two characters count and case does not matter: "us" and "usa" both give 'U' and
  // 'S'. The outputs are left untouched when the answer is false.
  if (!code || !code[0] || !code[1]) return false;
  const auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
  const char a = upper(code[0]), b = upper(code[1]);
  if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z') return false;
  if (first) *first = a;
  if (second) *second = b;
  return true;
}

// Writes two Unicode regional indicator symbols, four UTF-8 bytes each, which together with the
// final zero fill the nine bytes of out. Both letters must be 'A' to 'Z', as netplay_flag_letters
// returns them.
void netplay_flag_text(char first, char second, char out[9]) {
  const char letters[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    out[i * 4 + 0] = char(0xF0);
    out[i * 4 + 1] = char(0x9F);
    out[i * 4 + 2] = char(0x87);
    // Only the last byte varies: 'A' gives 0xA6 and 'Z' gives 0xBF, the highest value a
    // continuation byte can have, so the three bytes before it stay fixed.
    out[i * 4 + 3] = char(0xA6 + (letters[i] - 'A'));
  }
  out[8] = '\0';
}

void netplay_lobby_label(const LobbyInfo* lobby, char* out, size_t capacity) {
  if (!out || capacity == 0) return;
  out[0] = '\0';
  if (!lobby) return;
  char name[sizeof lobby->name];
  common::copy_text(name, sizeof name, lobby->name);
  const char* suffix = lobby->kind == 1 ? (lobby->locked ? "  [Twinport] [locked]" : "  [Twinport]")
                                        : (lobby->locked ? "  [locked]" : "");
  std::string label = name[0] ? name : "Unnamed lobby";
  label += suffix;
  // The suffix is added before the cut to 95 characters, so with a very long name the end of the
  // label, with its marks, goes first.
  common::copy_text(out, capacity, label.c_str(), 95);
}

const char* netplay_chat_trim(char* buffer) {
  if (!buffer) return "";
  // Spaces behind are cleared in the buffer itself; the ones in front are stepped over.
  const std::string_view whole(buffer);
  const std::string_view kept = common::trim_back(whole, " ");
  // Zeroing the tail ends the text where the kept part stops, which the returned pointer relies
  // on. "  hi  " keeps four characters, clears two and returns a pointer to "hi" inside the same
  // buffer, so the result lives only as long as the buffer does. Tabs are not trimmed.
  std::memset(buffer + kept.size(), 0, whole.size() - kept.size());
  return common::trim_front(kept, " ").data();
}
