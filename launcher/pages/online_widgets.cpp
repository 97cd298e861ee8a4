// The online pages' shared widgets: the country flag label, the player menu and the chat
// panel. Texts from the server and from peers are drawn through bounded, truncating copies
// (256-byte text, 640-byte prepared).
#include <cstdio>
#include <cstring>

#include "launcher/launcher_model.h"
#include "launcher/moderation.h"
#include "launcher/netplay_flow.h"
#include "launcher/pages/online_pages.h"
#include "launcher/pages/setting_rows.h"
#include "launcher/window/emoji_raster.h"
#include "launcher/window/emoji_text.h"
#include "launcher/window/imgui_compat.h"

void netplay_flag_label(const UiTheme* theme, const char* code) {
  char a = 0, b = 0;
  if (!theme || !netplay_flag_letters(code, &a, &b)) return;
  const bool glyph_route =
      emoji_flag_sheet_has(a, b) ||
      (emoji_has_provider() && std::strcmp(emoji_backend_name(), "directwrite") != 0);
  if (glyph_route) {
    char flag[9], prepared[32];
    netplay_flag_text(a, b, flag);
    emoji_prepare_text(flag, prepared, sizeof prepared);
    ImGui::TextUnformatted(prepared);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%c%c", a, b);
  } else {
    ImGui::TextColored(theme_colour(theme->text_dim), "[%c%c]", a, b);
  }
  ImGui::SameLine(0.0f, 6.0f);
}

namespace {

// The last moderation change the file could not take; shown under the chat until the
// launcher closes (the change itself holds for this run).
void report_moderation_kept(LauncherModel* model, int32_t saved) {
  if (saved == 0) return;
  std::snprintf(model->pages.moderation_note, sizeof model->pages.moderation_note, "%s",
                "Could not save the moderation list: the change holds until the launcher "
                "closes.");
}

}  // namespace

const char* netplay_moderation_note(const LauncherModel* model) {
  return model ? model->pages.moderation_note : "";
}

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
    if (ImGui::MenuItem("Ignore Player", nullptr, state != 0, !blocked))
      report_moderation_kept(model, moderation_set(&model->moderation, account_id, name,
                                                   state == 0 ? kModerationIgnored : 0));
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("%s", blocked ? "Already blocked, which includes this"
                                      : "Hide their chat. They can still be in your lobby.");
    if (ImGui::MenuItem("Block Player", nullptr, blocked))
      report_moderation_kept(
          model,
          moderation_set(&model->moderation, account_id, name, blocked ? 0 : kModerationBlocked));
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip(
          "Hide their chat, hide them from the lists, and ask the matchmaker not to pair you.");
    const NetplayOps* ops = netplay_table(model);
    if (message_id && *message_id && ops && ops->report_messages) {
      ImGui::Separator();
      if (ImGui::MenuItem("Report Message...")) {
        std::snprintf(model->report_message_id, sizeof model->report_message_id, "%.39s",
                      message_id);
        std::snprintf(model->report_player, sizeof model->report_player, "%s",
                      (name && *name) ? name : "Player");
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

void netplay_chat_panel(LauncherModel* model, const UiTheme* theme, const ChatSource* source,
                        const char* id, const char* title, const char* hint,
                        const char* placeholder, const char* unavailable, char* input,
                        int32_t capacity, uint32_t* last_seen, uint8_t* refocus) {
  if (!model || !theme || !source || !source->count || !source->get || !input || capacity <= 0)
    return;
  ImGui::PushID(id);
  ImGui::TextColored(theme_colour(theme->link), "%s", title);
  ImGui::Spacing();
  const int32_t count = source->count(source->user_data);
  const ImGuiStyle& style = ImGui::GetStyle();
  float log_height =
      ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeight() - 10.0f - style.ItemSpacing.y;
  if (log_height < 80.0f) log_height = 80.0f;
  ImGui::BeginChild("##chat_log", ImVec2(0, log_height), true);
  ImGui::PushTextWrapPos(0.0f);
  if (count <= 0) ImGui::TextColored(theme_colour(theme->text_dim), "%s", hint);
  uint32_t last_sequence = 0;
  for (int32_t i = 0; i < count; ++i) {
    ChatLine line;
    std::memset(&line, 0, sizeof line);
    if (!source->get(source->user_data, i, &line)) continue;
    line.text[sizeof line.text - 1] = '\0';
    line.name[sizeof line.name - 1] = '\0';
    line.account_id[sizeof line.account_id - 1] = '\0';
    line.message_id[sizeof line.message_id - 1] = '\0';
    last_sequence = line.sequence;
    char text[640];
    emoji_prepare_text(line.text, text, sizeof text);
    if (line.is_system) {
      ImGui::TextColored(theme_colour(theme->text_dim), "%s", text);
      continue;
    }
    if (!line.is_you && moderation_is_listed(&model->moderation, line.account_id)) continue;
    ImGui::PushID(i);
    char name[128];
    emoji_prepare_text(line.name[0] ? line.name : "?", name, sizeof name);
    ImGui::TextColored(theme_colour(line.is_you ? theme->ok : theme->accent), "%s", name);
    if (!line.is_you)
      netplay_player_menu(model, theme, line.account_id, line.name, line.message_id);
    ImGui::SameLine(0.0f, 6.0f);
    ImGui::TextWrapped("%s", text);
    ImGui::PopID();
  }
  const char* note = netplay_moderation_note(model);
  if (note[0]) ImGui::TextColored(theme_colour(theme->warn), "%s", note);
  ImGui::PopTextWrapPos();
  if (last_seen && last_sequence != *last_seen) {
    ImGui::SetScrollHereY(1.0f);
    *last_seen = last_sequence;
  }
  ImGui::EndChild();

  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 72.0f - 8.0f);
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
  const bool pressed = ImGui::Button("Send", ImVec2(72.0f, 0.0f));
  if ((entered || pressed) && source->send) {
    const char* text = netplay_chat_trim(input);
    if (*text) {
      char plain[1024];
      emoji_restore_text(text, plain, sizeof plain);
      if (source->send(source->user_data, plain) == 0)
        input[0] = '\0';
      else
        std::snprintf(model->netplay_status, sizeof model->netplay_status, "%s", unavailable);
    }
  }
  ImGui::PopID();
}
