// The online pages' shared widgets: the country flag label, the player menu and the chat
// panel. Texts from the server and from peers are drawn through bounded, truncating copies
// (256-byte text, 640-byte prepared).
#include <cstdio>
#include <cstring>

#include "launcher/launcher_model.h"
#include "launcher/online/moderation.h"
#include "launcher/online/netplay_flow.h"
#include "launcher/pages/chat_rules.h"
#include "launcher/pages/online_pages.h"
#include "launcher/pages/setting_rows.h"
#include "launcher/window/emoji_raster.h"
#include "launcher/window/emoji_text.h"
#include "launcher/window/imgui_compat.h"

// Draws with ImGui each frame and keeps no state of its own: report fields and the failed-save
// note live in the model, while the chat draft, scroll mark and focus flag belong to the caller.
// The chat panel draws the log, then the input row, and passes the draft to chat_send_input when
// that row reports a submit. A log row that allows it attaches the player menu to the name just
// drawn, so the menu call must directly follow its item. Menu choices change the moderation list
// at once, or fill model fields and raise an open flag.
void netplay_flag_label(const UiTheme* theme, const char* code) {
  char a = 0, b = 0;
  if (!theme || !netplay_flag_letters(code, &a, &b)) return;
  // The flag is drawn as text when the sheet has this pair, or when a provider exists whose
  // backend is not "directwrite"; otherwise the two letters appear in brackets.
  const bool glyph_route =
      emoji_flag_sheet_has(a, b) ||
      (emoji_has_provider() && std::strcmp(emoji_backend_name(), "directwrite") != 0);
  if (glyph_route) {
    // A Unicode flag is two symbols of four UTF-8 bytes each, so with the terminator it needs 2 *
    // 4 + 1 = 9 bytes.
    char flag[9], prepared[32];
    netplay_flag_text(a, b, flag);
    emoji_prepare_text(flag, prepared, sizeof prepared);
    ImGui::TextUnformatted(prepared);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%c%c", a, b);
  } else {
    ImGui::TextColored(theme_colour(theme->text_dim), "[%c%c]", a, b);
  }
  // Keeps the caller's next item on this line. The early return above skips it, so an unusable
  // code leaves no gap.
  ImGui::SameLine(0.0f, 6.0f);
}

namespace {

// The last moderation change the file could not take; shown under the chat until the
// launcher closes (the change itself holds for this run).
void report_moderation_kept(LauncherModel* model, int32_t saved) {
  // Zero means the change was saved. It returns without clearing the note, so an earlier failure
  // stays visible after a later success.
  if (saved == 0) return;
  std::snprintf(model->pages.moderation_note, sizeof model->pages.moderation_note, "%s",
                "Could not save the moderation list: the change holds until the launcher "
                "closes.");
}

}  // namespace

// Gives an empty string for a null model, so chat_log_child can test the first character without a
// null check.
const char* netplay_moderation_note(const LauncherModel* model) {
  return model ? model->pages.moderation_note : "";
}

// The popup belongs to the last item drawn, and its fixed id is told apart only by the ID stack,
// so callers drawing several players need a PushID around each one.
void netplay_player_menu(LauncherModel* model, const UiTheme* theme, const char* account_id,
                         const char* name, const char* message_id) {
  if (!model || !theme || model->netplay_mode != kNetplayModeOnline) return;
  if (!ImGui::BeginPopupContextItem("##player_menu", ImGuiPopupFlags_MouseButtonRight)) return;
  const ImVec4 muted = theme_colour(theme->text_dim);
  char shown[96];
  emoji_prepare_text((name && *name) ? name : "Player", shown, sizeof shown);
  ImGui::TextColored(muted, "%s", shown);
  ImGui::Separator();
  if (account_id && *account_id) {
    const int32_t state = moderation_state(&model->moderation, account_id);
    const bool blocked = state == kModerationBlocked;
    // Ticked for a blocked player too, but disabled then, so toggling this item cannot turn a
    // block into a mere ignore.
    if (ImGui::MenuItem("Ignore Player", nullptr, state != 0, !blocked))
      report_moderation_kept(model, moderation_set(&model->moderation, account_id, name,
                                                   state == 0 ? kModerationIgnored : 0));
    // ImGui reports no hover on disabled items by default; without this flag the "Already blocked"
    // text would never show.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("%s", blocked ? "Already blocked, which includes this"
                                      : "Hide their chat. They can still be in your lobby.");
    // Unticking clears the state to 0 rather than restoring an earlier one: a player ignored, then
    // blocked, then unblocked ends up not ignored.
    if (ImGui::MenuItem("Block Player", nullptr, blocked))
      report_moderation_kept(
          model,
          moderation_set(&model->moderation, account_id, name, blocked ? 0 : kModerationBlocked));
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip(
          "Hide their chat, hide them from the lists, and ask the matchmaker not to pair you.");
    const NetplayOps* ops = netplay_table(model);
    // Reporting needs a message id to refer to and an ops table that supports it, so menus opened
    // without a message leave the item out.
    if (message_id && *message_id && ops && ops->report_messages) {
      ImGui::Separator();
      if (ImGui::MenuItem("Report Message...")) {
        std::snprintf(model->report_message_id, sizeof model->report_message_id, "%.39s",
                      message_id);
        std::snprintf(model->report_player, sizeof model->report_player, "%s",
                      (name && *name) ? name : "Player");
        // Clears what an earlier report left behind, so its note, error or reason does not carry
        // over to this message.
        model->report_note[0] = '\0';
        model->report_error[0] = '\0';
        model->report_reason = 0;
        model->report_open = 1;
      }
      if (ImGui::IsItemHovered())
        ImGui::SetTooltip(
            "Send this line to the server's moderation queue. The server records what IT "
            "relayed, not text from here.");
    }
    ImGui::Separator();
    if (ImGui::MenuItem("Moderation list...")) model->moderation_open = 1;
  } else {
    ImGui::TextColored(muted, "Signed-out players cannot be ignored:");
    ImGui::TextColored(muted, "there is no account to remember.");
  }
  ImGui::EndPopup();
}

namespace {

void chat_row(LauncherModel* model, const UiTheme* theme, const ChatRow& row) {
  char text[640];
  emoji_prepare_text(row.line.text, text, sizeof text);
  if (row.kind == kChatRowSystem) {
    ImGui::TextColored(theme_colour(theme->text_dim), "%s", text);
    return;
  }
  // The row index keeps each row's "##player_menu" popup separate. System rows return before this
  // push, which keeps push and pop balanced.
  ImGui::PushID(row.index);
  char name[128];
  emoji_prepare_text(row.name.c_str(), name, sizeof name);
  ImGui::TextColored(theme_colour(row.line.is_you ? theme->ok : theme->accent), "%s", name);
  if (row.menu)
    netplay_player_menu(model, theme, row.line.account_id, row.line.name, row.line.message_id);
  ImGui::SameLine(0.0f, 6.0f);
  ImGui::TextWrapped("%s", text);
  ImGui::PopID();
}

// The log scrolls to its end when a new line arrived since the last frame.
void chat_log_child(LauncherModel* model, const UiTheme* theme, const ChatSource& source,
                    const char* hint, uint32_t* last_seen) {
  const ChatLog log = chat_log(model, source);
  const ImGuiStyle& style = ImGui::GetStyle();
  // Measured before BeginChild, because inside the child the available region would be the child's
  // own.
  const float height = chat_log_height(ImGui::GetContentRegionAvail().y, ImGui::GetFrameHeight(),
                                       style.ItemSpacing.y);
  ImGui::BeginChild("##chat_log", ImVec2(0, height), true);
  // Zero wraps at the right edge of the content region. The hint, system lines and note use
  // TextColored, which does not wrap by itself.
  ImGui::PushTextWrapPos(0.0f);
  if (log.count <= 0)
    ImGui::TextColored(theme_colour(theme->text_dim), "%s", hint);
  for (const ChatRow& row : log.rows)
    if (row.kind != kChatRowHidden) chat_row(model, theme, row);
  const char* note = netplay_moderation_note(model);
  if (note[0]) ImGui::TextColored(theme_colour(theme->warn), "%s", note);
  ImGui::PopTextWrapPos();
  // Runs after the rows, since SetScrollHereY(1.0f) brings the current cursor position to the
  // bottom, and before EndChild, since it acts on the current window. A null last_seen turns this
  // scrolling off.
  if (last_seen && log.last_sequence != *last_seen) {
    ImGui::SetScrollHereY(1.0f);
    *last_seen = log.last_sequence;
  }
  ImGui::EndChild();
}

// The input row: Enter keeps the focus in the field for the next line.
bool chat_input_row(const char* placeholder, char* input, int32_t capacity, uint8_t* refocus) {
  // Leaves room for the 72-wide Send button and the 8 gap: with 400 available, the field gets 320.
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 72.0f - 8.0f);
  // Must come before the field, as the focus call applies to the next item. The flag is set by
  // Enter in one frame and used up in the next.
  if (refocus && *refocus) {
    ImGui::SetKeyboardFocusHere();
    *refocus = 0;
  }
  const bool entered = ImGui::InputTextWithHint(
      "##chat_edit", placeholder, input, size_t(capacity),
      ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit,
      emoji_chat_edit_callback);
  if (entered && refocus) *refocus = 1;
  ImGui::SameLine(0.0f, 8.0f);
  // Stored before the result is combined, so the button is still drawn in the frame where Enter
  // was pressed.
  const bool pressed = ImGui::Button("Send", ImVec2(72.0f, 0.0f));
  return entered || pressed;
}

}  // namespace

// Callers may pass null for last_seen and refocus, but the source callbacks and the input buffer
// are required. The id scopes the fixed "##chat_log" and "##chat_edit" names, so panels with
// different ids do not clash.
void netplay_chat_panel(LauncherModel* model, const UiTheme* theme, const ChatSource* source,
                        const char* id, const char* title, const char* hint,
                        const char* placeholder, const char* unavailable, char* input,
                        int32_t capacity, uint32_t* last_seen, uint8_t* refocus) {
  if (!model || !theme || !source || !source->count || !source->get || !input || capacity <= 0)
    return;
  ImGui::PushID(id);
  ImGui::TextColored(theme_colour(theme->link), "%s", title);
  ImGui::Spacing();
  chat_log_child(model, theme, *source, hint, last_seen);
  if (chat_input_row(placeholder, input, capacity, refocus))
    chat_send_input(model, *source, input, unavailable);
  ImGui::PopID();
}
