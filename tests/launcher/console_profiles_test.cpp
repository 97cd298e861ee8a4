// Console profiles: system ids, the descriptor defaults they fill, and the profile lookup.
#include "launcher/console_profiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

namespace {

// Checks the tables that turn a system id or console name into descriptor defaults, a profile row
// and a console family. Descriptors start with every byte zero, so a field the code leaves alone
// reads as 0 or null. The usual path fills defaults from an id and then looks the profile up by
// the console name just filled in. Other tests walk kConsoleProfiles to prove that each row can be
// found by its own id and name.
LauncherDescriptor zeroed() {
  LauncherDescriptor d;
  std::memset(&d, 0, sizeof d);
  return d;
}

// Building a std::string from null is undefined, so null becomes a visible word that can be
// compared and printed.
std::string text(const char* t) { return t ? t : "(null)"; }

TEST(LauncherProfile, SystemIdsFillTheirConsoleDefaults) {
  struct Row {
    const char* id;
    int32_t result;
    const char* system_id;
    const char* console_name;
    const char* media_label;
    int32_t player_count;
    int32_t bios_required;
  };
  // Ids match in full and in any case, so "gba " with a space fails. An unknown id still gets the
  // "ROM" label. "snes" and "gg" succeed with a null system_id, and a 0 in the player column is
  // the zeroed value left as it was.
  const Row rows[] = {
      {"gba", 1, "gba", "GAME BOY ADVANCE", "ROM", 1, 1},
      {"GameBoyAdvance", 1, "gba", "GAME BOY ADVANCE", "ROM", 1, 1},
      {"GBA", 1, "gba", "GAME BOY ADVANCE", "ROM", 1, 1},
      {"gAmEbOyAdVaNcE", 1, "gba", "GAME BOY ADVANCE", "ROM", 1, 1},
      {"gba ", 0, nullptr, nullptr, "ROM", 0, 0},
      {"DMG", 1, "gb", "GAME BOY", "ROM", 1, 0},
      {"famicom", 1, "nes", "NINTENDO ENTERTAINMENT SYSTEM", "ROM", 0, 0},
      {"megadrive", 1, "genesis", "SEGA GENESIS", "ROM", 0, 0},
      {"PlayStation", 1, "psx", "PLAYSTATION", "Disc", 0, 1},
      {"snes", 1, nullptr, "SUPER NINTENDO", "ROM", 0, 0},
      {"gg", 1, nullptr, "MASTER SYSTEM", "ROM", 0, 0},
      {"nds", 1, "nds", "NINTENDO DS", "ROM", 1, 1},
      {"atari", 0, nullptr, nullptr, "ROM", 0, 0},
      {nullptr, 0, nullptr, nullptr, "ROM", 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(text(row.id));
    LauncherDescriptor d = zeroed();
    // A leftover id shows that the fill clears system_id, both for unknown ids and for consoles
    // that set none.
    d.system_id = "stale";
    EXPECT_EQ(launcher_fill_system_defaults(row.id, &d), row.result);
    EXPECT_EQ(text(d.system_id), text(row.system_id));
    EXPECT_EQ(text(d.console_name), text(row.console_name));
    EXPECT_EQ(text(d.media_label), text(row.media_label));
    EXPECT_EQ(d.player_count, row.player_count);
    EXPECT_EQ(d.bios_required, row.bios_required);
  }
  // Without a descriptor to fill, the result is 0 even for a known id.
  EXPECT_EQ(launcher_fill_system_defaults("gba", nullptr), 0);
}

// Every profile's family is the one its id names in the system-id table, and the lookup by
// console name lands on the row of that family.
TEST(LauncherProfile, FamiliesFollowTheIds) {
  struct Row {
    const char* id;
    ConsoleFamily family;
    const char* console_name;
    bool game_boy;
  };
  const Row rows[] = {
      {"snes", ConsoleFamily::kSnes, "SUPER NINTENDO", false},
      {"psx", ConsoleFamily::kPsx, "PLAYSTATION", false},
      {"gba", ConsoleFamily::kGba, "GAME BOY ADVANCE", false},
      {"n64", ConsoleFamily::kN64, "NINTENDO 64", false},
      {"nes", ConsoleFamily::kNes, "NINTENDO ENTERTAINMENT SYSTEM", false},
      {"genesis", ConsoleFamily::kGenesis, "SEGA GENESIS", false},
      {"gb", ConsoleFamily::kGb, "GAME BOY", true},
      {"gbc", ConsoleFamily::kGbc, "GAME BOY COLOR", true},
      {"nds", ConsoleFamily::kNds, "NINTENDO DS", false},
      {"smsgg", ConsoleFamily::kSmsGg, "MASTER SYSTEM", false},
      {"vb", ConsoleFamily::kVb, "VIRTUAL BOY", false},
  };
  // Stops the test when a profile is added without a row here; the loop alone would not notice.
  ASSERT_EQ(std::size(rows), size_t(kConsoleProfileCount));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // The family is reached four ways, by the row's field, the helper, the id and the console
    // name, and all must agree. A new console therefore needs its entry in both the id table and
    // the profile table.
    const ConsoleProfile* p = console_profile_by_id(row.id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->family, row.family);
    EXPECT_EQ(console_family(p), row.family);
    EXPECT_EQ(console_family_of_system_id(row.id), row.family);
    LauncherDescriptor d = zeroed();
    d.console_name = row.console_name;
    EXPECT_EQ(console_family(console_profile_lookup(&d)), row.family);
    // Only gb and gbc count as Game Boy here; gba has a family of its own and is false.
    EXPECT_EQ(console_family_is_game_boy(row.family), row.game_boy);
  }
  EXPECT_EQ(console_family(nullptr), ConsoleFamily::kNone);
  EXPECT_EQ(console_family_of_system_id("atari"), ConsoleFamily::kNone);
  EXPECT_EQ(console_family_of_system_id(nullptr), ConsoleFamily::kNone);
}

TEST(LauncherProfile, GbaDefaultsAndRow) {
  LauncherDescriptor d = zeroed();
  ASSERT_EQ(launcher_fill_system_defaults("gba", &d), 1);
  EXPECT_EQ(d.screen_model_option, 1);
  // The lookup works from the console name the fill has just written, so this covers both steps in
  // a row.
  const ConsoleProfile* p = console_profile_lookup(&d);
  ASSERT_STREQ(p->id, "gba");
  EXPECT_EQ(p->hotkey_mask, 0x3F5u);
  // Asserted, not just expected, because the lines below index the pattern list by this count.
  ASSERT_EQ(p->file_pattern_count, 3);
  EXPECT_STREQ(p->file_patterns[0], "*.gba");
  EXPECT_STREQ(p->file_patterns[1], "*.agb");
  EXPECT_STREQ(p->file_patterns[2], "*.bin");
  EXPECT_STREQ(p->file_description, "Game Boy Advance ROM (.gba)");
  EXPECT_EQ(p->max_players, 1);
  EXPECT_EQ(p->button_count, 10);
  EXPECT_EQ(p->colour_mode_count, 5);
  EXPECT_STREQ(p->colour_modes[4], "Classic");
  EXPECT_STREQ(p->settings_sections[3], "solar");
  // The section list ends with a null entry, which a reader needs as its stop mark.
  EXPECT_EQ(p->settings_sections[5], nullptr);
}

TEST(LauncherProfile, EveryRowIsWellFormed) {
  for (const ConsoleProfile& p : kConsoleProfiles) {
    SCOPED_TRACE(p.id);
    ASSERT_GT(p.button_count, 0);
    // The limit keeps the shifts below inside a 32-bit value.
    ASSERT_LE(p.button_count, 24);
    // A button's code must equal its index, so buttons cannot be reordered without renumbering
    // them.
    for (int32_t i = 0; i < p.button_count; ++i) EXPECT_EQ(p.buttons[i].code, i);
    // row_order may be null; when set, the grid must hold exactly as many cells as there are
    // buttons.
    if (p.row_order) {
      EXPECT_EQ(p.grid_columns * p.grid_rows, p.button_count);
      // Collects one bit per listed button. With 10 buttons the full set is (1 << 10) - 1 = 1023;
      // a repeated index leaves another bit unset, so equality proves that each button appears
      // once.
      uint32_t seen = 0;
      for (int32_t i = 0; i < p.button_count; ++i) seen |= 1u << p.row_order[i];
      EXPECT_EQ(seen, (1u << p.button_count) - 1);
    }
    // Comparing addresses also catches two rows with the same id, as the lookup can return only
    // one of them.
    EXPECT_EQ(console_profile_by_id(p.id), &p);
    LauncherDescriptor d = zeroed();
    d.console_name = p.display_name;
    EXPECT_EQ(console_profile_lookup(&d), &p);
  }
}

TEST(LauncherProfile, LookupByNameThenByOptions) {
  struct Row {
    const char* name;
    int32_t bios_required;
    const char* expected;
  };
  // Short names such as "Genesis" work too. When the name matches nothing, a required BIOS leads
  // to psx and anything else to snes: the trailing space sends "GAME BOY ADVANCE " to snes. A
  // matching name wins over the option, so "game boy advance" stays gba although a BIOS is
  // required.
  const Row rows[] = {{"Genesis", 0, "genesis"},       {"Nintendo", 0, "nes"},
                      {"", 1, "psx"},                  {nullptr, 0, "snes"},
                      {"GAME BOY ADVANCE ", 0, "snes"}, {"game boy advance", 1, "gba"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(text(row.name));
    LauncherDescriptor d = zeroed();
    d.console_name = row.name;
    d.bios_required = row.bios_required;
    EXPECT_STREQ(console_profile_lookup(&d)->id, row.expected);
  }
  EXPECT_STREQ(console_profile_lookup(nullptr)->id, "snes");
}

TEST(LauncherProfile, SnesAndSystemIdTests) {
  LauncherDescriptor d = zeroed();
  d.console_name = "super nintendo";
  EXPECT_EQ(descriptor_is_snes(&d), 1);
  // Case is ignored but a trailing space is not, the same rule as for system ids.
  d.console_name = "SUPER NINTENDO ";
  EXPECT_EQ(descriptor_is_snes(&d), 0);
  EXPECT_EQ(descriptor_is_snes(nullptr), 0);
  EXPECT_EQ(system_id_is_gb("DMG"), 1);
  EXPECT_EQ(system_id_is_gb("gba"), 0);
  EXPECT_EQ(system_id_is_gbc("GameBoyColor"), 1);
  EXPECT_EQ(system_id_is_psx("playstation"), 1);
  EXPECT_EQ(system_id_is_snes(nullptr), 0);
  EXPECT_EQ(system_id_is_genesis("segagenesis"), 1);
  EXPECT_EQ(system_id_is_nes("nes"), 1);
  EXPECT_EQ(system_id_is_nds("NintendoDS"), 1);
}

}  // namespace
