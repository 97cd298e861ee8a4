// The Host Lobby and Automatch dialogs' decisions (see online_dialog_rules.h).
#include "launcher/pages/online_dialog_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_model.h"
#include "launcher/online/netplay_rooms.h"
#include "launcher/play_readiness.h"

// Makes the choices behind the Host Lobby and Automatch dialogs without drawing anything. The host
// functions read the NetplayOps table and the model, treating a missing table or callback as a
// feature that is not offered, and return the kind, seats and address entries to show. The
// automatch functions copy the table's queues and turn an offer and its state into finished texts,
// so the drawing code only has to place them.
const char* host_lobby_kind_name(int32_t kind) {
  return kind == 1 ? "Twinport \xE2\x80\x94 2 consoles, 4 players"
                   : "Standard \xE2\x80\x94 1 console, 2 players";
}

bool host_lobby_kind_shown(const NetplayOps* ops) {
  return ops && ops->linked_lobby_supported && ops->linked_lobby_supported(ops->user_data);
}

int32_t host_lobby_kind(const NetplayOps* ops) {
  return ops && ops->lobby_kind ? ops->lobby_kind(ops->user_data) : 0;
}

HostLobbySeats host_lobby_seats(bool kind_shown, int32_t kind, int32_t limit, int32_t wanted) {
  HostLobbySeats seats{};
  seats.fixed = kind_shown || limit == 2;
  // The wanted count is pulled into range: with a limit of 4, wanted 8 gives 4 and wanted 1 gives
  // 2. The limit itself must be at least 2 for the clamp to be valid.
  seats.max_players = std::clamp(wanted, 2, limit);
  // The lobby type's reason goes before the two-seat one, so a shown kind with a limit of 2 still
  // gets the kind's note.
  if (kind_shown) seats.note = kind == 1 ? "(set by lobby type)" : "(one console seats 2)";
  else if (seats.fixed) seats.note = "(this game is 2-player)";
  return seats;
}

bool host_lobby_offers_spectators(const LauncherModel* model, const NetplayOps* ops) {
  return ops && ops->spectators_allowed && ops->set_spectators_allowed && !model->host_lan_only;
}

const char* host_lobby_create_blocked(const LauncherModel* model) {
  if (netplay_can_create_lobby(model) || model_netplay_ready(model)) return nullptr;
  return netplay_disc_check_message(model, "Mount the supported .cue dump for netplay.");
}

std::string host_address_item(const LocalAddress& a) {
  char text[160];
  if (a.label[0])
    std::snprintf(text, sizeof text, "%s (%s)", a.address, a.label);
  else
    std::snprintf(text, sizeof text, "%s", a.address);
  return text;
}

int32_t host_address_current(const LauncherModel* model) {
  int32_t current = 0;
  // The scan does not stop at a match, so of two equal addresses the later one is current; with no
  // match the index stays 0.
  for (int32_t i = 0; i < model->local_address_count; ++i)
    if (std::strcmp(model->local_addresses[i].address, model->advertised_ip) == 0) current = i;
  return current;
}

std::vector<AutomatchQueue> automatch_queues(const NetplayOps* ops) {
  std::vector<AutomatchQueue> queues;
  void* u = ops->user_data;
  const int32_t count = ops->automatch_queue_count ? ops->automatch_queue_count(u) : 0;
  for (int32_t i = 0; i < count; ++i) {
    AutomatchQueue q;
    std::memset(&q, 0, sizeof q);
    // A refused entry is skipped, so positions here can differ from the table's: if entry 1 of 3
    // fails, table entry 2 lands at index 1. Use the queue's id to name it, not its index.
    if (!ops->get_automatch_queue || !ops->get_automatch_queue(u, i, &q)) continue;
    q.id[sizeof q.id - 1] = q.label[sizeof q.label - 1] = q.description[sizeof q.description - 1] =
        '\0';
    q.release[sizeof q.release - 1] = '\0';
    queues.push_back(q);
  }
  return queues;
}

const char* automatch_queue_label(const AutomatchQueue& q) { return q.label[0] ? q.label : q.id; }

bool automatch_offer_state(int32_t state) {
  return state == kAutomatchOffer || state == kAutomatchOfferWaiting;
}

MatchFoundTexts match_found_texts(const MatchOffer* offer, int32_t state) {
  MatchFoundTexts m{};
  m.have = offer != nullptr;
  m.waiting = state == kAutomatchOfferWaiting;
  const bool named = offer && offer->name[0];
  // Filled before the early return, so the wait can be shown even when the table gave no offer.
  m.waiting_text = std::string("Waiting for ") + (named ? offer->name : "the other player") +
                   " to accept...";
  if (!offer) return m;
  m.name = named ? offer->name : "Opponent";
  if (offer->handle[0]) m.handle = std::string("@") + offer->handle;
  if (offer->queue[0]) m.queue = std::string("Queue: ") + offer->queue;
  char text[64];
  // A negative latency means unknown; 0 is a real value and reads "~0 ms".
  if (offer->latency_ms >= 0) {
    std::snprintf(text, sizeof text, "Estimated latency: ~%d ms", int(offer->latency_ms));
    m.latency = text;
  } else {
    m.latency = "Estimated latency: unknown";
  }
  std::snprintf(text, sizeof text, "Auto-declines in %ds", int(offer->auto_decline_seconds));
  m.auto_decline = text;
  m.auto_decline_warn = offer->auto_decline_seconds <= 5;
  return m;
}
