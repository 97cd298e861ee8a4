// The chat panel's lines and send step (see chat_rules.h).
#include "launcher/pages/chat_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_model.h"
#include "launcher/online/moderation.h"
#include "launcher/online/netplay_flow.h"
#include "launcher/window/emoji_text.h"

namespace {

// Forces a terminator into the last byte, since the source fills these arrays and may leave none.
// Taking the array by reference gives its true size.
template <size_t N>
void terminate(char (&text)[N]) {
  text[N - 1] = '\0';
}

ChatRowKind row_kind(const LauncherModel* model, const ChatLine& line) {
  // System lines are settled before the list is consulted, and the player's own lines are never
  // hidden, even if the account is listed.
  if (line.is_system) return kChatRowSystem;
  if (!line.is_you && moderation_is_listed(&model->moderation, line.account_id))
    return kChatRowHidden;
  return kChatRowPlayer;
}

}  // namespace

ChatLog chat_log(const LauncherModel* model, const ChatSource& source) {
  ChatLog log{source.count ? source.count(source.user_data) : 0, {}, 0};
  for (int32_t i = 0; i < log.count; ++i) {
    ChatRow row{};
    // A line the source cannot deliver is skipped, so there may be fewer rows than log.count;
    // row.index keeps the source's own number.
    if (!source.get || !source.get(source.user_data, i, &row.line)) continue;
    ChatLine& line = row.line;
    terminate(line.text);
    terminate(line.name);
    terminate(line.account_id);
    terminate(line.message_id);
    log.last_sequence = line.sequence;
    row.kind = row_kind(model, line);
    row.index = i;
    row.name = line.name[0] ? line.name : "?";
    row.menu = row.kind == kChatRowPlayer && !line.is_you;
    log.rows.push_back(row);
  }
  return log;
}

float chat_log_height(float avail_height, float frame_height, float item_spacing) {
  // Leaves room for the input row: 300 - 24 - 10 - 4 gives 262. Small panels stop at 80.
  return std::max(80.0f, avail_height - frame_height - 10.0f - item_spacing);
}

void chat_send_input(LauncherModel* model, const ChatSource& source, char* input,
                     const char* unavailable) {
  if (!source.send) return;
  const char* text = netplay_chat_trim(input);
  // Input that is blank after trimming is not sent.
  if (!*text) return;
  char plain[1024];
  emoji_restore_text(text, plain, sizeof plain);
  // Zero means sent. On failure the input stays, so the player can try again.
  if (source.send(source.user_data, plain) == 0)
    input[0] = '\0';
  else
    std::snprintf(model->netplay_status, sizeof model->netplay_status, "%s", unavailable);
}
