// The generic binding table's decisions, without a window: the table's mode and title per
// profile and input source, what each cell reads and when it listens, and the status line
// under the table during Auto Map and captures.
#include "launcher/pages/binding_table_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/launcher_fixture.h"

namespace launcher_test {
namespace {

// The rules are plain functions of the model, so tests write labels, capture state and settings
// straight into it and compare the returned values. Each test gets a fresh model and may change
// its profile freely.
class BindTableRules : public LauncherFixture {
 protected:
  std::unique_ptr<LauncherModel> m;
  void SetUp() override {
    LauncherFixture::SetUp();
    m = make_model();  // the Game Boy Advance profile: ten rows, one key each
  }
  // Fills the three label stores for the first player, so a test can tell by the text which store
  // a cell has read.
  void label(int32_t row, const char* key, const char* alternate, const char* pad) {
    std::snprintf(m->key_labels[0][row], kLabelCapacity, "%s", key);
    std::snprintf(m->alt_key_labels[0][row], kLabelCapacity, "%s", alternate);
    std::snprintf(m->pad_labels[0][row], kLabelCapacity, "%s", pad);
  }
  // Starts a capture but never ends one. The caller resets capture_mode to kCaptureNone when the
  // next case needs none.
  void capture(int32_t row, int32_t slot, bool from_pad, bool assist = false) {
    m->capture_mode = assist ? kCaptureAssist : kCaptureBinding;
    m->capture_row = row;
    m->capture_slot = slot;
    m->capture_from_pad = from_pad;
  }
};

TEST_F(BindTableRules, ModeAndTitleFollowTheProfileAndTheSource) {
  struct Row {
    const char* what;
    const char* profile;
    uint8_t assist_table;
    int32_t source;
    int32_t current_player;
    bool held;
    int32_t slots;
    bool pad_mode;
    const char* title;
  };
  // Input source 2 selects pad mode just where the bindings are held in the settings; elsewhere a
  // pad player still sees the keyboard table. The psx row shows that the assist table option alone
  // doesn't make a profile held.
  const Row rows[] = {
      {"keyboard player", "gba", 0, 1, 0, false, 1, false, "KEYBOARD BINDINGS - PLAYER 1"},
      {"pad player, keys only", "gba", 0, 2, 0, false, 1, false, "KEYBOARD BINDINGS - PLAYER 1"},
      {"two key slots", "gb", 0, 1, 1, false, 2, false, "KEYBOARD BINDINGS - PLAYER 2"},
      {"held in the settings", "nds", 1, 1, 0, true, 1, false, "INPUT BINDINGS - PLAYER 1"},
      {"held, pad player", "nds", 1, 2, 0, true, 1, true, "INPUT BINDINGS - PLAYER 1"},
      {"the disc console keeps its store", "psx", 1, 1, 0, false, 2, false,
       "KEYBOARD BINDINGS - PLAYER 1"},
      {"player past eight wraps", "snes", 0, 1, 10, false, 1, false,
       "KEYBOARD BINDINGS - PLAYER 3"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    m->profile = console_profile_by_id(row.profile);
    m->offer.assist_table_option = row.assist_table;
    m->current_player = row.current_player;
    // The player number is wrapped with & 7 here as in the rule: 10 & 7 is 2, shown as PLAYER 3.
    m->settings.input_source[row.current_player & 7] = row.source;
    const BindTableMode mode = bind_table_mode(m.get());
    EXPECT_EQ(mode.player, row.current_player & 7);
    EXPECT_EQ(mode.held, row.held);
    EXPECT_EQ(mode.slots, row.slots);
    EXPECT_EQ(mode.pad_layout, row.held);
    EXPECT_EQ(mode.pad_mode, row.pad_mode);
    EXPECT_EQ(bind_table_title(mode), row.title);
  }
  EXPECT_STREQ(bind_table_row_name(m.get(), 0), "Up");
  EXPECT_STREQ(bind_table_row_name(m.get(), -1), "?");
  // The profile is still the one from the last loop row, whose rows are 0 to 11, so 12 is the
  // first index outside.
  EXPECT_STREQ(bind_table_row_name(m.get(), 12), "?") << "past the SUPER NINTENDO's rows";
}

TEST_F(BindTableRules, CellsReadTheLabelsAndListenOnTheirSlot) {
  // The values are player, held, slots, pad_layout and pad_mode.
  const BindTableMode keys{0, false, 2, false, false};
  const BindTableMode pads{0, false, 1, true, true};
  const BindTableMode held_keys{0, true, 1, true, false};
  struct Row {
    const char* what;
    BindTableMode mode;
    int32_t slot;
    const char* key;  // labels of row 3
    const char* alternate;
    const char* pad;
    int32_t capture_row;  // -1: no capture
    int32_t capture_slot;
    bool from_pad;
    bool assist;
    const char* label;
    bool capturing;
  };
  // A key cell listens when the capture mode, row, slot and device all match; the rows break one
  // of these at a time. A pad cell disregards the slot: the "pad listening" case captures slot 1
  // and cell 0 still listens.
  const Row rows[] = {
      {"key", keys, 0, "Z", "X", "A", -1, 0, false, false, "Z", false},
      {"alternate key", keys, 1, "Z", "X", "A", -1, 0, false, false, "X", false},
      {"unbound", keys, 0, "", "", "", -1, 0, false, false, "(unbound)", false},
      {"listening", keys, 0, "Z", "X", "A", 3, 0, false, false, "[ press a key... ]", true},
      {"the other slot listens", keys, 0, "Z", "X", "A", 3, 1, false, false, "Z", false},
      {"another row listens", keys, 0, "Z", "X", "A", 4, 0, false, false, "Z", false},
      {"a pad capture", keys, 0, "Z", "X", "A", 3, 0, true, false, "Z", false},
      {"an assist capture", keys, 0, "Z", "X", "A", 3, 0, false, true, "Z", false},
      {"pad input", pads, 0, "Z", "X", "Button A", -1, 0, false, false, "Button A", false},
      {"pad unbound", pads, 0, "Z", "X", "", -1, 0, false, false, "(unbound)", false},
      {"pad listening", pads, 0, "Z", "X", "A", 3, 1, true, false, "[ press a button... ]",
       true},
      {"pad mode ignores key captures", pads, 0, "Z", "X", "A", 3, 0, false, false, "A", false},
      {"held: the settings' key", held_keys, 0, "Z", "X", "A", -1, 0, false, false, "Mouse1",
       false},
  };
  // In held mode the cell names this stored code as Mouse1 and passes over the "Z" in the label
  // store.
  m->settings.key_binds[0][3] = 513;  // the first mouse button
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    label(3, row.key, row.alternate, row.pad);
    // Without this a capture begun by an earlier row would still be listening in the rows that
    // expect none.
    m->capture_mode = kCaptureNone;
    if (row.capture_row >= 0) capture(row.capture_row, row.capture_slot, row.from_pad, row.assist);
    const BindCell cell = bind_table_cell(m.get(), row.mode, 3, row.slot);
    EXPECT_EQ(cell.label, row.label);
    EXPECT_EQ(cell.capturing, row.capturing);
  }
}

TEST_F(BindTableRules, StatusLineDuringAutoMapAndCaptures) {
  const BindTableMode keys{0, false, 1, false, false};
  const BindTableMode pads{0, true, 1, true, true};
  const BindTableLayout table = bind_table_layout(m.get(), 1000.0f, 90.0f, 1);
  struct Row {
    const char* what;
    BindTableMode mode;
    AutoMapState state;
    bool capture;
    bool pad_busy;
    const char* text;
    bool warn;
  };
  // The state is the next step, then the player. A step of -1 means no sequence, and the count is
  // shown from zero, so {3, 0} reads 3/10. The warning about a held pad gives way to the step text
  // once a capture is running.
  const Row rows[] = {
      {"idle", keys, {-1, -1}, false, false, "", false},
      {"a capture", keys, {-1, -1}, true, false, "Listening... (Esc cancels, Backspace unbinds)",
       true},
      {"another player's sequence", keys, {2, 1}, false, false, "", false},
      {"first step", keys, {0, 0}, true, false, "Auto Map 0/10 - press Up", false},
      {"third step", keys, {3, 0}, true, false, "Auto Map 3/10 - press Left", false},
      {"past the end", keys, {11, 0}, false, false, "Auto Map 11/10 - press Up", false},
      {"pad at rest", pads, {1, 0}, false, false, "Auto Map 1/10 - press Up on the controller",
       false},
      {"pad held", pads, {1, 0}, false, true, "Auto Map - release the controller to continue",
       true},
      {"pad held while capturing", pads, {1, 0}, true, true,
       "Auto Map 1/10 - press Up on the controller", false},
      {"keys ignore the pad", keys, {1, 0}, false, true, "Auto Map 1/10 - press Up", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    m->capture_mode = row.capture ? kCaptureBinding : kCaptureNone;
    const BindStatusLine line =
        bind_table_status(m.get(), row.mode, table, row.state, row.pad_busy);
    EXPECT_EQ(line.text, row.text);
    EXPECT_EQ(line.warn, row.warn);
  }

  // A refused key is named on the line while the capture listens, also in a sequence.
  std::snprintf(m->bindings.capture_refused, sizeof m->bindings.capture_refused, "%s", "\"#\" refused");
  // The refusal replaces both the plain listening hint and the step text, so it is tried without a
  // sequence and in the middle of one.
  for (const AutoMapState state : {AutoMapState{-1, -1}, AutoMapState{3, 0}}) {
    m->capture_mode = kCaptureBinding;
    const BindStatusLine line = bind_table_status(m.get(), keys, table, state, false);
    EXPECT_EQ(line.text, "\"#\" refused");
    EXPECT_TRUE(line.warn);
  }
  // The refusal text is still stored at this point. Ending the capture alone must hide it.
  m->capture_mode = kCaptureNone;
  EXPECT_EQ(bind_table_status(m.get(), keys, table, {-1, -1}, false).text, "") << "only while listening";
  m->bindings.capture_refused[0] = '\0';

  // On a layout grid the steps follow the grid's order.
  std::memset(&descriptor, 0, sizeof descriptor);
  launcher_fill_system_defaults("snes", &descriptor);
  auto snes = make_model();
  const BindTableLayout grid = bind_table_layout(snes.get(), 300.0f, 90.0f, 1);
  // The checks below count and name steps in grid order, so they mean nothing if this width did
  // not give a grid.
  ASSERT_TRUE(grid.grid);
  EXPECT_EQ(bind_table_cells(snes.get(), grid), 12);
  EXPECT_EQ(bind_table_status(snes.get(), keys, grid, {2, 0}, false).text,
            "Auto Map 2/12 - press A");
}

TEST_F(BindTableRules, AutoMapStateLivesInTheModel) {
  EXPECT_EQ(bind_auto_map_state(m.get()).next, -1) << "a new model runs none";
  // A null model is accepted and reads as no sequence, so callers need no check of their own.
  EXPECT_EQ(bind_auto_map_state(nullptr).next, -1);
  // The running flag is stored apart from the step and player, and the state combines all three:
  // with the flag set, next is the stored step.
  m->pages.auto_map_running = 1;
  m->pages.auto_map_next = 4;
  m->pages.auto_map_player = 2;
  const AutoMapState state = bind_auto_map_state(m.get());
  EXPECT_EQ(state.next, 4);
  EXPECT_EQ(state.player, 2);
  EXPECT_TRUE(bind_auto_map_runs_for(state, 2));
  EXPECT_FALSE(bind_auto_map_runs_for(state, 0));
  // The player matches, but a next step of -1 means nothing is running, so a player match alone is
  // not enough.
  EXPECT_FALSE(bind_auto_map_runs_for({-1, 2}, 2));
}

}  // namespace
}  // namespace launcher_test
