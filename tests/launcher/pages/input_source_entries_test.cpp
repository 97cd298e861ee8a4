// The input-source list by console path, without a window: the fixed entries, the NES's
// one entry per connected device, and the other consoles' pads by GUID (the player's own
// first, connected or not, one another player holds disabled), each row's label, source,
// selection and whether it can be chosen.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "launcher/console_profiles.h"
#include "launcher/launcher_fixture.h"
#include "launcher/pages/player_cards.h"

namespace launcher_test {
namespace {

// Checks which input-source rows a player is offered for a given console, connected pads and
// stored settings. Each case goes through open, which builds a fresh model and fills its gamepad
// table, then a setup step that edits the settings, then listed, which flattens the rows into
// strings that compare in one go. Pad is the short form of a connected device that open expands
// into a full gamepad row. The setup has to follow open, because open replaces the model the setup
// writes to.
struct Pad {
  int32_t instance;
  const char* name;
  const char* guid;
};

// "label|source|selected|enabled" for each entry.
std::vector<std::string> listed(const LauncherModel* m, int32_t player) {
  // The buffer is larger than the longest list expected here, five rows, so the capacity never
  // shortens a table case. The cut-off has its own test below.
  InputSourceEntry e[40];
  const int32_t n = input_source_entries(m, player, e, 40);
  std::vector<std::string> out;
  for (int32_t i = 0; i < n; ++i)
    out.push_back(std::string(e[i].label) + "|" + std::to_string(e[i].source) + "|" +
                  (e[i].selected ? "sel" : "-") + "|" + (e[i].enabled ? "on" : "off"));
  return out;
}

class InputSourceEntries : public LauncherFixture {
 public:
  std::unique_ptr<LauncherModel> m;
  // The pads must fit in the model's fixed gamepad table, as the loop writes one row per pad and
  // the count is taken straight from the vector.
  void open(const char* profile, const std::vector<Pad>& pads) {
    descriptor.player_count = 2;
    m = make_model();
    m->profile = console_profile_by_id(profile);
    m->offer.player_count = 2;
    m->gamepads.count = int32_t(pads.size());
    for (size_t i = 0; i < pads.size(); ++i) {
      LauncherGamepadInfo& g = m->gamepads.rows[i];
      // Resetting the row first leaves every field not written below at its default, so a case
      // depends only on the instance, name and GUID it gives.
      g = LauncherGamepadInfo{};
      g.instance_id = pads[i].instance;
      std::snprintf(g.name, sizeof g.name, "%s", pads[i].name);
      std::snprintf(g.guid, sizeof g.guid, "%s", pads[i].guid);
    }
  }
  // Gives a player a stored pad whether or not it is connected. The name goes to pad_name, apart
  // from the gamepad table, so a row can show "My Pad" although the connected device calls itself
  // "Gamepad".
  void use_pad(int32_t player, const char* guid, const char* name, int32_t device = 0) {
    m->settings.input_source[player] = kInputSourceGamepad;
    std::snprintf(m->settings.pad_guid[player], sizeof m->settings.pad_guid[player], "%s", guid);
    std::snprintf(m->pad_name[player], sizeof m->pad_name[player], "%s", name);
    // The NES rows show that the stored device is the instance id plus one: 6 selects the twin
    // with instance 5. Zero means no device is stored, and the match falls back to the GUID.
    m->settings.pad_device[player] = device;
  }
};

TEST_F(InputSourceEntries, ListsByConsolePath) {
  struct Row {
    const char* what;
    const char* profile;
    std::vector<Pad> pads;
    std::function<void(InputSourceEntries*)> setup;
    int32_t player;
    std::vector<std::string> entries;
  };
  // A pad that reports the plain name "Gamepad" is expected to be listed as "Controller" in the
  // GBA rows, while the NES rows keep the name as it is.
  const std::vector<Pad> two = {{4, "Arcade Pad", "0300aaaa"}, {7, "Gamepad", "0300bbbb"}};
  // Both twins share a GUID and a name, so only the instance tells them apart. With no stored
  // device both rows come out selected.
  const std::vector<Pad> twins = {{4, "Twin", "0300aaaa"}, {5, "Twin", "0300aaaa"}};
  // Row order is part of what is checked, since whole vectors are compared. The placeholder for no
  // pads has source -1 and is off, so it can be seen but not chosen.
  const Row rows[] = {
      {"a keyboard player, no pads", "gba", {},
       [](InputSourceEntries* t) { t->m->settings.input_source[0] = kInputSourceKeyboard; }, 0,
       {"None|0|-|on", "Keyboard|1|sel|on", "(no gamepad connected)|-1|-|off"}},
      {"player 1 with a mouse", "gba", {},
       [](InputSourceEntries* t) {
         t->m->offer.mouse_option = 1;
         t->m->settings.input_source[0] = kInputSourceKeyboard;
         t->m->settings.mouse_enabled = 1;
       },
       0,
       {"None|0|-|on", "Keyboard + Mouse|1|sel|on", "Keyboard|1|-|on",
        "(no gamepad connected)|-1|-|off"}},
      {"player 2 gets no mouse entry", "gba", {},
       [](InputSourceEntries* t) { t->m->offer.mouse_option = 1; }, 1,
       {"None|0|sel|on", "Keyboard|1|-|on", "(no gamepad connected)|-1|-|off"}},
      {"the player's own pad unplugged comes first", "gba", two,
       [](InputSourceEntries* t) { t->use_pad(0, "0300cccc", "Old Pad"); }, 0,
       {"None|0|-|on", "Keyboard|1|-|on", "Old Pad (disconnected)|2|sel|on", "Arcade Pad|2|-|on",
        "Controller|2|-|on"}},
      {"a pad another player holds is disabled", "gba", two,
       [](InputSourceEntries* t) { t->use_pad(0, "0300aaaa", "Arcade Pad"); }, 1,
       {"None|0|sel|on", "Keyboard|1|-|on", "Arcade Pad|2|-|off", "Controller|2|-|on"}},
      {"the player's own connected pad, once", "gba", two,
       [](InputSourceEntries* t) { t->use_pad(1, "0300bbbb", "My Pad"); }, 1,
       {"None|0|-|on", "Keyboard|1|-|on", "My Pad|2|sel|on", "Arcade Pad|2|-|on"}},
      {"NES: each device, the stored one selected", "nes", twins,
       [](InputSourceEntries* t) { t->use_pad(0, "0300aaaa", "Twin", 6); }, 0,
       {"None|0|-|on", "Keyboard|1|-|on", "Twin|2|-|on", "Twin|2|sel|on"}},
      {"NES: no device stored, the GUID decides", "nes", twins,
       [](InputSourceEntries* t) { t->use_pad(0, "0300aaaa", "Twin", 0); }, 0,
       {"None|0|-|on", "Keyboard|1|-|on", "Twin|2|sel|on", "Twin|2|sel|on"}},
      {"NES: a pad player's pad held elsewhere is still listed", "nes", two,
       [](InputSourceEntries* t) { t->use_pad(0, "0300aaaa", "Arcade Pad", 5); }, 1,
       {"None|0|sel|on", "Keyboard|1|-|on", "Arcade Pad|2|-|on", "Gamepad|2|-|on"}},
      {"NES: no pads, player 1 on the keyboard as built", "nes", {}, [](InputSourceEntries*) {},
       0, {"None|0|-|on", "Keyboard|1|sel|on", "(no gamepad connected)|-1|-|off"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A new model for each row keeps one case's settings out of the next.
    open(row.profile, row.pads);
    row.setup(this);
    EXPECT_EQ(listed(m.get(), row.player), row.entries);
  }
}

TEST_F(InputSourceEntries, TheCapacityAndThePlayerBound) {
  open("gba", {{4, "Arcade Pad", "0300aaaa"}});
  // One connected pad would give None, Keyboard and the pad, three rows, so two slots force the
  // list to stop before the pad.
  InputSourceEntry e[2];
  EXPECT_EQ(input_source_entries(m.get(), 0, e, 2), 2) << "the list stops at the capacity";
  EXPECT_STREQ(e[1].label, "Keyboard");
  // Player 8 and player -1 are both out of range and give an empty list, as do a zero capacity and
  // a null model.
  EXPECT_EQ(input_source_entries(m.get(), 8, e, 2), 0);
  EXPECT_EQ(input_source_entries(m.get(), -1, e, 2), 0);
  EXPECT_EQ(input_source_entries(m.get(), 0, e, 0), 0);
  EXPECT_EQ(input_source_entries(nullptr, 0, e, 2), 0);
}

}  // namespace
}  // namespace launcher_test
