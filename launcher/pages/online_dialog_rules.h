// The decisions of the Host Lobby and Automatch dialogs, without Dear ImGui: the seat limit
// and why it is fixed, which rows the host form offers and why Create Lobby is disabled;
// the automatch queues as the table lists them, and what "Match found" says for an offer.
// online_dialogs.cpp draws them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/online/netplay_ops.h"

struct LauncherModel;

// ---- Host Lobby ------------------------------------------------------------------------
// "Standard — 1 console, 2 players" (kind 0) or "Twinport — 2 consoles, 4 players" (1).
const char* host_lobby_kind_name(int32_t kind);
// The lobby kind's row: shown when the table offers linked lobbies; the kind it reports.
bool host_lobby_kind_shown(const NetplayOps* ops);
int32_t host_lobby_kind(const NetplayOps* ops);

// The Max Players row: the value kept within 2..limit, fixed (and why) when the lobby
// kind or a two-seat game decides it. wanted: the model's value (the kind's seats when
// the kind row is shown).
struct HostLobbySeats {
  int32_t max_players;
  bool fixed;
  const char* note;  // beside a fixed value; null when not fixed
};
HostLobbySeats host_lobby_seats(bool kind_shown, int32_t kind, int32_t limit, int32_t wanted);
// "Allow Spectators" is offered: the table can, and the lobby is not LAN-only.
bool host_lobby_offers_spectators(const LauncherModel* model, const NetplayOps* ops);
// Why Create Lobby is disabled, for its tooltip; null when it is enabled or when the
// reason is not the game's readiness.
const char* host_lobby_create_blocked(const LauncherModel* model);
// An entry of the advertised address combo: "192.168.1.20 (eth0)" or the address alone.
std::string host_address_item(const LocalAddress& address);
// The combo's current entry: the one equal to the advertised address, else the first.
int32_t host_address_current(const LauncherModel* model);

// ---- Automatch -------------------------------------------------------------------------
// The table's queues in its order, every text terminated; an entry it cannot give is left
// out.
std::vector<AutomatchQueue> automatch_queues(const NetplayOps* ops);
// A queue's button: its label, else its id.
const char* automatch_queue_label(const AutomatchQueue& queue);
// An offer is on the table (an AutomatchState: to answer, or waiting for the other player).
bool automatch_offer_state(int32_t state);

// What "Match found" shows for the table's offer (null: it gave none).
struct MatchFoundTexts {
  bool have;           // an offer with a name, a queue and a latency
  std::string name;    // "Opponent" without one
  std::string handle;  // "@handle"; "" none
  std::string queue;   // "Queue: Ranked"; "" none
  std::string latency;  // "Estimated latency: ~40 ms" or "...: unknown"
  bool waiting;              // kAutomatchOfferWaiting: no buttons, only the wait
  std::string waiting_text;  // "Waiting for Rival to accept..."
  std::string auto_decline;  // "Auto-declines in 4s"; "" without an offer
  bool auto_decline_warn;    // five seconds or less left
};
MatchFoundTexts match_found_texts(const MatchOffer* offer, int32_t state);
