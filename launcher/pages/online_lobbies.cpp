// The mode chooser (view 8), the sign-in wait (view 9), the lobby browser (view 3) with the
// players online and the server chat, and the browser's footer in the main bar.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_model.h"
#include "launcher/online/moderation.h"
#include "launcher/online/net_settings.h"
#include "launcher/online/netplay_errors.h"
#include "launcher/online/netplay_flow.h"
#include "launcher/online/netplay_rooms.h"
#include "launcher/pages/lobby_browser_rules.h"
#include "launcher/pages/lobby_footer_rules.h"
#include "launcher/pages/online_pages.h"
#include "launcher/pages/online_shared.h"
#include "launcher/pages/setting_rows.h"
#include "launcher/play_readiness.h"
#include "launcher/window/emoji_text.h"
#include "launcher/window/imgui_compat.h"
#include "launcher/window/ui_kit.h"

namespace {


// Sign-in counts as offered only when the table has all three callbacks and sign_in_available also
// says yes. A null table or a missing callback gives false, and the mode page then sends the
// player online as a guest. A true result also proves that ops is not null, which
// netplay_page_mode relies on further down.
bool sign_in_offered(const NetplayOps* ops) {
  return ops && ops->sign_in_state && ops->begin_sign_in && ops->sign_in_available &&
         ops->sign_in_available(ops->user_data);
}

// A missing table or callback reads as 0, which both pages treat as idle. As the pages use the
// values, 1 is a check or sign-in still running, 2 is signed in, and 3 is a failure whose text
// comes from sign_in_error.
int32_t sign_in_state(const NetplayOps* ops) {
  return (ops && ops->sign_in_state) ? ops->sign_in_state(ops->user_data) : 0;
}

// Folds a null table, a null callback and a null result into "", so callers can test the first
// character or pass the result to %s without a null check.
const char* ops_text(const NetplayOps* ops, NetplayTextFn fn) {
  const char* t = (ops && fn) ? fn(ops->user_data) : nullptr;
  return t ? t : "";
}

// Shared last step into online play, from the mode card and from the sign-in page. Clearing
// lobby_server_contacted makes the browser start as not yet contacted, and the status text set
// here is what lobby_list_child shows above the list until something replaces or clears it.
void go_online(LauncherModel* model) {
  model->netplay_mode = kNetplayModeOnline;
  model->lobby_server_contacted = 0;
  std::snprintf(model->netplay_status, sizeof model->netplay_status,
                "Connecting to lobby server\xE2\x80\xA6");
  model_set_view(model, kViewLobbyBrowser);
}

// One card of the mode chooser. A disabled card keeps its place and its description, which
// says why it is waiting, but shows it cannot be picked: no hover colours, its frame and
// title faded to the style's disabled alpha, the title in the muted colour, and the
// not-allowed mouse cursor over it. The description stays at full strength to be read.
bool mode_card(const UiTheme& t, const char* id, const char* title, const char* text, float width,
               int kind, bool enabled) {
  // Both cards name their button "##card", so the pushed id is what keeps their ImGui ids apart.
  ImGui::PushID(id);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  // The disabled block closes before any drawing. GetColorU32 multiplies by the style alpha, which
  // BeginDisabled lowers, so drawing inside the block would fade the description too and fade the
  // frame and title twice.
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::InvisibleButton("##card", ImVec2(width, 150.0f));
  ImGui::EndDisabled();
  // IsItemActive keeps the card lit while the mouse button is held, even if the pointer slides off
  // it.
  const bool hot = enabled && (ImGui::IsItemHovered() || ImGui::IsItemActive());
  // A plain IsItemHovered reports false for a disabled item, so the flag is needed for the
  // not-allowed cursor to appear at all.
  if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetMouseCursor(ImGuiMouseCursor_NotAllowed);
  const float fade = enabled ? 1.0f : ImGui::GetStyle().DisabledAlpha;
  const auto packed = [fade](const ThemeColor& c) {
    ImVec4 v = theme_colour(c);
    v.w *= fade;
    return ImGui::GetColorU32(v);
  };
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 q(p.x + width, p.y + 150.0f);
  dl->AddRectFilled(p, q, packed(hot ? t.control_hover : t.panel_bg), 10.0f);
  const ThemeColor& edge = hot ? (kind == 0 ? t.link : t.accent) : t.border;
  dl->AddRect(p, q, packed(edge), 10.0f, 0, hot ? 2.0f : 1.0f);
  const ThemeColor& title_colour = !enabled ? t.text_dim : kind == 0 ? t.text : t.link;
  dl->AddText(ImVec2(p.x + 20, p.y + 18), packed(title_colour), title);
  // The last argument is the wrap width: 20 pixels of margin on each side, so a 420-pixel card
  // wraps its text at 380.
  dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(p.x + 20, p.y + 50),
              ImGui::GetColorU32(theme_colour(t.text_dim)), text, nullptr, width - 40.0f);
  ImGui::SetCursorScreenPos(ImVec2(p.x, q.y + 14.0f));
  ImGui::PopID();
  return clicked;
}

void heading(const UiTheme& t, const char* text) {
  ImGui::TextColored(theme_colour(t.link), "%s", text);
}

// Draws nothing unless there are at least two sizes to choose from. Otherwise it works directly on
// the stored setting, both for the clamp and for the selection.
void view_size_combo(LauncherModel* model) {
  if (!model->offer.netplay_view_sizes || model->offer.netplay_view_size_count <= 1) return;
  int32_t& chosen = model->settings.netplay_view_size;
  // The stored index may not fit the sizes now on offer and is used as an array index just below.
  // With three sizes, a stored 5 becomes 2 and a stored -1 becomes 0, and the corrected value
  // stays in the settings.
  chosen = std::clamp(chosen, 0, model->offer.netplay_view_size_count - 1);
  ImGui::SetNextItemWidth(200.0f);
  if (ImGui::BeginCombo("Your display##netplay_view", model->offer.netplay_view_sizes[chosen])) {
    for (int32_t i = 0; i < model->offer.netplay_view_size_count; ++i)
      if (ImGui::Selectable(model->offer.netplay_view_sizes[i], i == chosen)) chosen = i;
    ImGui::EndCombo();
  }
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("Only changes your view. Other players can use a different size.");
  ImGui::Spacing();
}

// Calls online_count and get_online without testing them, so it may be drawn only when the table
// supplies both. netplay_page_lobbies reaches it only when the layout sets side.
void players_online(LauncherModel* model, const UiTheme& t, const NetplayOps* ops) {
  const int32_t count = ops->online_count(ops->user_data);
  heading(t, "PLAYERS ONLINE");
  ImGui::SameLine();
  // This is the count the callback reports, not the number of rows drawn. Entries that cannot be
  // read and blocked players are skipped below, so 5 can stand over four rows.
  ImGui::TextColored(theme_colour(t.text_dim), "%d", int(count));
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Players on the lobby server for this game.");
  if (count <= 0) {
    ImGui::TextColored(theme_colour(t.text_dim), "Nobody else is online for this game.");
    return;
  }
  // Pushed before BeginTable so the table takes the padding. The matching pop sits outside the if,
  // because it is owed even when BeginTable returns false, while EndTable is owed only when it
  // returned true.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 3));
  if (ImGui::BeginTable("netplay_online_table", 2)) {
    ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Where", ImGuiTableColumnFlags_WidthFixed, 72.0f);
    for (int32_t i = 0; i < count; ++i) {
      OnlinePlayer p;
      // Zeroed first, so a field the callback leaves alone reads as empty or 0.
      std::memset(&p, 0, sizeof p);
      if (!ops->get_online(ops->user_data, i, &p)) continue;
      // Each text field gets a terminator in its last byte before it is used as a C string,
      // whatever the callback wrote there.
      p.name[sizeof p.name - 1] = p.account_id[sizeof p.account_id - 1] =
          p.where[sizeof p.where - 1] = '\0';
      p.country[sizeof p.country - 1] = '\0';
      // The player's own row is exempt from the block check. This skip comes before PushID, so a
      // skipped row leaves the id stack balanced.
      if (!p.is_you && moderation_is_blocked(&model->moderation, p.account_id)) continue;
      ImGui::PushID(i);
      ImGui::TableNextRow(0, 26.0f);
      ImGui::TableNextColumn();
      netplay_flag_label(&t, p.country);
      char name[128];
      // An empty name is shown as "Player", so the row still has text to hover and to attach the
      // menu to.
      emoji_prepare_text(p.name[0] ? p.name : "Player", name, sizeof name);
      if (p.is_you) {
        ImGui::TextColored(theme_colour(t.link), "%s", name);
        ImGui::SameLine();
        ImGui::TextColored(theme_colour(t.text_dim), "(you)");
      } else {
        ImGui::TextUnformatted(name);
        // The menu gets the raw name, not the copy prepared for display. The message id is null
        // because this row stands for a player, not for a chat message.
        netplay_player_menu(model, &t, p.account_id, p.name, nullptr);
        // Blocked players were skipped above, so a player found here is listed but not blocked:
        // still visible, with a marker after the name.
        if (moderation_is_listed(&model->moderation, p.account_id)) {
          ImGui::SameLine();
          ImGui::TextColored(theme_colour(t.text_dim), "(ignored)");
        }
      }
      ImGui::TableNextColumn();
      // The hosting flag counts only inside a lobby; a player outside one reads "Browsing"
      // whatever that flag says.
      if (p.in_lobby) {
        if (p.hosting)
          ImGui::TextColored(theme_colour(t.ok), "Hosting");
        else
          ImGui::TextUnformatted("In lobby");
        // The hover test refers to the text just drawn, "Hosting" or "In lobby", so it has to stay
        // directly after the two branches.
        if (p.where[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", p.where);
      } else {
        ImGui::TextColored(theme_colour(t.text_dim), "Browsing");
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

// Draws the header even with no lobbies, then a placeholder row. A row can be selected with a
// click and joined with a double click or its Join button; both ways set lobby_index first,
// because netplay_join_selected takes only the model and finds its lobby there.
void lobby_table(LauncherModel* model, const UiTheme& t, const NetplayOps* ops, int32_t count) {
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(14, 3));
  if (ImGui::BeginTable("netplay_lobby_table", 5, ImGuiTableFlags_RowBg)) {
    ImGui::TableSetupColumn("Lobby", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Players", ImGuiTableColumnFlags_WidthFixed, 64.0f);
    ImGui::TableSetupColumn("Spectators", ImGuiTableColumnFlags_WidthFixed, 82.0f);
    ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 64.0f);
    ImGui::TableSetupColumn("Join", ImGuiTableColumnFlags_WidthFixed, 80.0f);
    ImGui::TableHeadersRow();
    // A row is 32 high in all: its cells hold what fits between the cell padding.
    constexpr float kRow = 32.0f;
    // With the vertical padding of 3 pushed above, this is 32 - 2 * 3 = 26 pixels, the height that
    // the selectable and the centring of each cell share.
    const float inner = kRow - 2.0f * ImGui::GetStyle().CellPadding.y;
    const float text_h = ImGui::GetTextLineHeight();
    if (count <= 0) {
      ImGui::TableNextRow(0, kRow);
      ImGui::TableNextColumn();
      ui_center_vertically(inner, text_h);
      ImGui::TextUnformatted("No lobbies yet - host one.");
    }
    for (int32_t i = 0; i < count; ++i) {
      LobbyInfo l;
      std::memset(&l, 0, sizeof l);
      // An entry that cannot be read is left out. Without a get_lobby callback no lobby row
      // appears, even when count is above 0.
      if (!ops->get_lobby || !ops->get_lobby(ops->user_data, i, &l)) continue;
      l.country[sizeof l.country - 1] = '\0';
      // Each row reuses the labels "##lobby_row" and "Join"; the index pushed here makes them
      // distinct.
      ImGui::PushID(i);
      ImGui::TableNextRow(0, kRow);
      ImGui::TableNextColumn();
      const ImVec2 cell = ImGui::GetCursorScreenPos();
      // The selectable covers the whole row. AllowItemOverlap lets the Join button drawn over it
      // take its own clicks, and AllowDoubleClick makes it report the second click too, which the
      // double-click test below needs.
      if (ImGui::Selectable("##lobby_row", model->lobby_index == i,
                            ImGuiSelectableFlags_SpanAllColumns |
                                ImGuiSelectableFlags_AllowItemOverlap |
                                ImGuiSelectableFlags_AllowDoubleClick,
                            ImVec2(0, inner))) {
        model->lobby_index = i;
        // The old message goes before the join call, not after it, so that any message the call
        // leaves in the status line is kept.
        model->netplay_status[0] = '\0';
        if (ImGui::IsMouseDoubleClicked(0)) netplay_join_selected(model);
      }
      // Back over the selectable from a fresh line, so the label does not take on the
      // selectable's line height below its centring offset.
      ImGui::SetCursorScreenPos(cell);
      ui_center_vertically(inner, text_h);
      netplay_flag_label(&t, l.country);
      char label[160], shown[256];
      // The label is built in one buffer and prepared for display into a larger one, which leaves
      // room if preparing makes it longer.
      netplay_lobby_label(&l, label, sizeof label);
      emoji_prepare_text(label, shown, sizeof shown);
      ImGui::TextUnformatted(shown);
      ImGui::TableNextColumn();
      ui_center_vertically(inner, text_h);
      ImGui::Text("%d/%d", int(l.players), int(l.max_players));
      ImGui::TableNextColumn();
      ui_center_vertically(inner, text_h);
      // Both the flag and a positive limit are needed: a lobby that allows spectators but has a
      // limit of 0 reads "No".
      if (l.spectators_allowed && l.max_spectators > 0)
        ImGui::Text("%d/%d", int(l.spectators), int(l.max_spectators));
      else
        ImGui::TextColored(theme_colour(t.text_dim), "No");
      ImGui::TableNextColumn();
      ui_center_vertically(inner, text_h);
      // A negative latency means no value is known and shows as a dash. 0 is a real reading and
      // shows as "0 ms".
      if (l.latency_ms >= 0)
        ImGui::Text("%d ms", int(l.latency_ms));
      else
        ImGui::TextColored(theme_colour(t.text_dim), "\xE2\x80\x94");
      ImGui::TableNextColumn();
      ui_center_vertically(inner, 24.0f);
      ImGui::BeginDisabled(!model_netplay_ready(model));
      if (ui_fitted_button("Join", ImVec2(64, 24))) {
        model->lobby_index = i;
        model->netplay_status[0] = '\0';
        netplay_join_selected(model);
      }
      ImGui::EndDisabled();
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

}  // namespace

// view_size_combo is local to this source file; this wrapper lets the lobby room page draw the
// same selector.
void netplay_view_size_selector(LauncherModel* model) { view_size_combo(model); }

// Draws the two cards side by side, then a line about the account below them. The LAN card goes
// straight to the browser; the online card goes there too, or to the sign-in page first, depending
// on the sign-in state read once near the top.
void netplay_page_mode(LauncherModel* model, const UiTheme& t) {
  const NetplayOps* ops = netplay_table(model);
  view_size_combo(model);
  // Pumped before the sign-in state is read, so the cards and the line below them reflect what
  // this call brought in.
  if (ops && ops->pump) ops->pump(ops->user_data);
  const float avail = ImGui::GetContentRegionAvail().x;
  // Above 900 pixels a card is 420 wide. Below that the two share the width: at 800 each gets (800
  // - 30) / 2 = 385, and with the 24-pixel gap between them the row takes 794.
  const float card = avail > 900.0f ? 420.0f : (avail - 30.0f) / 2.0f;
  heading(t, "NETPLAY");
  ImGui::Spacing();
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::min(760.0f, avail));
  ImGui::TextColored(theme_colour(t.text_dim),
                     "How do you want to play? You can change this any time by coming back here.");
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0, 18));
  const bool offered = sign_in_offered(ops);
  const int32_t state = sign_in_state(ops);
  const double now = netplay_ui_now(model);
  bool online_enabled = true;
  const char* online_text;
  if (offered && state == 1) {
    // 0 means the timer is not running, so a clock that reads exactly 0 is stored as 1e-9. The
    // online card then stays locked for five seconds: a check first seen at 12.0 unlocks it at
    // 17.0, even if the state is still 1.
    if (model->pages.saved_check_start == 0) model->pages.saved_check_start = now > 0 ? now : 1e-9;
    online_enabled = now - model->pages.saved_check_start >= 5.0;
    online_text =
        online_enabled
            ? "Find players on the lobby server. Sign in with Discord so your name is yours "
              "across sessions."
            : "Checking your saved sign-in\xE2\x80\xA6";
  } else {
    // Any other state stops the timer, so a later check gets its full five seconds again.
    model->pages.saved_check_start = 0;
    online_text =
        offered ? "Find players on the lobby server. Sign in with Discord so your name is yours "
                  "across sessions."
                : "Find players on the lobby server. This server does not offer sign-in, so you "
                  "will play as a guest.";
  }
  // Kept because mode_card moves the cursor below the card it drew. The second card and the line
  // under the row are both placed from this point.
  const ImVec2 row = ImGui::GetCursorPos();
  if (mode_card(
          t, "lan", "LAN / Direct IP",
          "Play with someone on your network, or connect straight to an address they give you. No "
          "account, no lobby server.",
          card, 0, true)) {
    model->netplay_mode = kNetplayModeLan;
    model->lobby_server_contacted = 0;
    model->netplay_status[0] = '\0';
    model_set_view(model, kViewLobbyBrowser);
  }
  ImGui::SetCursorPos(ImVec2(row.x + card + 24.0f, row.y));
  if (mode_card(t, "online", "Online Netplay", online_text, card, 1, online_enabled)) {
    // A signed-in player, or a server without sign-in, goes straight to the browser. Every other
    // state of a server that offers sign-in goes through the sign-in page.
    if (offered && state != 2)
      model_set_view(model, kViewSignInWait);
    else
      go_online(model);
  }
  // 190 is the card height of 150 plus a 40-pixel gap.
  ImGui::SetCursorPos(ImVec2(row.x, row.y + 190.0f));
  // Past this return ops is known to be non-null, so the callbacks below can be read from it
  // directly.
  if (!offered) return;
  if (state == 2) {
    ImGui::TextColored(theme_colour(t.text_dim), "Signed in as");
    ImGui::SameLine(0.0f, 6.0f);
    ImGui::TextColored(theme_colour(t.ok), "%s", ops_text(ops, ops->account_name));
  } else if (state == 1) {
    ImGui::TextColored(
        theme_colour(t.text_dim), "%s",
        online_enabled
            ? "Still checking your saved sign-in \xE2\x80\x94 you can continue as a guest."
            : "Checking your saved sign-in\xE2\x80\xA6");
  } else if (state == 3) {
    const char* err = ops_text(ops, ops->sign_in_error);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 760.0f);
    // The dash is added only when there is an error text to follow it; otherwise the line is just
    // "Not signed in".
    ImGui::TextColored(theme_colour(t.warn), "Not signed in%s%s", *err ? " \xE2\x80\x94 " : "",
                       err);
    ImGui::PopTextWrapPos();
  }
}

// Polls the sign-in once per draw and moves on by itself when it succeeds. State 1 shows the
// waiting text and later a retry; any other state shows the sign-in button, with the error below
// it in state 3.
void netplay_page_sign_in(LauncherModel* model, const UiTheme& t) {
  const NetplayOps* ops = netplay_table(model);
  if (ops && ops->pump) ops->pump(ops->user_data);
  const int32_t state = sign_in_state(ops);
  // Checked before anything is drawn, so the page gives way to the browser on the first draw that
  // sees the account signed in.
  if (state == 2) return go_online(model);
  heading(t, "SIGN IN");
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 640.0f);
  ImGui::TextUnformatted(
      "Signing in with Discord gives you a name that is yours across sessions and devices, on "
      "this server and any other that uses it.");
  ImGui::TextColored(
      theme_colour(t.text_dim),
      "Online play on this server needs an account. LAN and Direct IP do not \xE2\x80\x94 go back "
      "and pick those to play without signing in.");
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0, 16));
  const double now = netplay_ui_now(model);
  if (state == 1) {
    // Same convention as the saved sign-in timer: 0 means not running, so a clock reading of 0 is
    // stored as 1e-9.
    if (model->pages.discord_wait_start == 0) model->pages.discord_wait_start = now > 0 ? now : 1e-9;
    heading(t, "Waiting for Discord\xE2\x80\xA6");
    ImGui::TextColored(theme_colour(t.text_dim),
                       "Finish signing in on the page that opened in your browser. This screen "
                       "will move on by itself.");
    if (now - model->pages.discord_wait_start >= 10.0) {
      ImGui::TextColored(
          theme_colour(t.text_dim),
          "Still waiting. If the browser never opened, or you closed the page, start again:");
      if (ImGui::Button("Retry Discord Sign In", ImVec2(240, 36))) {
        // Restarting the timer hides the retry button for another ten seconds, which spaces out
        // repeated attempts.
        model->pages.discord_wait_start = now;
        if (ops && ops->begin_sign_in) ops->begin_sign_in(ops->user_data);
      }
    }
  } else {
    // Leaving state 1 stops the timer, so the next wait counts its ten seconds from its own start.
    model->pages.discord_wait_start = 0;
    // The button comes first in the condition because the call also draws it. Testing the callback
    // first would make the button vanish when there is none.
    if (ImGui::Button("Sign in with Discord", ImVec2(240, 40)) && ops && ops->begin_sign_in)
      ops->begin_sign_in(ops->user_data);
    if (state == 3) {
      // Unlike on the mode page, ops can still be null here, so it is tested before the callback
      // is read from it.
      const char* err = ops_text(ops, ops ? ops->sign_in_error : nullptr);
      if (*err) ImGui::TextColored(theme_colour(t.warn), "%s", err);
    }
  }
  ImGui::Dummy(ImVec2(0, 20));
  if (ImGui::Button("Back", ImVec2(120, 34))) model_set_view(model, kViewOnlineMode);
}

namespace {

void lobby_list_child(LauncherModel* model, const UiTheme& t, const NetplayOps* ops,
                      const LobbyBrowserLayout& l) {
  void* u = ops->user_data;
  ImGui::BeginChild("netplay_lobbies", ImVec2(l.list_width, l.list_height), false,
                    ImGuiWindowFlags_NoBackground);
  heading(t, "LOBBIES");
  if (model->netplay_status[0]) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextColored(theme_colour(t.warn), "%s", model->netplay_status);
    ImGui::PopTextWrapPos();
  }
  ImGui::Spacing();
  // The block list and the play mode are handed over before lobby_count and get_lobby are called,
  // so that both are in place when this draw reads the list.
  netplay_push_block_list(model);
  if (ops->set_play_mode) ops->set_play_mode(u, lobby_browser_play_mode(model));
  // No lobby_count callback counts as zero lobbies, which shows the table's placeholder row.
  lobby_table(model, t, ops, ops->lobby_count ? ops->lobby_count(u) : 0);
  ImGui::EndChild();
}

// Must directly follow lobby_list_child: the SameLine here places this child to the right of
// whatever item came last.
void players_online_child(LauncherModel* model, const UiTheme& t, const NetplayOps* ops,
                          float height) {
  ImGui::SameLine(0.0f, 20.0f);
  ImGui::BeginChild("netplay_online", ImVec2(300.0f, height), false,
                    ImGuiWindowFlags_NoBackground);
  players_online(model, t, ops);
  ImGui::EndChild();
}

void server_chat_child(LauncherModel* model, const UiTheme& t) {
  ImGui::BeginChild("netplay_server_chat", ImVec2(0, 230.0f), false,
                    ImGuiWindowFlags_NoBackground);
  ChatSource source;
  // The child takes its 230 pixels even when there is no chat source. The draft text, the last
  // message seen and the refocus flag live in the model, so they outlast this draw and stay
  // separate from the room chat's own set.
  if (netplay_server_chat(model, &source))
    netplay_chat_panel(
        model, &t, &source, "server_chat", "SERVER CHAT",
        "Everyone online for this game sees this \xE2\x80\x94 no history, only what is said "
        "while you are here.",
        "Message everyone playing this game\xE2\x80\xA6",
        "Server chat is not available right now.", model->server_chat_edit,
        int32_t(sizeof model->server_chat_edit), &model->server_chat_seen,
        &model->server_chat_refocus);
  ImGui::EndChild();
}

}  // namespace

// Upkeep runs first, then the layout is worked out from the space left under the size selector,
// then the parts are drawn in the order the layout assumes: list, players to its right, chat
// below.
void netplay_page_lobbies(LauncherModel* model, const UiTheme& t) {
  const NetplayOps* ops = netplay_table(model);
  if (!ops) return;
  view_size_combo(model);
  lobby_browser_upkeep(model, ops);
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // At least 10 pixels: an item spacing of 4 gives 8 and is raised to 10, while a spacing of 8
  // gives 16.
  const float gap = std::max(10.0f, 2.0f * ImGui::GetStyle().ItemSpacing.y);
  const LobbyBrowserLayout layout = lobby_browser_layout(model, ops, avail.x, avail.y, gap);
  lobby_list_child(model, t, ops, layout);
  if (layout.side) players_online_child(model, t, ops, layout.list_height);
  if (layout.chat) server_chat_child(model, t);
}

namespace {

// The wide row: each action's place from the row's left edge (the last one at its right end),
// and its button width.
struct FooterSlot {
  // A negative value is measured from the row's right edge: -190 in a row 800 wide puts the button
  // 610 from the left.
  float x;
  float width;
};
// Matched to the actions by index, so this order has to follow the order in which
// lobby_footer_actions fills its array.
constexpr FooterSlot kFooterWideSlots[kLobbyFooterActions] = {
    {0.0f, 190.0f}, {200.0f, 170.0f}, {380.0f, 120.0f}, {-190.0f, 190.0f}};

// Call it right after the item it belongs to. Disabled items count as hovered here, so a
// greyed-out action can still explain itself.
void footer_tooltip(const LobbyFooterAction& a) {
  if (a.tooltip && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", a.tooltip);
}

// Host Lobby and Automatch are the row's play buttons; the others plain buttons.
bool footer_wide_button(const LobbyFooterAction& a, const char* label, ImVec2 size) {
  if (a.id == kFooterHostLobby) return ui_play_button("##np_host", label, size, a.enabled, false);
  if (a.id == kFooterAutomatch)
    return ui_play_button("##np_automatch", label, size, a.enabled, false);
  return ImGui::Button(label, size);
}

void footer_wide(LauncherModel* model, const UiTheme& t, const NetplayOps* ops,
                 const LobbyFooterAction* actions, ImVec2 top, float width, float row_top) {
  for (int32_t i = 0; i < kLobbyFooterActions; ++i) {
    const LobbyFooterAction& a = actions[i];
    const FooterSlot slot = kFooterWideSlots[i];
    const float x = slot.x < 0.0f ? top.x + width + slot.x : top.x + slot.x;
    char label[80];
    emoji_prepare_text(a.label.c_str(), label, sizeof label);
    ImGui::SetCursorScreenPos(ImVec2(x, row_top));
    if (footer_wide_button(a, label, ImVec2(slot.width, 46))) lobby_footer_press(model, ops, a.id);
    footer_tooltip(a);
    if (a.waiting.empty()) continue;
    const float w = ImGui::CalcTextSize(a.waiting.c_str()).x;
    // Centres the waiting text under its button: for a 190-pixel button and 90 pixels of text it
    // starts 50 in, and 48 down leaves 2 pixels below the 46-pixel button.
    ImGui::SetCursorScreenPos(ImVec2(x + slot.width / 2.0f - w / 2.0f, row_top + 48.0f));
    ImGui::TextColored(theme_colour(t.text_dim), "%s", a.waiting.c_str());
  }
}

void footer_popup(LauncherModel* model, const NetplayOps* ops, const LobbyFooterAction* actions,
                  ImVec2 top, float row_top) {
  ImGui::SetCursorScreenPos(ImVec2(top.x, row_top));
  if (ImGui::Button("Actions##np_footer", ImVec2(160, 46)))
    ImGui::OpenPopup("##netplay_footer_menu");
  if (!ImGui::BeginPopup("##netplay_footer_menu")) return;
  ImGui::BeginChild("##np_footer_scroll", ImVec2(220, 168), false,
                    ImGuiWindowFlags_AlwaysVerticalScrollbar);
  for (int32_t i = 0; i < kLobbyFooterActions; ++i) {
    const LobbyFooterAction& a = actions[i];
    char label[80];
    emoji_prepare_text(a.label.c_str(), label, sizeof label);
    // The disabled flag keeps the selectable from reporting a press, so lobby_footer_press is not
    // reached for an action that is not enabled.
    if (ImGui::Selectable(label, false, a.enabled ? 0 : ImGuiSelectableFlags_Disabled)) {
      lobby_footer_press(model, ops, a.id);
      // A selectable closes a popup only when it sits in it directly. These sit in a child window,
      // so the menu stays open after a press unless it is closed here.
      if (a.id == kFooterJoinDirect) ImGui::CloseCurrentPopup();
    }
    footer_tooltip(a);
  }
  ImGui::EndChild();
  ImGui::EndPopup();
}

}  // namespace

// Wide enough for the four buttons in a row, else one "Actions" button with a popup.
void netplay_lobby_footer(LauncherModel* model, const UiTheme& t, ImVec2 top, float width,
                          float row_top) {
  const NetplayOps* ops = netplay_table(model);
  if (!ops) return;
  LobbyFooterAction actions[kLobbyFooterActions];
  lobby_footer_actions(model, ops, actions);
  // The first three slots end at 380 + 120 = 500 and the last begins 190 from the right edge. At
  // 708 that is 518, which leaves an 18-pixel gap; much narrower and the buttons would overlap.
  if (width >= 708.0f)
    footer_wide(model, t, ops, actions, top, width, row_top);
  else
    footer_popup(model, ops, actions, top, row_top);
}
