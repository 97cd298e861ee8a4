// The chat panel's decisions, without Dear ImGui: which lines of a chat source it shows and
// how (a system line, a player's name with or without the player menu, a listed player's
// line left out), the sequence that scrolls the log to its end, the log's height, and the
// send step. online_widgets.cpp draws them for the lobby room's and the server's chat.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/online/netplay_ops.h"

struct LauncherModel;

enum ChatRowKind : int32_t {
  kChatRowSystem,  // dim text, no name
  kChatRowPlayer,  // name, then the text
  kChatRowHidden,  // an ignored or blocked player's line: not drawn
};

struct ChatRow {
  ChatLine line;  // every text terminated
  ChatRowKind kind;
  int32_t index;     // the source's index (the row's ImGui id)
  std::string name;  // the line's name, "?" without one
  bool menu;         // the player menu on the name: another player's line
};

struct ChatLog {
  int32_t count;  // the source's count: at most 0 shows the hint
  std::vector<ChatRow> rows;
  uint32_t last_sequence;  // of the last line the source gave; 0 none
};
// The source's lines in order; a line the source cannot give is left out.
ChatLog chat_log(const LauncherModel* model, const ChatSource& source);
// The log fills the space above the input row, at least 80 high.
float chat_log_height(float avail_height, float frame_height, float item_spacing);
// Sends the input's text, trimmed and with emoji restored; nothing when it is blank. Sent:
// the input is cleared; refused: the status line reads `unavailable` and the input stays.
void chat_send_input(LauncherModel* model, const ChatSource& source, char* input,
                     const char* unavailable);
