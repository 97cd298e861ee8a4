// The first-run setup step's decisions, without a window: the intro, the BIOS, media and
// generate blocks' texts per console family, the track-image warning, and how the step ends
// (which finish, enabled or not, and why not), each a table of model states.
#include "launcher/pages/setup_step_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/launcher_fixture.h"

namespace launcher_test {
namespace {

using enum ConsoleFamily;

// Tests the functions that turn a model and a small set of facts into the setup step's texts,
// button states and ending. The facts are passed beside the model, so most tables can name a
// console family without rebuilding the model for it. Rows of a table reuse one model and
// overwrite the fields they depend on, which means a field added to a table must be set in every
// row. The last test covers the link before all this, where the facts are derived from the model's
// offer. The job function here serves as a non-null rebuild hook for the generate table.
int32_t rebuild_job(const char*, char*, int32_t, char*, int32_t, LauncherJobProgressFn,
                    LauncherJob*) {
  return 1;
}

class SetupStepTexts : public LauncherFixture {
 protected:
  // Made anew for each test by SetUp and then shared by that test's rows, so changes last until
  // the test ends.
  std::unique_ptr<LauncherModel> m;
  void SetUp() override {
    // The base fixture is set up first, since make_model belongs to it.
    LauncherFixture::SetUp();
    m = make_model();
  }
  // Shorthand for a table cell. The last three facts default to false, so a row spells out just
  // the ones that matter to it.
  static SetupStepFacts facts(ConsoleFamily family, bool bios, bool can_generate = false,
                              bool needs_rebuild = false, bool generate_step = false) {
    // Filled by position. Four of the five fields are bools, so a swapped pair would still compile
    // and only show up as wrong expectations.
    return {family, bios, can_generate, needs_rebuild, generate_step};
  }
};

TEST_F(SetupStepTexts, IntroFollowsTheBuildAndTheFamily) {
  struct Row {
    SetupStepFacts facts;
    const char* heading;
    const char* explanation;
  };
  // A needed rebuild wins over a build that is already generated: the first two rows differ in
  // that fact alone. Without can_generate the text depends on the family and on whether a BIOS is
  // needed. For PlayStation the BIOS is optional, so its text asks for the disc only, and the
  // Super Nintendo text leaves the BIOS out even when the fact is set.
  const Row rows[] = {
      {facts(kPsx, true, true, true), "Rebuild required for this BIOS",
       "Game was built against a different BIOS. Keep your selection below and choose Generate "
       "& rebuild to compile this one in (you need a disc image for that), or switch back to "
       "OpenBIOS to play now."},
      {facts(kPsx, true, true), "Confirm BIOS and Disc",
       "This build is already generated. Select a PlayStation BIOS (or keep OpenBIOS) and a "
       "Redump-style .cue with sibling .bin tracks so Game can launch. Your previous disc/BIOS "
       "picks were cleared from settings."},
      {facts(kGba, true, true), "Confirm BIOS and Disc",
       "This build is already ready. Confirm a BIOS image and a playable Disc below \xE2\x80\x94 "
       "previous picks were cleared from settings."},
      {facts(kPsx, false, true), "Confirm Disc",
       "This build is already ready. Confirm a playable Disc below \xE2\x80\x94 the previous "
       "pick was cleared from settings."},
      {facts(kSnes, true), "Setup required",
       "Game needs a playable Super Nintendo Disc before you can launch. Pick your file below "
       "(you must legally own this dump)."},
      {facts(kPsx, true), "Setup required",
       "Game needs a Disc to launch. You must legally own the dumps."},
      {facts(kGba, true), "Setup required",
       "Game needs a Game Boy Advance BIOS dump and a playable Disc before you can launch. Pick "
       "both below (you must legally own these dumps)."},
      {facts(kNone, true), "Setup required",
       "Game needs a BIOS image and a playable Disc before you can launch. Pick both below (you "
       "must legally own these dumps)."},
      {facts(kPsx, false), "Setup required",
       "Game needs a playable Disc before you can launch. Pick your file below (you must "
       "legally own this dump)."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.explanation);
    // "Game" and "Disc" are the title and the media noun to insert, which is why the expected
    // sentences read "a playable Disc".
    const SetupIntro intro = setup_intro(row.facts, "Game", "Disc");
    EXPECT_EQ(intro.heading, row.heading);
    EXPECT_EQ(intro.explanation, row.explanation);
  }
}

TEST_F(SetupStepTexts, BiosBlockPerFamily) {
  struct Row {
    ConsoleFamily family;
    const char* heading;
    const char* picker_title;
    // Just the beginning is compared, so the rest of a long explanation can change without
    // touching the table.
    const char* explanation_start;
    const char* no_path;
    bool open_bios;
  };
  // Super Nintendo and an unknown family share the general texts. PlayStation alone offers
  // OpenBIOS, and it also shows that name where the others show "(none selected)".
  const Row rows[] = {
      {kGba, "1. GBA BIOS (required)", "Select GBA BIOS (gba_bios.bin)",
       "Browse for your gba_bios.bin dump (16 KB, SHA-1 300c20df\xE2\x80\xA6", "(none selected)",
       false},
      {kPsx, "1. PlayStation BIOS (optional)", "Select PlayStation BIOS (SCPH1001.BIN)",
       "Optional \xE2\x80\x94 OpenBIOS is used unless you browse", "OpenBIOS", true},
      {kSnes, "1. BIOS", "Select BIOS file", "Browse for a BIOS image required by this console.",
       "(none selected)", false},
      {kNone, "1. BIOS", "Select BIOS file", "Browse for a BIOS image required by this console.",
       "(none selected)", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.heading);
    const SetupBiosBlock b = setup_bios_block(m.get(), facts(row.family, true));
    EXPECT_STREQ(b.heading, row.heading);
    EXPECT_STREQ(b.picker_title, row.picker_title);
    // rfind with position 0 can match at the very start only, so this is a starts-with test.
    EXPECT_EQ(b.explanation.rfind(row.explanation_start, 0), 0u) << b.explanation;
    EXPECT_STREQ(b.no_path, row.no_path);
    EXPECT_EQ(b.offers_open_bios, row.open_bios);
  }
  // "Use OpenBIOS" is enabled once a BIOS file is chosen; its tooltip says which way.
  m->settings.bios_path[0] = '\0';
  SetupBiosBlock b = setup_bios_block(m.get(), facts(kPsx, true));
  EXPECT_FALSE(b.open_bios_enabled);
  EXPECT_STREQ(b.open_bios_tip, "OpenBIOS is already selected.");
  // The test creates no file at this path: the button goes by the stored text being non-empty.
  std::snprintf(m->settings.bios_path, sizeof m->settings.bios_path, "/bios/scph1001.bin");
  // The block is a snapshot of the model, so it has to be built again after the path changes.
  b = setup_bios_block(m.get(), facts(kPsx, true));
  EXPECT_TRUE(b.open_bios_enabled);
  EXPECT_STREQ(b.open_bios_tip, "Switch to bundled OpenBIOS (no rebuild).");

  struct Tone {
    uint8_t warning, rebuild;
    bool warns;
  };
  // Either flag on its own is enough for the message to be shown as a warning.
  for (const Tone& tone : {Tone{0, 0, false}, Tone{1, 0, true}, Tone{0, 1, true}}) {
    m->bios_warning = tone.warning;
    m->bios_needs_rebuild = tone.rebuild;
    EXPECT_EQ(setup_bios_message_warns(m.get()), tone.warns);
  }
}

TEST_F(SetupStepTexts, MediaBlockPerFamilyAndDiscCount) {
  struct Row {
    ConsoleFamily family;
    bool bios;
    int32_t discs;
    const char* heading;
    const char* help_start;  // null: the disc list, no help
    bool redumper;
    const char* picker_title;
  };
  // The number in the heading follows the BIOS block: with one above it the media is step 2,
  // without one it is step 1. Two or more discs give a list with their count, while 1 and 0 both
  // give the single image picker.
  const Row rows[] = {
      {kPsx, true, 3, "2. Disc images (3)", nullptr, false, ""},
      {kPsx, false, 2, "1. Disc images (2)", nullptr, false, ""},
      {kPsx, true, 1, "2. ROM image", "Select a .cue with its .bin tracks", true,
       "Select ROM (.cue/.bin/.car/.chd)"},
      {kGba, true, 0, "2. ROM image", "Select your verified Game Boy Advance ROM (.gba).", false,
       "Select ROM"},
      {kSnes, false, 0, "1. ROM image", "Select your Super Nintendo ROM (.sfc / .smc).", false,
       "Select ROM"},
      {kNone, false, 0, "1. ROM image", "Select your game ROM file.", false, "Select ROM"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.heading);
    m->disc_count = row.discs;
    const SetupMediaBlock b = setup_media_block(m.get(), facts(row.family, row.bios), "ROM");
    EXPECT_EQ(b.heading, row.heading);
    EXPECT_EQ(b.disc_list, row.help_start == nullptr);
    // A disc list has no picker, so its rows end here and their remaining columns are not
    // compared.
    if (!row.help_start) continue;
    EXPECT_EQ(std::string(b.help).rfind(row.help_start, 0), 0u) << b.help;
    EXPECT_EQ(b.redumper_link, row.redumper);
    EXPECT_EQ(b.picker_title, row.picker_title);
    // ImGui does not display what follows "##"; it just keeps the button's ID apart from others
    // with the same label.
    EXPECT_EQ(b.browse_label, "Browse ROM##setup");
  }
  m->disc_count = 0;

  // "OK" once a readable file is selected; a disc console also needs an accepted verdict.
  struct Ready {
    const char* profile;
    uint8_t has_media;
    // "--" stands in the size text when the file could not be read, so it blocks readiness even
    // though media is set.
    const char* size;
    int32_t verdict;
    bool ready;
  };
  // Verdict 0 does not stop a cartridge console: the third row is ready. On the disc console 0 and
  // 3 are refused, and 2, verified with warnings, is accepted.
  const Ready ready[] = {{"gba", 0, "8 MB", 1, false}, {"gba", 1, "--", 1, false},
                         {"gba", 1, "8 MB", 0, true},  {"psx", 1, "8 MB", 0, false},
                         {"psx", 1, "8 MB", 3, false}, {"psx", 1, "8 MB", 2, true}};
  for (const Ready& r : ready) {
    SCOPED_TRACE(std::string(r.profile) + " " + r.size + " " + std::to_string(r.verdict));
    m->profile = console_profile_by_id(r.profile);
    m->has_media = r.has_media;
    std::snprintf(m->media_size_text, sizeof m->media_size_text, "%s", r.size);
    m->disc_identity.verdict = r.verdict;
    // The family passed is kNone in every row, so the difference between the two consoles comes
    // from the model's profile.
    EXPECT_EQ(setup_media_block(m.get(), facts(kNone, false), "ROM").ready, r.ready);
  }
}

TEST_F(SetupStepTexts, TrackImageWarningOnlyForADiscConsoleTrack) {
  struct Row {
    ConsoleFamily family;
    const char* path;
    const char* warning;
  };
  // The extension is matched without regard to case but quoted as written, so ".IMG" appears in
  // capitals in the message. A .cue, a path without an extension, an empty path and a family that
  // is not a disc console all give an empty warning.
  const Row rows[] = {
      {kPsx, "/games/disc.bin",
       "You picked a track image (.bin). Prefer the matching .cue in the same folder so "
       "multitrack discs are handled correctly."},
      {kPsx, "/games/disc.IMG",
       "You picked a track image (.IMG). Prefer the matching .cue in the same folder so "
       "multitrack discs are handled correctly."},
      {kPsx, "/games/disc.cue", ""},
      {kPsx, "/games/disc", ""},
      {kPsx, "", ""},
      {kNone, "/games/disc.bin", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    std::snprintf(m->media_path, sizeof m->media_path, "%s", row.path);
    EXPECT_EQ(setup_track_warning(m.get(), facts(row.family, false)), row.warning);
  }
}

TEST_F(SetupStepTexts, GenerateBlockTextsAndButton) {
  struct Row {
    const char* what;
    ConsoleFamily family;
    bool bios;
    const char* host_title;   // setup_text_3
    const char* host_button;  // setup_texts[0]
    const char* host_text;    // setup_texts[1]
    uint8_t rebuild_after;    // job_flags[0] with a rebuild job
    const char* heading;
    const char* explanation_start;
    const char* button;
  };
  // The heading is step 3 below a BIOS block and step 2 without one. The host's own texts win over
  // the built-in ones, even when a rebuild would otherwise change the button. Empty host texts
  // count as absent, the same as null, and bring back the defaults.
  const Row rows[] = {
      {"disc console", kPsx, true, nullptr, nullptr, nullptr, 0, "3. Generate from disc",
       "Uses the selected disc image", "Prepare disc\xE2\x80\xA6"},
      {"raw dump", kNone, false, nullptr, nullptr, nullptr, 0, "2. Convert raw dump (optional)",
       "If your disc image is a raw dump", "Convert raw dump\xE2\x80\xA6"},
      {"rebuild after", kPsx, false, nullptr, nullptr, nullptr, 1, "2. Generate from disc",
       "Uses the selected disc image", "Generate & rebuild\xE2\x80\xA6"},
      {"host texts", kPsx, true, "Build the game", "Build now", "The host's own words.", 1,
       "3. Build the game", "The host's own words.", "Build now"},
      {"empty host texts", kNone, true, "", "", "", 0, "3. Convert raw dump (optional)",
       "If your disc image is a raw dump", "Convert raw dump\xE2\x80\xA6"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    m->offer.setup_text_3 = row.host_title;
    m->offer.setup_texts[0] = row.host_button;
    m->offer.setup_texts[1] = row.host_text;
    m->offer.job_flags[0] = row.rebuild_after;
    // Set or cleared together with the flag above, so a hook from an earlier row does not stay
    // behind.
    m->offer.job_rebuild = row.rebuild_after ? &rebuild_job : nullptr;
    const SetupGenerateBlock g = setup_generate_block(m.get(), facts(row.family, row.bios), "ROM");
    EXPECT_EQ(g.heading, row.heading);
    EXPECT_EQ(std::string(g.explanation).rfind(row.explanation_start, 0), 0u) << g.explanation;
    EXPECT_STREQ(g.button, row.button);
  }

  // The picker per family, and the conversion of the selected media once it is readable.
  SetupGenerateBlock g = setup_generate_block(m.get(), facts(kPsx, false), "ROM");
  // The host texts are still the empty ones from the last row, so the defaults apply here. The
  // facts again decide the family, with no change of profile.
  EXPECT_STREQ(g.picker_title, "Select disc (.cue/.bin/.car)");
  EXPECT_EQ(g.picker_patterns, (std::vector<std::string>{"*.cue", "*.bin", "*.car"}));
  EXPECT_STREQ(g.picker_description, "PlayStation disc (.cue/.bin/.car)");
  g = setup_generate_block(m.get(), facts(kGba, false), "ROM");
  EXPECT_STREQ(g.picker_title, "Select raw disc dump to convert");
  // Consoles other than PlayStation get the wide list for raw dumps, which ends in a pattern that
  // admits every file.
  EXPECT_EQ(g.picker_patterns, (std::vector<std::string>{"*.cue", "*.iso", "*.bin", "*.img",
                                                         "*.car", "*.chd", "*.*"}));
  EXPECT_STREQ(g.picker_description, "Disc dump");

  // Switches the block from picking a file of its own to converting the media already selected,
  // and the button then depends on that media.
  m->offer.disc_convert_option = 1;
  struct Convert {
    uint8_t has_media;
    const char* size;
    bool enabled;
  };
  // Both conditions are needed: "8 MB" without media stays disabled, and so does media whose size
  // reads "--".
  for (const Convert& c : {Convert{0, "8 MB", false}, Convert{1, "--", false},
                           Convert{1, "8 MB", true}}) {
    SCOPED_TRACE(c.size);
    m->has_media = c.has_media;
    std::snprintf(m->media_size_text, sizeof m->media_size_text, "%s", c.size);
    g = setup_generate_block(m.get(), facts(kPsx, false), "ROM");
    EXPECT_TRUE(g.converts_selected);
    EXPECT_EQ(g.enabled, c.enabled);
    // The reason is empty exactly when the button is enabled. The word ROM in it is the media noun
    // passed in above.
    EXPECT_EQ(g.blocked, c.enabled ? "" : "Select a verified ROM first");
  }
}

TEST_F(SetupStepTexts, HowTheStepEnds) {
  // A real file on disk, so rows with media point at something that exists.
  const std::string game = write_rom();
  struct Row {
    const char* what;
    SetupStepFacts facts;
    uint8_t setup_required;
    bool media;
    uint8_t job_running;
    uint8_t bios_ok;
    uint8_t bios_needs_rebuild;
    int32_t exit_request;
    SetupFinish finish;
    bool can;  // finish_now (automatic) or confirm_enabled (confirm)
    const char* label;
    const char* blocked;
  };
  // A rebuild in the facts ends the step in kRebuild, unless the generate step is shown; then the
  // user confirms instead. A required setup finishes by itself once media is there and no exit is
  // pending. The other rows wait for the confirm button, and each blocked one has a single
  // obstacle, so its message is unambiguous. The "BIOS to rebuild" row sets the model's flag and
  // not the fact, which blocks the button and leaves the kind of finish alone.
  const Row rows[] = {
      {"rebuild", facts(kPsx, true, false, true), 0, true, 0, 1, 0, kExitNone,
       SetupFinish::kRebuild, false, "", ""},
      {"rebuild waits for the generate step", facts(kPsx, true, false, true, true), 0, true, 0,
       1, 0, kExitNone, SetupFinish::kConfirm, true, "Continue to launcher", ""},
      {"required, ready", facts(kGba, false), 1, true, 0, 0, 0, kExitNone,
       SetupFinish::kAutomatic, true, "", ""},
      {"required, restarting", facts(kGba, false), 1, true, 0, 0, 0, kExitRestart,
       SetupFinish::kAutomatic, false, "", ""},
      {"required, no media", facts(kGba, false), 1, false, 0, 0, 0, kExitNone,
       SetupFinish::kAutomatic, false, "", ""},
      {"confirm generated", facts(kGba, true, true), 0, true, 0, 1, 0, kExitNone,
       SetupFinish::kConfirm, true, "Confirm BIOS and ROM", ""},
      {"confirm generated without BIOS", facts(kGba, false, true), 0, true, 0, 0, 0, kExitNone,
       SetupFinish::kConfirm, true, "Confirm ROM", ""},
      {"no media", facts(kGba, false), 0, false, 0, 0, 0, kExitNone, SetupFinish::kConfirm,
       false, "Continue to launcher", "Select a ROM first"},
      {"job running", facts(kGba, false), 0, true, 1, 0, 0, kExitNone, SetupFinish::kConfirm,
       false, "Continue to launcher", "Wait for the current job to finish"},
      {"BIOS to rebuild", facts(kGba, true), 0, true, 0, 0, 1, kExitNone, SetupFinish::kConfirm,
       false, "Continue to launcher",
       "Generate & rebuild with this BIOS first, or switch to OpenBIOS"},
      {"BIOS unchecked", facts(kGba, true), 0, true, 0, 0, 0, kExitNone, SetupFinish::kConfirm,
       false, "Continue to launcher", "BIOS check required"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    m->offer.setup_required = row.setup_required;
    // Held at 1 for every row, so a disc that is not ready is not what decides any of these
    // results.
    m->setup_disc_ready = 1;
    m->has_media = row.media;
    // Without media the path is emptied too, so the path of the row before does not linger.
    std::snprintf(m->media_path, sizeof m->media_path, "%s", row.media ? game.c_str() : "");
    m->job_running = row.job_running;
    // Keeps the model's offer in agreement with the facts passed separately below.
    m->offer.bios_required = row.facts.bios;
    m->bios_ok = row.bios_ok;
    m->bios_needs_rebuild = row.bios_needs_rebuild;
    m->exit_request = row.exit_request;
    const SetupButtons b = setup_buttons(m.get(), row.facts, "ROM");
    EXPECT_EQ(b.finish, row.finish);
    // A row's "can" belongs to its own kind of finish. An automatic finish expects the confirm
    // button disabled, a confirm expects finish_now false, and a rebuild expects both false.
    EXPECT_EQ(b.finish_now, row.finish == SetupFinish::kAutomatic && row.can);
    EXPECT_EQ(b.confirm_enabled, row.finish == SetupFinish::kConfirm && row.can);
    EXPECT_EQ(b.confirm_label, row.label);
    EXPECT_EQ(b.confirm_blocked, row.blocked);
  }
}

TEST_F(SetupStepTexts, FactsComeFromTheModel) {
  m->offer.console_name = "Sony PlayStation";
  m->offer.bios_required = 1;
  // Both entry points of the prepare job are cleared, so there is nothing for a generate step to
  // run.
  m->offer.job_prepare = nullptr;
  m->offer.job_prepare_progress = nullptr;
  SetupStepFacts f = setup_step_facts(m.get());
  EXPECT_EQ(f.family, kPsx);
  EXPECT_TRUE(f.bios);
  EXPECT_FALSE(f.generate_step) << "no generate job";
  m->offer.console_name = "NINTENDO 64";
  m->offer.bios_required = 0;
  // Taken again because the facts are a copy made at the call and do not follow later changes to
  // the offer.
  f = setup_step_facts(m.get());
  // A name that matches no known family gives kNone and is not an error.
  EXPECT_EQ(f.family, kNone);
  EXPECT_FALSE(f.bios);
}

}  // namespace
}  // namespace launcher_test
