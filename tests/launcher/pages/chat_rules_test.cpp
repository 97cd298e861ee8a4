// The chat panel's decisions without a window: each line's kind, name and menu by who wrote
// it and the moderation list, the sequence the log scrolls to, the log's height floor, and
// the send step's trim, clear and refusal.
#include "launcher/pages/chat_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/fake_netplay.h"
#include "launcher/launcher_fixture.h"
#include "launcher/online/moderation.h"

namespace launcher_test {
namespace {

// Puts a fake lobby server behind a ChatSource: a test stages lines in server.server_chat, passes
// the source to chat_log or chat_send_input, and reads the outcome from the return value, the
// server or the model.
class ChatRules : public LauncherFixture {
 protected:
  // source carries this object's address as its user pointer, so the server has to stay in place
  // while source is used.
  FakeLobbyServer server;
  NetplayOps ops{};
  std::unique_ptr<LauncherModel> m;
  ChatSource source{};
  void SetUp() override {
    LauncherFixture::SetUp();
    ops = fake_netplay_ops(&server);
    m = make_model();
    moderation_load(&m->moderation, exe.string().c_str());
    // The first slot is the user pointer, handed back to the callbacks. Tests swap a single slot
    // to stage a failure: get for a refused line, send for a missing one.
    source = {&server, ops.server_chat_send, ops.server_chat_count, ops.server_chat_get};
  }
};

TEST_F(ChatRules, LinesByWhoWroteThem) {
  struct Row {
    const char* what;
    ChatLine line;
    bool listed;  // the writer's account is on the moderation list
    ChatRowKind kind;
    const char* name;
    bool menu;
  };
  // A menu goes with another player's visible line, even a nameless one. Being on the list hides
  // neither your own line nor a system line.
  const Row rows[] = {
      {"another player", FakeLobbyServer::line("Rival", "acct-rival", "hi", 1), false,
       kChatRowPlayer, "Rival", true},
      {"your own line", FakeLobbyServer::line("Me", "acct-me", "hello", 2, true), false,
       kChatRowPlayer, "Me", false},
      {"your own line, your id listed", FakeLobbyServer::line("Me", "acct-me", "x", 3, true), true,
       kChatRowPlayer, "Me", false},
      {"an ignored player", FakeLobbyServer::line("Pest", "acct-pest", "spam", 4), true,
       kChatRowHidden, "Pest", false},
      {"a system line", FakeLobbyServer::line("", "", "Rival joined", 5, false, true), false,
       kChatRowSystem, "?", false},
      {"a system line from a listed id", FakeLobbyServer::line("", "acct-pest", "left", 6, false,
                                                               true),
       true, kChatRowSystem, "?", false},
      {"no name", FakeLobbyServer::line("", "acct-anon", "who?", 7), false, kChatRowPlayer, "?",
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    server.server_chat = {row.line};
    // A line without an account id lists "acct-none" instead, so no empty id enters the moderation
    // list.
    moderation_set(&m->moderation, row.line.account_id[0] ? row.line.account_id : "acct-none",
                   "someone", row.listed ? kModerationIgnored : 0);
    const ChatLog log = chat_log(m.get(), source);
    EXPECT_EQ(log.count, 1);
    // A hidden line still makes a row, marked kChatRowHidden, so the size is 1 for the ignored
    // player too.
    ASSERT_EQ(log.rows.size(), 1u);
    const ChatRow& r = log.rows[0];
    EXPECT_EQ(r.kind, row.kind);
    EXPECT_EQ(r.name, row.name);
    EXPECT_EQ(r.menu, row.menu);
    EXPECT_EQ(r.index, 0);
    EXPECT_STREQ(r.line.text, row.line.text);
    // Hidden lines move the sequence as well: the ignored player's line gives 4.
    EXPECT_EQ(log.last_sequence, row.line.sequence);
    moderation_set(&m->moderation, row.line.account_id[0] ? row.line.account_id : "acct-none",
                   "someone", 0);
  }
}

// -1 equals no line index, so nothing is refused by default. It is a global because the callback
// is a plain function whose user argument already carries the server.
int32_t g_refuse_index = -1;
int32_t get_unless_refused(void* u, int32_t i, ChatLine* out) {
  return i == g_refuse_index ? 0 : fake_netplay::server_chat_get(u, i, out);
}

TEST_F(ChatRules, TheLogKeepsOrderSkipsLinesItCannotGetAndEndsUnterminatedTexts) {
  ChatLine wild = FakeLobbyServer::line("Wild", "acct-wild", "", 30);
  // Filling the whole arrays leaves no terminating zero, so the log has to bound its own reads.
  std::memset(wild.text, 'x', sizeof wild.text);
  std::memset(wild.name, 'n', sizeof wild.name);
  server.server_chat = {FakeLobbyServer::line("A", "acct-a", "one", 10),
                        FakeLobbyServer::line("B", "acct-b", "two", 20), wild,
                        FakeLobbyServer::line("C", "acct-c", "gone", 40)};
  g_refuse_index = 3;
  source.get = &get_unless_refused;
  const ChatLog log = chat_log(m.get(), source);
  // count is what the server reports, 4, while rows holds the three lines that could be fetched.
  EXPECT_EQ(log.count, 4);
  ASSERT_EQ(log.rows.size(), 3u);
  EXPECT_EQ(log.rows[0].index, 0);
  EXPECT_EQ(log.rows[1].index, 1);
  EXPECT_EQ(log.rows[2].index, 2);
  // The last byte gives way to the terminator, which leaves one character less than the array
  // holds.
  EXPECT_EQ(std::strlen(log.rows[2].line.text), sizeof wild.text - 1);
  EXPECT_EQ(log.rows[2].name.size(), sizeof wild.name - 1);
  EXPECT_EQ(log.last_sequence, 30u) << "the line the source refused does not move the log";
  g_refuse_index = -1;

  server.server_chat.clear();
  const ChatLog empty = chat_log(m.get(), source);
  EXPECT_EQ(empty.count, 0);
  EXPECT_TRUE(empty.rows.empty());
  EXPECT_EQ(empty.last_sequence, 0u);
}

TEST_F(ChatRules, TheLogFillsTheSpaceAboveTheInputWithAFloor) {
  // The first two cases each give up 40: 300 leaves 260 and 120 leaves exactly 80. With 0 the
  // result would be negative, so the floor of 80 applies.
  EXPECT_FLOAT_EQ(chat_log_height(300.0f, 26.0f, 4.0f), 260.0f);
  EXPECT_FLOAT_EQ(chat_log_height(120.0f, 26.0f, 4.0f), 80.0f);
  EXPECT_FLOAT_EQ(chat_log_height(0.0f, 26.0f, 4.0f), 80.0f);
}

TEST_F(ChatRules, SendingTrimsClearsOrSaysWhyNot) {
  struct Row {
    const char* what;
    const char* input;
    int32_t result;  // the server's answer
    const char* sent;  // null: nothing sent
    const char* input_after;
    const char* status;
  };
  // Blank input is cleared without a send. A refused line did reach the server, trimmed, and stays
  // in the field as "hi" so the player can try again.
  const Row rows[] = {
      {"a line", "  hello there  ", 0, "hello there", "", ""},
      {"blank", "   ", 0, nullptr, "", ""},
      {"empty", "", 0, nullptr, "", ""},
      {"refused", "hi ", -1, "hi", "hi", "Chat is down."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    server.sent_server.clear();
    server.chat_send_result = row.result;
    // Server and model are shared by the rows; emptying the status shows that an expected "" was
    // not left by an earlier row.
    m->netplay_status[0] = '\0';
    char input[64];
    std::snprintf(input, sizeof input, "%s", row.input);
    chat_send_input(m.get(), source, input, "Chat is down.");
    if (row.sent)
      EXPECT_EQ(server.sent_server, std::vector<std::string>{row.sent});
    else
      EXPECT_TRUE(server.sent_server.empty());
    EXPECT_STREQ(input, row.input_after);
    EXPECT_STREQ(m->netplay_status, row.status);
  }
  // A source without a send slot sends nothing and keeps the input.
  ChatSource mute = source;
  mute.send = nullptr;
  server.sent_server.clear();
  m->netplay_status[0] = '\0';
  char input[16] = "hi";
  chat_send_input(m.get(), mute, input, "Chat is down.");
  EXPECT_STREQ(input, "hi");
  EXPECT_TRUE(server.sent_server.empty());
  // Nothing was refused, so the refusal text is not shown either.
  EXPECT_STREQ(m->netplay_status, "");
}

}  // namespace
}  // namespace launcher_test
