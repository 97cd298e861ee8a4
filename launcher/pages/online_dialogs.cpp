// The online modal dialogs: Player Name, Network Settings, Host Lobby, Join Lobby, Join
// Direct, Automatch with Match found, Ignored & Blocked and Report Message. Each opens
// itself while its flag is set. Password fields are masked and wiped when their dialog
// closes, whatever closed it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_model.h"
#include "launcher/online/moderation.h"
#include "launcher/online/net_settings.h"
#include "launcher/online/netplay_flow.h"
#include "launcher/online/netplay_rooms.h"
#include "launcher/pages/online_dialog_rules.h"
#include "launcher/pages/online_pages.h"
#include "launcher/pages/online_shared.h"
#include "launcher/pages/setting_rows.h"
#include "launcher/play_readiness.h"
#include "launcher/window/emoji_text.h"
#include "launcher/window/imgui_compat.h"

namespace {

// Draws the online modals as Dear ImGui popups driven by open flags in LauncherModel.
// page_online_dialogs calls the dialog functions whether or not they are open: begin_dialog turns
// a set flag into an open popup, and the closed branches of Host Lobby and Join Lobby wipe
// leftover passwords. A button that closes a dialog therefore has to get its flag cleared too, or
// the next frame opens it again. Host Lobby is built from row helpers that edit the model in place
// and take their decisions from online_dialog_rules. Match found follows the table's automatch
// state instead of a click. The last functions route the online views and the main bar.
bool begin_dialog(const char* title, bool open, float width = 0.0f) {
  if (open && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing,
                          ImVec2(0.5f, 0.5f));
  if (width > 0) ImGui::SetNextWindowSize(ImVec2(width, 0));
  return ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
}

void muted(const UiTheme& t, const char* text) {
  // The text goes through "%s" because TextColored takes a format string; a percent sign in a
  // player's or server's text would otherwise be read as a conversion.
  ImGui::TextColored(theme_colour(t.text_dim), "%s", text);
}

void warn_wrapped(const UiTheme& t, const char* text, float wrap) {
  // Null and empty both draw nothing, so callers can pass an error buffer straight in and no blank
  // line appears while there is no error.
  if (!text || !*text) return;
  // The wrap position is measured from the window's left edge, not from the cursor, so the
  // cursor's x is added to make wrap a width.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
  ImGui::TextColored(theme_colour(t.warn), "%s", text);
  ImGui::PopTextWrapPos();
}

// Draws the account part of the Player Name dialog from the state the table reports: 2 is signed
// in, 1 is waiting for the browser, and anything else offers the sign-in button. Returns true only
// for state 2, which the caller uses to word its field label. When the table has no sign-in, or
// says it is not available, nothing is drawn, not even the separator, and the result is false.
bool sign_in_panel(LauncherModel* model, const UiTheme& t) {
  const NetplayOps* ops = netplay_table(model);
  if (!ops || !ops->sign_in_state || !ops->sign_in_available ||
      !ops->sign_in_available(ops->user_data))
    return false;
  void* u = ops->user_data;
  // Read once and used for the whole panel, so the frame in which a button is clicked still
  // finishes with the old state; the new one shows from the next frame.
  const int32_t state = ops->sign_in_state(u);
  const char* err = ops->sign_in_error ? ops->sign_in_error(u) : nullptr;
  if (state == 2) {
    const char* name = ops->account_name ? ops->account_name(u) : nullptr;
    const char* handle = ops->account_handle ? ops->account_handle(u) : nullptr;
    muted(t, "Signed in as");
    ImGui::SameLine();
    // A signed-in account without a name still gets a line, which then reads "Signed in as Signed
    // in".
    ImGui::TextColored(theme_colour(t.ok), "%s", (name && *name) ? name : "Signed in");
    if (handle && *handle) {
      ImGui::SameLine();
      ImGui::TextColored(theme_colour(t.text_dim), "@%s", handle);
    }
    if (ImGui::Button("Sign out", ImVec2(120, 0))) {
      if (ops->sign_out) ops->sign_out(u);
      model->name_error[0] = '\0';
    }
  } else if (state == 1) {
    ImGui::TextColored(theme_colour(t.link), "Waiting for Discord\xE2\x80\xA6");
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 360.0f);
    muted(t, "Finish signing in on the page that opened in your browser, then come back here.");
    ImGui::PopTextWrapPos();
  } else {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 360.0f);
    muted(t,
          "Sign in with Discord so your name is yours across sessions. Optional \xE2\x80\x94 you "
          "can play as a guest.");
    ImGui::PopTextWrapPos();
    if (ImGui::Button("Sign in with Discord", ImVec2(200, 0)) && ops->begin_sign_in) {
      // begin_sign_in reports success as 0. The failure text goes to name_error, which
      // dialog_player_name draws under the name field, and a successful start clears what an
      // earlier try left there.
      if (ops->begin_sign_in(u) != 0)
        std::snprintf(model->name_error, sizeof model->name_error, "%s",
                      (err && *err) ? err : "Could not start the sign-in.");
      else
        model->name_error[0] = '\0';
    }
    // The table's error is shown only in state 3. In the other states that reach this branch the
    // plain offer stands alone, even if the table still holds an error text.
    if (state == 3 && err && *err) ImGui::TextColored(theme_colour(t.warn), "%s", err);
  }
  ImGui::Spacing();
  ImGui::Separator();
  ImGui::Spacing();
  return state == 2;
}

// Edits player_name_copy, a working copy in the model. netplay_save_player_name decides whether
// the name is taken: when it returns false the popup stays open, so the user can correct the name
// and read name_error.
void dialog_player_name(LauncherModel* model, const UiTheme& t) {
  if (!begin_dialog("Player Name", model->name_dialog_open)) return;
  const bool signed_in = sign_in_panel(model, t);
  muted(t, signed_in ? "Display name (other players see this)" : "Player name");
  ImGui::SetNextItemWidth(320.0f);
  // With EnterReturnsTrue the call returns true on Enter, not on each change. That is why the line
  // after it asks IsItemEdited to learn that the user typed and the old error no longer applies.
  const bool entered =
      ImGui::InputText("##player_name", model->player_name_copy, sizeof model->player_name_copy,
                       ImGuiInputTextFlags_EnterReturnsTrue);
  if (ImGui::IsItemEdited()) model->name_error[0] = '\0';
  warn_wrapped(t, model->name_error, 320.0f);
  ImGui::Spacing();
  if (ImGui::Button("Cancel", ImVec2(120, 0))) {
    netplay_cancel_player_name(model);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  ImGui::BeginDisabled(!model->player_name_copy[0]);
  const bool save = ImGui::Button("Save", ImVec2(120, 0));
  ImGui::EndDisabled();
  // Enter does not pass through the disabled Save button, so the empty name has to be ruled out
  // again here.
  if ((save || (entered && model->player_name_copy[0])) && netplay_save_player_name(model))
    ImGui::CloseCurrentPopup();
  if (!model->name_dialog_open && ImGui::IsPopupOpen("Player Name")) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void dialog_network_settings(LauncherModel* model, const UiTheme& t) {
  if (!begin_dialog("Network Settings", model->network_settings_open, 520.0f)) return;
  muted(t, "Lobby server URL");
  ImGui::SetNextItemWidth(440.0f);
  const bool entered =
      ImGui::InputText("##lobby_server_url", model->lobby_url_edit, sizeof model->lobby_url_edit,
                       ImGuiInputTextFlags_EnterReturnsTrue);
  if (ImGui::Button("Cancel", ImVec2(120, 0))) {
    const NetplayOps* ops = netplay_table(model);
    const char* url = (ops && ops->lobby_url) ? ops->lobby_url(ops->user_data) : nullptr;
    // Cancel puts the table's current address back in the edit buffer, so an abandoned edit does
    // not reappear the next time the dialog is opened. Without a table address the buffer becomes
    // empty, which disables Save.
    std::snprintf(model->lobby_url_edit, sizeof model->lobby_url_edit, "%s", url ? url : "");
    model->network_settings_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  ImGui::BeginDisabled(!model->lobby_url_edit[0]);
  const bool save = ImGui::Button("Save", ImVec2(120, 0));
  ImGui::EndDisabled();
  if (save || (entered && model->lobby_url_edit[0])) {
    // The save function clears network_settings_open itself, so only the popup remains to be
    // closed here. Enter on an empty field never gets this far.
    netplay_network_settings_save(model);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// The advertised address: read-only with one local address, a combo with several.
void host_address_combo(LauncherModel* model) {
  // Called by host_address_row only with two or more local addresses, so the current index, 0 when
  // nothing matches, has an entry behind it.
  const int32_t current = host_address_current(model);
  const std::string preview = host_address_item(model->local_addresses[current]);
  // EndCombo may be called only when BeginCombo returned true, hence the early return for a closed
  // combo.
  if (!ImGui::BeginCombo("##host_ip", preview.c_str())) return;
  for (int32_t i = 0; i < model->local_address_count; ++i) {
    // The index keeps two entries with the same text apart; Dear ImGui would otherwise give both
    // the same id.
    ImGui::PushID(i);
    if (ImGui::Selectable(host_address_item(model->local_addresses[i]).c_str(), i == current)) {
      char chosen[64];
      std::snprintf(chosen, sizeof chosen, "%s", model->local_addresses[i].address);
      // The choice is stored twice: advertised_ip is what host_address_current matches on the next
      // frame to mark the entry, and preferred_ip records the user's pick. Both are set before the
      // settings are saved, so the save sees them together.
      std::snprintf(model->advertised_ip, sizeof model->advertised_ip, "%s", chosen);
      std::snprintf(model->preferred_ip, sizeof model->preferred_ip, "%s", chosen);
      netplay_settings_save(model);
    }
    ImGui::PopID();
  }
  ImGui::EndCombo();
}

void host_address_row(LauncherModel* model, const UiTheme& t) {
  if (!ImGui::BeginTable("##host_lan_conn", 2)) return;
  ImGui::TableSetupColumn("ip", ImGuiTableColumnFlags_WidthFixed, 300.0f);
  ImGui::TableSetupColumn("port", ImGuiTableColumnFlags_WidthFixed, 120.0f);
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  muted(t, "Advertised IP Address");
  ImGui::TableNextColumn();
  muted(t, "Port");
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  // A width of -1 stretches the field to the right edge of its column, so the table's fixed 300
  // and 120 set the sizes.
  ImGui::SetNextItemWidth(-1);
  // With no address or just one there is nothing to choose, so the field is read-only and still
  // lets the user select and copy the text.
  if (model->local_address_count < 2)
    ImGui::InputText("##host_ip", model->advertised_ip, sizeof model->advertised_ip,
                     ImGuiInputTextFlags_ReadOnly);
  else
    host_address_combo(model);
  ImGui::TableNextColumn();
  ImGui::SetNextItemWidth(-1);
  ImGui::InputText("##host_port", model->host_port, sizeof model->host_port,
                   ImGuiInputTextFlags_CharsDecimal);
  // Saves once when the field is left after a change, not on every digit typed.
  if (ImGui::IsItemDeactivatedAfterEdit()) netplay_settings_save(model);
  ImGui::EndTable();
}

void host_name_row(LauncherModel* model, const UiTheme& t) {
  muted(t, "Lobby name");
  ImGui::SetNextItemWidth(430.0f);
  ImGui::InputText("##host_lobby_name", model->lobby_name, sizeof model->lobby_name);
  // The error speaks of the name as it was, so the first edit removes it.
  if (ImGui::IsItemEdited()) model->host_name_error[0] = '\0';
  warn_wrapped(t, model->host_name_error, 430.0f);
  ImGui::Spacing();
}

// The Lobby Type row of a table with linked lobbies; the kind after this frame's choice,
// whose seats become the model's maximum.
int32_t host_kind_row(LauncherModel* model, const UiTheme& t, const NetplayOps* ops) {
  // ops is used without a null check: dialog_host_lobby calls this only when host_lobby_kind_shown
  // was true, which needs a table.
  void* u = ops->user_data;
  const int32_t shown = host_lobby_kind(ops);
  muted(t, "Lobby Type");
  ImGui::SetNextItemWidth(220.0f);
  if (ImGui::BeginCombo("##host_lobby_kind", host_lobby_kind_name(shown))) {
    for (int32_t i = 0; i < 2; ++i)
      if (ImGui::Selectable(host_lobby_kind_name(i), shown == i) && ops->set_lobby_kind)
        ops->set_lobby_kind(u, i);
    ImGui::EndCombo();
  }
  // The kind is asked for again after the combo, so the hint, the seats and the returned value
  // follow what the table now reports and not what was clicked. If the table keeps its old kind,
  // the row stays in step with it.
  const int32_t kind = host_lobby_kind(ops);
  if (kind == 1) {
    ImGui::SameLine();
    muted(t, "P1/P2 on console A, P3/P4 on console B");
  }
  // Overwrites any earlier seat choice on every frame the row is shown. Kind 1 gives 4 and the
  // other kinds 2; host_seats_row then fits that to the seat limit and locks it.
  model->lobby_max_players = kind == 1 ? 4 : 2;
  ImGui::Spacing();
  return kind;
}

void host_seats_row(LauncherModel* model, const UiTheme& t, bool kind_shown, int32_t kind) {
  // Must run after host_kind_row, which sets lobby_max_players for this frame. The value is
  // clamped and written back before the combo is drawn, so the preview and the marked entry agree
  // with the model. For example, a stored 6 with a limit of 4 becomes 4, and the list then offers
  // 2, 3 and 4.
  const int32_t limit = netplay_host_seat_limit(model);
  const HostLobbySeats seats = host_lobby_seats(kind_shown, kind, limit, model->lobby_max_players);
  model->lobby_max_players = seats.max_players;
  muted(t, "Max Players");
  ImGui::BeginDisabled(seats.fixed);
  char preview[16];
  std::snprintf(preview, sizeof preview, "%d", int(model->lobby_max_players));
  ImGui::SetNextItemWidth(140.0f);
  if (ImGui::BeginCombo("##host_max_players", preview)) {
    for (int32_t n = 2; n <= limit; ++n) {
      char text[16];
      std::snprintf(text, sizeof text, "%d", int(n));
      if (ImGui::Selectable(text, n == model->lobby_max_players)) model->lobby_max_players = n;
    }
    ImGui::EndCombo();
  }
  ImGui::EndDisabled();
  if (seats.note) {
    ImGui::SameLine();
    muted(t, seats.note);
  }
}

void host_spectators_row(const UiTheme& t, const NetplayOps* ops) {
  void* u = ops->user_data;
  ImGui::Spacing();
  // Both spectator callbacks are called directly because host_lobby_offers_spectators has already
  // checked them. The box is read from the table each frame and the model keeps no copy.
  bool allowed = ops->spectators_allowed(u) != 0;
  if (ImGui::Checkbox("Allow Spectators", &allowed))
    ops->set_spectators_allowed(u, allowed ? 1 : 0);
  ImGui::SameLine();
  ImGui::TextColored(theme_colour(t.text_dim), "up to %d, on top of the players", 4);
}

// Cancel and Create Lobby, and the host's error under them.
void host_buttons(LauncherModel* model, const UiTheme& t) {
  if (ImGui::Button("Cancel", ImVec2(120, 0))) {
    netplay_clear_host_error(model);
    model->host_dialog_open = 0;
    // The password is wiped at once on Cancel, without waiting for the closed branch of
    // dialog_host_lobby on a later frame.
    netplay_wipe_secret(model->host_password, sizeof model->host_password);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  ImGui::BeginDisabled(!netplay_can_create_lobby(model));
  const bool create = ImGui::Button("Create Lobby", ImVec2(150, 0));
  ImGui::EndDisabled();
  const char* blocked = host_lobby_create_blocked(model);
  // IsItemHovered refers to the last item drawn, so this has to stay directly after the Create
  // Lobby button. The flag is needed because a disabled item does not normally count as hovered,
  // and the tooltip is there to explain the disabled state.
  if (blocked && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", blocked);
  // The popup closes only if the lobby was created. On a failure it stays open with the fields
  // intact, and the line below shows the host error.
  if (create && netplay_create_lobby(model)) ImGui::CloseCurrentPopup();
  warn_wrapped(t, netplay_host_error(model), 480.0f);
}

void dialog_host_lobby(LauncherModel* model, const UiTheme& t) {
  if (!begin_dialog("Host Lobby", model->host_dialog_open, 520.0f)) {
    // Runs on each frame the dialog is not showing, so an old error cannot greet the user at the
    // next opening. The password is wiped here only once the flag is clear, which covers closings
    // that did not go through Cancel; testing its first character avoids wiping an empty buffer
    // every frame.
    netplay_clear_host_error(model);
    if (!model->host_dialog_open && model->host_password[0])
      netplay_wipe_secret(model->host_password, sizeof model->host_password);
    return;
  }
  const NetplayOps* ops = netplay_table(model);
  host_name_row(model, t);
  const bool kind_shown = host_lobby_kind_shown(ops);
  // Without the kind row the kind is taken as 0 and the model's own seat count stands, subject to
  // the limit. The order matters: the kind row sets the seats that the next row reads.
  const int32_t kind = kind_shown ? host_kind_row(model, t, ops) : 0;
  host_seats_row(model, t, kind_shown, kind);
  if (host_lobby_offers_spectators(model, ops)) host_spectators_row(t, ops);
  ImGui::Spacing();
  host_address_row(model, t);
  ImGui::Spacing();
  muted(t, "Password (optional)");
  ImGui::SetNextItemWidth(430.0f);
  ImGui::InputText("##host_password", model->host_password, sizeof model->host_password,
                   ImGuiInputTextFlags_Password);
  ImGui::Spacing();
  host_buttons(model, t);
  if (!model->host_dialog_open && ImGui::IsPopupOpen("Host Lobby")) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void dialog_join_lobby(LauncherModel* model, const UiTheme& t) {
  if (!begin_dialog("Join Lobby", model->join_lobby_open)) {
    // join_password is shared with Join Direct, so it is wiped only when neither dialog is open.
    // Testing join_lobby_open alone would empty the Join Direct password field on every frame
    // while the user types in it.
    if (!model->join_lobby_open && !model->join_direct_open && model->join_password[0])
      netplay_wipe_secret(model->join_password, sizeof model->join_password);
    return;
  }
  ImGui::TextUnformatted("Password");
  ImGui::SetNextItemWidth(320.0f);
  ImGui::InputText("##join_password", model->join_password, sizeof model->join_password,
                   ImGuiInputTextFlags_Password);
  warn_wrapped(t, model->netplay_status, 320.0f);
  if (ImGui::Button("Cancel", ImVec2(120, 0))) {
    model->join_lobby_open = 0;
    netplay_wipe_secret(model->join_password, sizeof model->join_password);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  // A failed join leaves the popup and the typed password in place, and netplay_status above the
  // buttons can then tell the user why.
  if (ImGui::Button("Join", ImVec2(120, 0)) && netplay_join_with_password(model))
    ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void dialog_join_direct(LauncherModel* model, const UiTheme& t) {
  // There is no wipe in this closed branch: dialog_join_lobby runs every frame too, tests both
  // flags and clears the shared password after any closing that did not go through Cancel.
  if (!begin_dialog("Join Direct", model->join_direct_open, 520.0f)) return;
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(
      "Join a LAN/Direct IP lobby by IP (or pick a LAN row from the lobby list after Refresh "
      "\xE2\x80\x94 hosts "
      "announce via UDP broadcast). The host must create with LAN/Direct IP Only checked and keep "
      "the waiting "
      "room open. Use their LAN IP on the same network, or their Public IP with UDP port-forwarded "
      "to the host "
      "PC. Online (Ostrel) lobbies: join from the server list instead.");
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  ImGui::SetNextItemWidth(280.0f);
  ImGui::InputText("Host IP", model->direct_host, sizeof model->direct_host);
  ImGui::SetNextItemWidth(160.0f);
  ImGui::InputText("Port", model->direct_port, sizeof model->direct_port,
                   ImGuiInputTextFlags_CharsDecimal);
  ImGui::SetNextItemWidth(280.0f);
  ImGui::InputText("Password (optional)", model->join_password, sizeof model->join_password,
                   ImGuiInputTextFlags_Password);
  ImGui::Spacing();
  warn_wrapped(t, model->netplay_status, 480.0f);
  if (ImGui::Button("Cancel", ImVec2(120, 0))) {
    model->join_direct_open = 0;
    netplay_wipe_secret(model->join_password, sizeof model->join_password);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  // The button is disabled until netplay_can_join_direct agrees; after a click,
  // netplay_join_direct still decides whether the popup may close.
  ImGui::BeginDisabled(!netplay_can_join_direct(model));
  const bool join = ImGui::Button("Join Direct", ImVec2(140, 0));
  ImGui::EndDisabled();
  if (join && netplay_join_direct(model)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void automatch_queue_list(LauncherModel* model, const UiTheme& t, const NetplayOps* ops) {
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460.0f);
  ImGui::TextUnformatted(
      "Pick a queue. The server owns these settings for the whole match -- both players agreed "
      "to them by queueing here, so neither side can change them once a pair is found.");
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  // The queues are copies held for the rest of the function, so the id and texts used below stay
  // valid even if joining a queue changes the table's own list.
  const std::vector<AutomatchQueue> queues = automatch_queues(ops);
  for (size_t i = 0; i < queues.size(); ++i) {
    const AutomatchQueue& q = queues[i];
    // Ids come from the index, so two queues with the same label still have separate buttons.
    ImGui::PushID(int(i));
    if (ImGui::Button(automatch_queue_label(q), ImVec2(280, 34))) {
      // Joining goes by the queue's id because the index may differ from the table's when an entry
      // was left out. The picker then closes, and a later offer appears in the separate Match
      // found popup.
      netplay_join_automatch_queue(model, q.id);
      model->automatch_open = 0;
      ImGui::CloseCurrentPopup();
    }
    if (q.description[0]) muted(t, q.description);
    if (q.release[0]) ImGui::TextColored(theme_colour(t.text_dim), "Release %s", q.release);
    ImGui::Spacing();
    ImGui::PopID();
  }
  if (queues.empty())
    ImGui::TextColored(theme_colour(t.warn), "This server has no automatch queues.");
  if (ImGui::Button("Cancel", ImVec2(120, 0))) {
    model->automatch_open = 0;
    ImGui::CloseCurrentPopup();
  }
}

void match_offer_lines(const UiTheme& t, const MatchOffer* offer, const MatchFoundTexts& m) {
  // offer points to the caller's zeroed buffer even when the table gave none, so m.have and not
  // the pointer tells whether its fields mean anything. The line drawn here keeps the popup from
  // being blank above its buttons.
  if (!m.have) {
    ImGui::TextUnformatted("An opponent is ready.");
    return;
  }
  netplay_flag_label(&t, offer->country);
  char name[128];
  emoji_prepare_text(m.name.c_str(), name, sizeof name);
  ImGui::TextUnformatted(name);
  if (!m.handle.empty()) {
    ImGui::SameLine();
    ImGui::TextColored(theme_colour(t.text_dim), "%s", m.handle.c_str());
  }
  ImGui::Spacing();
  if (!m.queue.empty()) ImGui::TextColored(theme_colour(t.text_dim), "%s", m.queue.c_str());
  muted(t, m.latency.c_str());
}

void match_answer(const UiTheme& t, const NetplayOps* ops, const MatchFoundTexts& m) {
  void* u = ops->user_data;
  // Once the player has accepted, only the wait is drawn. Returning here keeps both buttons away,
  // so the answer cannot be given twice.
  if (m.waiting) {
    ImGui::TextColored(theme_colour(t.link), "%s", m.waiting_text.c_str());
    ImGui::Spacing();
    muted(t, "If they decline you go back to the front of the queue, not the back.");
    return;
  }
  // The countdown needs an offer's data, but the buttons below do not: an offer whose details
  // could not be read can still be accepted or declined.
  if (m.have)
    ImGui::TextColored(theme_colour(m.auto_decline_warn ? t.warn : t.text), "%s",
                       m.auto_decline.c_str());
  ImGui::Spacing();
  // Neither button closes the popup. The answer goes to the table, and dialog_match_found reacts
  // to the state it reports afterwards: waiting text, or closing when the offer is gone.
  if (ImGui::Button("Accept", ImVec2(140, 34)) && ops->answer_match_offer)
    ops->answer_match_offer(u, 1);
  ImGui::SameLine();
  if (ImGui::Button("Decline", ImVec2(140, 34)) && ops->answer_match_offer)
    ops->answer_match_offer(u, 0);
  muted(t, "Declining or letting this lapse puts you on a short queue cooldown.");
}

// "Match found": opens with an offer, closes when the table has none.
void dialog_match_found(LauncherModel* model, const UiTheme& t, const NetplayOps* ops) {
  void* u = ops->user_data;
  const int32_t state = ops->automatch_state ? ops->automatch_state(u) : 0;
  const bool offer_state = automatch_offer_state(state);
  // match_found_open remembers that the popup was opened for this offer, so OpenPopup is called
  // once and not every frame. Moving from the offer to the waiting state keeps the same popup,
  // since both count as an offer state. When the offer ends the flag is cleared, which lets the
  // next one open it again.
  if (offer_state && !model->match_found_open) {
    model->match_found_open = 1;
    ImGui::OpenPopup("Match found");
  } else if (!offer_state) {
    model->match_found_open = 0;
  }
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing,
                          ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal("Match found", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  // CloseCurrentPopup acts on the popup being drawn, so a popup whose offer has ended must be
  // begun once more to be closed. EndPopup is still required because BeginPopupModal returned
  // true.
  if (!offer_state) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  MatchOffer offer;
  // Zeroed first and the text fields terminated after the call, so every field has a defined value
  // and a text that fills its array still ends inside it.
  std::memset(&offer, 0, sizeof offer);
  const bool have = ops->get_match_offer && ops->get_match_offer(u, &offer);
  offer.name[sizeof offer.name - 1] = offer.handle[sizeof offer.handle - 1] =
      offer.queue[sizeof offer.queue - 1] = '\0';
  offer.country[sizeof offer.country - 1] = '\0';
  // Null stands for a failed fetch: match_found_texts then gives only the state's texts, and the
  // popup falls back to its general wording.
  const MatchFoundTexts m = match_found_texts(have ? &offer : nullptr, state);
  match_offer_lines(t, &offer, m);
  ImGui::Spacing();
  match_answer(t, ops, m);
  ImGui::EndPopup();
}

void dialog_automatch(LauncherModel* model, const UiTheme& t) {
  const NetplayOps* ops = netplay_table(model);
  // The queue list and Match found both use the table without checking it, so this test covers
  // them.
  if (!ops) return;
  if (begin_dialog("Automatch", model->automatch_open)) {
    automatch_queue_list(model, t, ops);
    ImGui::EndPopup();
  }
  // Runs whether or not the picker is open, because an offer arrives after the picker has closed.
  // It also comes after EndPopup, which keeps Match found from being nested inside the Automatch
  // popup.
  dialog_match_found(model, t, ops);
}

void dialog_ignored_blocked(LauncherModel* model, const UiTheme& t) {
  if (!begin_dialog("Ignored & Blocked", model->moderation_open, 520.0f)) return;
  if (moderation_count(&model->moderation) > 0) {
    muted(t,
          "Names are only labels -- the list follows the account, so renaming does not escape it.");
    ImGui::Spacing();
    if (ImGui::BeginTable("##mod_list", 3, ImGuiTableFlags_RowBg)) {
      ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch);
      ImGui::TableSetupColumn("State", ImGuiTableColumnFlags_WidthFixed, 90.0f);
      ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90.0f);
      for (int32_t i = 0; i < moderation_count(&model->moderation); ++i) {
        char id[40], name[64];
        int32_t state = 0;
        // The skip comes before PushID and TableNextRow, so an entry that cannot be read leaves
        // neither an unmatched id nor an empty row.
        if (!moderation_entry(&model->moderation, i, id, sizeof id, name, sizeof name, &state))
          continue;
        ImGui::PushID(i);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        char shown[128];
        // The placeholder is for display only; Remove below passes on the stored name, even if it
        // is empty.
        emoji_prepare_text(name[0] ? name : "(unknown)", shown, sizeof shown);
        ImGui::TextUnformatted(shown);
        ImGui::TableNextColumn();
        if (state == kModerationBlocked)
          ImGui::TextColored(theme_colour(t.warn), "Blocked");
        else
          muted(t, "Ignored");
        ImGui::TableNextColumn();
        const bool remove = ImGui::Button("Remove", ImVec2(84, 0));
        // Popped before the test so that the break below cannot leave the id on the stack.
        ImGui::PopID();
        if (remove) {
          // State 0 takes the entry off the list. The loop stops afterwards because the indexes
          // may have shifted; the next frame draws the list afresh. id and name are local copies,
          // so they do not depend on the entry being removed.
          moderation_set(&model->moderation, id, name, 0);
          break;
        }
      }
      ImGui::EndTable();
    }
  } else {
    muted(t, "Nobody is ignored or blocked.");
    muted(t, "Right-click a player's name to add one.");
  }
  ImGui::Spacing();
  if (ImGui::Button("Close", ImVec2(120, 0))) {
    model->moderation_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void dialog_report(LauncherModel* model, const UiTheme& t) {
  if (!begin_dialog("Report Message", model->report_open, 520.0f)) return;
  muted(t, "Reporting a message from");
  ImGui::SameLine(0.0f, 5.0f);
  char player[128];
  emoji_prepare_text(model->report_player, player, sizeof player);
  ImGui::TextUnformatted(player);
  ImGui::Spacing();
  // The reason is used as an index for the label, so a value outside 0 to kReportReasonCount - 1
  // falls back to the first reason before anything reads it.
  if (model->report_reason < 0 || model->report_reason >= kReportReasonCount)
    model->report_reason = 0;
  muted(t, "Reason");
  ImGui::SetNextItemWidth(260.0f);
  if (ImGui::BeginCombo("##report_reason", netplay_report_reason_label(model->report_reason))) {
    for (int32_t i = 0; i < kReportReasonCount; ++i)
      if (ImGui::Selectable(netplay_report_reason_label(i), i == model->report_reason))
        model->report_reason = i;
    ImGui::EndCombo();
  }
  ImGui::Spacing();
  muted(t, "Anything to add (optional)");
  ImGui::SetNextItemWidth(460.0f);
  ImGui::InputTextWithHint("##report_note", "What happened, in a sentence", model->report_note,
                           sizeof model->report_note);
  ImGui::Spacing();
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460.0f);
  muted(t,
        "The server already has the message and records its own copy, along with a little of the "
        "conversation "
        "around it. Nothing is sent from here except the reason and your note.");
  ImGui::PopTextWrapPos();
  // Drawn above the buttons, so an error set by this frame's Send Report shows on the next frame.
  if (model->report_error[0]) {
    ImGui::Spacing();
    ImGui::TextColored(theme_colour(t.warn), "%s", model->report_error);
  }
  ImGui::Spacing();
  if (ImGui::Button("Cancel", ImVec2(120, 0))) {
    model->report_open = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  const NetplayOps* ops = netplay_table(model);
  // Sending needs a table that takes reports and the id of a message; the note may stay empty and
  // does not hold the button back.
  ImGui::BeginDisabled(!(ops && ops->report_messages && model->report_message_id[0]));
  const bool send = ImGui::Button("Send Report", ImVec2(150, 0));
  ImGui::EndDisabled();
  // The popup stays open when sending fails, keeping the reason and note for another try.
  if (send && netplay_send_report(model)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace

void netplay_network_settings_save(LauncherModel* model) {
  const NetplayOps* ops = netplay_table(model);
  // The table gets the new address before the connect call below, so the connection starts with it
  // in place. The flag is cleared last and regardless of how connecting goes, so the dialog does
  // not wait for the server.
  if (ops && ops->set_lobby_url) ops->set_lobby_url(ops->user_data, model->lobby_url_edit);
  netplay_settings_save(model);
  netplay_connect_lobby_server(model);
  model->network_settings_open = 0;
}

void page_online_dialogs(LauncherModel* model, const UiTheme* theme) {
  // Without the netplay option no dialog function runs, so a flag that is set has no effect.
  if (!model || !theme || !model->offer.netplay_option) return;
  dialog_player_name(model, *theme);
  dialog_network_settings(model, *theme);
  dialog_host_lobby(model, *theme);
  dialog_join_lobby(model, *theme);
  dialog_join_direct(model, *theme);
  dialog_automatch(model, *theme);
  dialog_ignored_blocked(model, *theme);
  dialog_report(model, *theme);
}

bool page_online_view(LauncherModel* model, const UiTheme* theme) {
  // True tells the caller that the current view was an online one and has been drawn; false means
  // nothing was drawn.
  if (!model || !theme) return false;
  switch (model->view) {
    case kViewOnlineMode:
      netplay_page_mode(model, *theme);
      return true;
    case kViewSignInWait:
      netplay_page_sign_in(model, *theme);
      return true;
    case kViewLobbyBrowser:
      netplay_page_lobbies(model, *theme);
      return true;
    case kViewLobbyRoom:
      netplay_page_lobby_room(model, *theme);
      return true;
    default:
      return false;
  }
}

bool page_online_main_bar(LauncherModel* model, const UiTheme* theme, ImVec2 top, float width,
                          float row_top, float row_height) {
  // Only the lobby room and the lobby browser put their own controls in the main bar. For other
  // views, or without the netplay option, the result is false and nothing is drawn.
  if (!model || !theme || !model->offer.netplay_option) return false;
  if (model->view == kViewLobbyRoom) {
    netplay_room_controls(model, *theme, top.x, row_top, width, row_height);
    return true;
  }
  if (model->view == kViewLobbyBrowser) {
    netplay_lobby_footer(model, *theme, top, width, row_top);
    return true;
  }
  return false;
}

double netplay_ui_now(const LauncherModel* model) {
  // A clock set in model->pages replaces Dear ImGui's time, so timed behaviour can be driven from
  // outside. A null model is allowed and uses ImGui's clock.
  return model && model->pages.ui_clock ? model->pages.ui_clock() : ImGui::GetTime();
}
