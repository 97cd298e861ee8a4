// The launcher pass: when the launcher window is shown, what Play, Quit and failure do to
// the arguments and the settings files, and how settings become session options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/digest.h"
#include "launcher/host_notes.h"
#include "session/config/game_config.h"
#include "shell/shell_paths.h"
#include "shell/launcher_pass.h"
#include "session/session_test_util.h"
#include "test_support.h"

using namespace velmora;
using Args = std::vector<std::string>;

namespace {

// What the stand-in window saw and what it answers.
struct FakeWindow {
  // Counts the times the pass opened the window, which is how a test tells "not shown" (0) from
  // "shown once" (1).
  int calls = 0;
  // Assigning FakeWindow{} puts this back to Quit, so a loop that needs another answer has to set
  // it again after each reset.
  int32_t result = kRunWindowQuit;
  std::string title;
  std::string initial_media;
  std::string descriptor_save_path;
  std::string descriptor_sha1;
  // The settings block as the pass handed it over, copied before `edit` runs. It therefore shows
  // what the launcher opened with and not what the player then chose.
  LauncherSettings seen{};
  std::string media_note;  // what the host told the launcher about the files it was given
  std::string bios_note;
  // Applied to the settings block before returning, as the player's choices.
  void (*edit)(LauncherSettings&) = nullptr;
  // The game the player picked, handed back through the output buffer. Left empty, it means no
  // choice: Play then adds no --rom.
  std::string media_out;
};
// The entry takes a plain function pointer, which cannot carry a capture, so the fake finds its
// state here. It is dereferenced without a check and must be set before any pass runs.
FakeWindow* g_window = nullptr;

// Plays the launcher window for one call: it records what it was given in *g_window, lets `edit`
// change the settings in place as a player would, writes the chosen game to `out` and returns the
// prepared result. Recording comes first, so that an edit cannot disturb what the test later
// compares.
int32_t fake_run_window(const char* title, LauncherSettings* settings,
                        const LauncherDescriptor* descriptor, const char*,
                        const char* initial_media_path, char* out, size_t capacity) {
  FakeWindow& w = *g_window;
  ++w.calls;
  // The pointers may be null, and a std::string cannot be built from null, so the optional ones
  // are turned into empty strings below.
  w.title = title;
  w.initial_media = initial_media_path ? initial_media_path : "";
  w.descriptor_save_path = descriptor->save_path ? descriptor->save_path : "";
  // Recorded only when the descriptor lists exactly one digest. With none or several the field
  // stays empty and the comparison in the Play test fails.
  w.descriptor_sha1 = descriptor->expected_sha1_count == 1 ? descriptor->expected_sha1[0] : "";
  std::memcpy(&w.seen, settings, sizeof w.seen);
  // The notes are fetched during the call, because this is the moment at which a window would show
  // them.
  const LauncherHostNotes notes = launcher_host_notes();
  w.media_note = notes.media ? notes.media : "";
  w.bios_note = notes.bios ? notes.bios : "";
  if (w.edit) w.edit(*settings);
  // An empty media_out still writes a terminator, so the caller reads an empty string and not
  // whatever the buffer held before.
  std::snprintf(out, capacity, "%s", w.media_out.c_str());
  return w.result;
}

// Gives each test its own scratch folder that plays the program's folder: args[0] is program(), so
// config.ini, rom.cfg, bios.cfg and config/game.toml are looked up there. A test prepares files
// with write(), sets up `window`, runs the pass, then inspects args, `window` and the files.
// Options and files persist between passes of one test, so loops must reset what they depend on.
struct PassFixture : ::testing::Test {
  test_support::ScratchDir dir{"launcher_pass"};
  FakeWindow window;
  RunOptions options;
  LauncherEntry entry{nullptr, &fake_run_window};
  // Unsets the variable for the test. A value in the environment of whoever runs the tests would
  // otherwise hide the window and fail nearly every case.
  test_support::ScopedEnv no_launcher{"VELMORA_NO_LAUNCHER", std::nullopt};
  void SetUp() override {
    g_window = &window;
    options.title = "Morvessa: Lumetide";
    options.expected_rom_sha1 = "00112233445566778899aabbccddeeff00112233";
    // A relative path, taken from the program's folder and not from the working folder of the
    // test.
    options.game_toml_path = "config/game.toml";
  }
  // `window` is destroyed with the fixture, so the global pointer must not outlive the test.
  void TearDown() override { g_window = nullptr; }
  // No file is created under this name. The path serves as args[0], from which the pass derives
  // the folder.
  std::string program() const { return dir.file("lumetide"); }
  // Creates parent folders first, so that names such as "config/game.toml" work, and replaces
  // existing content. Binary mode keeps line endings as given.
  void write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
    std::ofstream(dir.file(name), std::ios::binary) << text;
  }
  // A missing file reads as an empty string, so comparing with non-empty text also proves that the
  // file was written.
  std::string read(const std::string& name) {
    std::ifstream in(dir.file(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

}  // namespace

// Runs one table of command lines, environment values and config files through the pass. The
// window answers "failed", so the pass returns false whether or not it was shown, and the only
// changes left in the arguments are those the pass makes by itself.
TEST_F(PassFixture, WhenTheLauncherIsShown) {
  struct Case {
    Args args;
    const char* env;  // VELMORA_NO_LAUNCHER, null = unset
    const char* config;
    bool shown;
    // The arguments expected afterwards, without args[0]. The launcher's own switches are taken
    // out and the rest keeps its order: "--frames 10 --launcher" becomes "--frames 10".
    Args after;
  };
  // What a default LauncherConfig turns into as options. These are expected when the window is
  // skipped by the config file, since the stored settings must then still take effect.
  const Args settings = {"--scale", "3", "--volume", "100", "--linear-filter", "0", "--screen", "raw"};
  auto with_settings = [&](Args a) {
    a.insert(a.end(), settings.begin(), settings.end());
    return a;
  };
  // The rows fix the precedence. Options such as --rom, --frames, --tcp or -h suppress the window
  // even next to --launcher, while --window alone does not. Otherwise --launcher wins over a
  // preceding --no-launcher, over the variable and over skip_launcher. An empty variable or "0"
  // counts as unset; "1" and "yes" both hide the window.
  const std::vector<Case> cases = {
      {{}, nullptr, "", true, {}},
      {{"--launcher", "--tcp", "5000"}, nullptr, "", false, {"--tcp", "5000"}},
      {{"--frames", "10", "--launcher"}, nullptr, "", false, {"--frames", "10"}},
      {{"--rom", "x.gba"}, nullptr, "", false, {"--rom", "x.gba"}},
      {{"-h"}, nullptr, "", false, {"-h"}},
      {{"--no-launcher"}, nullptr, "", false, {}},
      {{"--no-launcher", "--launcher"}, nullptr, "", true, {}},
      {{"--window"}, nullptr, "", true, {"--window"}},
      {{}, "0", "", true, {}},
      {{}, "", "", true, {}},
      {{}, "1", "", false, {}},
      {{}, "yes", "", false, {}},
      {{"--launcher", "--launcher"}, "1", "", true, {}},
      // skip_launcher: no window, but the settings still reach the session.
      {{}, nullptr, "[Launcher]\nskip_launcher = 1\n", false, with_settings({})},
      {{"--launcher"}, nullptr, "[Launcher]\nskip_launcher = 1\n", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + " env=" + (c.env ? c.env : "unset") +
                 " config=" + c.config);
    test_support::ScopedEnv env("VELMORA_NO_LAUNCHER",
                                c.env ? std::optional<std::string>(c.env) : std::nullopt);
    // Written for every row, even when empty, because skip_launcher from an earlier row would
    // otherwise still be in the file.
    write("config.ini", c.config);
    window = FakeWindow{};
    window.result = kRunWindowFailed;
    Args args = {program()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_FALSE(run_launcher_pass(args, options, entry));
    EXPECT_EQ(window.calls, c.shown ? 1 : 0);
    Args expected = {program()};
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    // The whole vector is compared, so a launcher switch left behind or a settings option added by
    // mistake fails the row.
    EXPECT_EQ(args, expected);
  }
}

// A true return tells the caller to end the program. A session host with takeover set bypasses the
// window altogether, so the second pass returns false although the fake would still answer Quit.
TEST_F(PassFixture, QuitEndsTheProgramAndTakesoverSkips) {
  Args args = {program()};
  window.result = kRunWindowQuit;
  EXPECT_TRUE(run_launcher_pass(args, options, entry));
  // The escaped bytes are an em dash in UTF-8. The blank after them also ends the hex escape,
  // which would otherwise take in any hex digits that follow.
  EXPECT_EQ(window.title, "Morvessa: Lumetide \xE2\x80\x94 Launcher");

  options.session_host = std::make_shared<SessionHost>();
  options.session_host->takeover = 1;
  window.calls = 0;
  EXPECT_FALSE(run_launcher_pass(args, options, entry));
  EXPECT_EQ(window.calls, 0);
}

// Quit keeps the player's changes (and only those): a field the file leaves to the game
// stays unwritten, other sections stay, and an untouched window writes nothing.
TEST_F(PassFixture, QuitKeepsWhatThePlayerChanged) {
  write("config.ini", "[KeyMap]\nA = X\n[Launcher]\nscale = 4\n");
  window.result = kRunWindowQuit;
  // Only the volume changes. The checks below then separate three kinds of value: changed (85),
  // present in the file (scale 4) and undecided, which must not be stored as the default the
  // window displayed.
  window.edit = [](LauncherSettings& s) { s.volume = 85; };
  Args args = {program()};
  EXPECT_TRUE(run_launcher_pass(args, options, entry));
  LauncherConfig stored;
  read_launcher_section(dir.file("config.ini"), stored);
  EXPECT_EQ(stored.volume, 85);
  EXPECT_EQ(stored.scale, 4);
  EXPECT_EQ(stored.assist_tools, -1);  // still the game's to decide
  EXPECT_EQ(stored.assist_fast_forward_multiplier, 0);
  // rfind with position 0 matches only at the start of the text, so this checks that the foreign
  // section is still first and unaltered.
  EXPECT_EQ(read("config.ini").rfind("[KeyMap]\nA = X\n", 0), 0u);

  // The next start shows the kept value; quitting again without a change leaves the file.
  const std::string before = read("config.ini");
  window.edit = nullptr;
  EXPECT_TRUE(run_launcher_pass(args, options, entry));
  EXPECT_EQ(window.seen.volume, 85);
  EXPECT_EQ(read("config.ini"), before);
  EXPECT_FALSE(std::filesystem::exists(dir.file("rom.cfg")));
}

// The player's edit is the same in both rounds; only has_solar_sensor differs. Without a sensor
// the change is dropped on Quit.
TEST_F(PassFixture, QuitKeepsSolarChangesOnlyForSensorGames) {
  for (bool sensor : {false, true}) {
    SCOPED_TRACE(sensor ? "sensor" : "no sensor");
    // Each round starts without a file, so that a value stored by one cannot satisfy the other.
    std::filesystem::remove(dir.file("config.ini"));
    options.has_solar_sensor = sensor;
    window.result = kRunWindowQuit;
    window.edit = [](LauncherSettings& s) { s.solar_full_sun = 700; };
    Args args = {program()};
    EXPECT_TRUE(run_launcher_pass(args, options, entry));
    SolarConfig solar;
    read_solar_section(dir.file("config.ini"), solar);
    // 900 is the default SolarConfig holds when nothing was stored.
    EXPECT_EQ(solar.full_sun, sensor ? 700 : 900);
    // No launcher setting was changed, so saving the solar value must not bring a [Launcher]
    // section with it.
    EXPECT_EQ(read("config.ini").find("[Launcher]"), std::string::npos);
  }
}

// Follows one Play from start to end: remembered files and config.ini fill the window, the
// player's edits are limited to their ranges, and the result goes both into the arguments for this
// run and into the files for the next start.
TEST_F(PassFixture, PlayAppendsChoicesAndStoresSettings) {
  write("config.ini", "[KeyMap]\nA = X\n[Launcher]\nscale = 4\nscreen = unlit\n");
  write("game.gba", "rom");
  // A relative name, which is resolved against the folder of rom.cfg.
  write("rom.cfg", "game.gba\n");
  window.result = kRunWindowPlay;
  // This file is not created. The pass hands on the window's answer as it stands, without looking
  // for it on disk.
  window.media_out = dir.file("chosen.gba");
  window.edit = [](LauncherSettings& s) {
    s.fullscreen = 2;
    s.gyro_sensitivity = 7.5f;
    s.volume = 60;
    s.screen_model = 9;  // out of range: raw
    s.fast_forward_multiplier = 40;
    std::snprintf(s.bios_path, sizeof s.bios_path, "/bios/gba_bios.bin");
  };
  Args args = {program()};
  EXPECT_FALSE(run_launcher_pass(args, options, entry));

  // What the window was given.
  const std::string remembered = std::filesystem::weakly_canonical(dir.file("game.gba")).string();
  EXPECT_EQ(window.initial_media, remembered);
  // The save path comes from the ROM path with its extension replaced: game.gba gives game.sav.
  EXPECT_EQ(window.descriptor_save_path,
            std::filesystem::weakly_canonical(dir.file("game.sav")).string());
  EXPECT_EQ(window.descriptor_sha1, options.expected_rom_sha1);
  // The scale and screen come from the stored section: 4 as written, and "unlit" as model 1.
  EXPECT_EQ(window.seen.window_scale, 4);
  EXPECT_EQ(window.seen.screen_model, 1);
  EXPECT_EQ(window.seen.output_method, 2);
  EXPECT_EQ(window.seen.sample_rate, 32768);
  EXPECT_EQ(window.seen.fast_forward_multiplier, 4);  // game default fills the undecided value
  // assist_tools is absent from the file and so undecided (-1); the window is given the game's
  // default instead.
  EXPECT_EQ(window.seen.assist_tools, 1);

  // The files come first, then the settings in a fixed order. The scale is still the 4 from
  // config.ini because the player left it alone, and screen model 9 becomes "raw" and does not
  // fall back to the stored "unlit".
  const Args expected = {program(),       "--rom",     dir.file("chosen.gba"),
                         "--bios",        "/bios/gba_bios.bin",
                         "--scale",       "4",         "--volume",
                         "60",            "--linear-filter", "0",
                         "--screen",      "raw",       "--fullscreen=2"};
  EXPECT_EQ(args, expected);
  // The new choice replaces the remembered game, so the next start opens with it.
  EXPECT_EQ(read("rom.cfg"), dir.file("chosen.gba") + "\n");
  EXPECT_EQ(read("bios.cfg"), "/bios/gba_bios.bin\n");

  LauncherConfig stored;
  read_launcher_section(dir.file("config.ini"), stored);
  // Values beyond the range are stored at its limit: a sensitivity of 7.5 as 4, and below a
  // fast-forward multiplier of 40 as 10.
  EXPECT_FLOAT_EQ(stored.gyro_sensitivity, 4.0f);
  EXPECT_EQ(stored.fullscreen, 2);
  EXPECT_EQ(stored.assist_fast_forward_multiplier, 10);
  EXPECT_EQ(read("config.ini").rfind("[KeyMap]\nA = X\n", 0), 0u);
}

// Play with an empty game path and no BIOS must neither add --rom nor touch the remembered files,
// even though old.gba does not exist. The settings are saved all the same.
TEST_F(PassFixture, PlayWithoutChoicesLeavesRememberedFilesAlone) {
  write("rom.cfg", "old.gba\n");
  window.result = kRunWindowPlay;
  window.edit = [](LauncherSettings& s) { s.gyro_sensitivity = 0.1f; };
  Args args = {program()};
  EXPECT_FALSE(run_launcher_pass(args, options, entry));
  EXPECT_EQ(read("rom.cfg"), "old.gba\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("bios.cfg")));
  EXPECT_EQ(std::count(args.begin(), args.end(), "--rom"), 0);
  LauncherConfig stored;
  read_launcher_section(dir.file("config.ini"), stored);
  // The lower limit: 0.1 is raised to 0.25.
  EXPECT_FLOAT_EQ(stored.gyro_sensitivity, 0.25f);
}

// A remembered ROM that is gone must not reach the window, so the pass goes on to the path in
// game.toml. That file's relative paths count from its own folder: "../roms/lmt.gba" in config/
// gives roms/lmt.gba beside the program.
TEST_F(PassFixture, DeletedRememberedRomFallsBackToGameToml) {
  write("rom.cfg", dir.file("deleted.gba") + "\n");
  write("config/game.toml", "[rom]\npath = \"../roms/lmt.gba\"\n[bios]\npath = \"b.bin\"\n");
  window.result = kRunWindowFailed;
  Args args = {program(), "--window"};
  EXPECT_FALSE(run_launcher_pass(args, options, entry));
  // Neither of the toml's files exists in this test, so the fallback paths are shown without an
  // existence check. weakly_canonical accepts such paths.
  EXPECT_EQ(window.initial_media, std::filesystem::weakly_canonical(dir.path / "roms" / "lmt.gba"));
  EXPECT_EQ(std::string(window.seen.bios_path),
            std::filesystem::weakly_canonical(dir.path / "config" / "b.bin"));
  // A failed window starts the game with the arguments as given.
  EXPECT_EQ(args, (Args{program(), "--window"}));
}

// The launcher and the game must agree on what a game.toml says. Each text is parsed with
// game_config_parse, and the window has to open with the same paths.
TEST_F(PassFixture, TheLauncherOpensWithThePathsTheGameReadsFromItsToml) {
  struct Case {
    const char* what;
    const char* toml;
    const char* rom;  // under config/
    // Null when the text names no BIOS; the window's BIOS path must then be empty.
    const char* bios;
  };
  // A repeated key takes its last value, blanks inside the section brackets are ignored, and
  // quotes within a trailing comment do not become part of the path.
  const Case cases[] = {
      {"a path given twice", "[rom]\npath = \"first.gba\"\npath = \"second.gba\"\n"
                             "[bios]\npath = a.bin\npath = b.bin\n", "second.gba", "b.bin"},
      {"blanks inside the brackets", "[ rom ]\npath = \"spaced.gba\"\n[ bios ]\npath = \"b.bin\"\n",
       "spaced.gba", "b.bin"},
      {"quotes in a comment", "[rom]\npath = \"a.gba\" # note \"x\"\n", "a.gba", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("config/game.toml", c.toml);
    GameConfig game;
    ASSERT_TRUE(game_config_parse(dir.file("config/game.toml"), game, nullptr, nullptr));
    // Pins the reference itself first. Without this the two readers could agree on a wrong path
    // and the test would still pass.
    ASSERT_EQ(game.rom_path, dir.file(std::string("config/") + c.rom)) << "what the game reads";
    window = FakeWindow{};
    window.result = kRunWindowFailed;
    Args args = {program(), "--window"};
    EXPECT_FALSE(run_launcher_pass(args, options, entry));
    EXPECT_EQ(window.initial_media, game.rom_path);
    EXPECT_EQ(std::string(window.seen.bios_path), c.bios ? game.bios_path : "");
  }
}

// A BIOS or per-game file named on the command line that does not exist is said on
// standard error and shown where the launcher shows that file; one that exists says nothing.
TEST_F(PassFixture, NamedFilesThatDoNotExistAreSaidAndShown) {
  write("here.bin", std::string(16384, 'B'));
  write("here.toml", "[game]\nshort_name = x\n");
  // A remembered BIOS that exists, so the note for a missing --bios can say that the launcher
  // shows this one.
  write("bios.cfg", dir.file("here.bin") + "\n");
  const std::string missing_bios = dir.file("nonexist.bin");
  const std::string missing_toml = dir.file("missing.toml");
  struct Row {
    const char* what;
    Args args;
    std::string bios_note;
    std::string media_note;
  };
  // None of these arguments keeps the window from opening. A missing BIOS is reported in the BIOS
  // note and a missing per-game file in the media note, so each row expects at most one of the
  // two.
  const Row rows[] = {
      {"--bios names nothing", {"--bios", missing_bios},
       "--bios " + missing_bios + " names no file, so it was not used; the launcher shows the BIOS it remembers.",
       ""},
      {"--config names nothing", {"--config", missing_toml}, "",
       "--config " + missing_toml +
           " names no file, so the launcher opened without it; the game cannot start with it."},
      {"a bare per-game file names nothing", {missing_toml}, "",
       missing_toml + " (a per-game file on the command line) names no file, so the launcher "
                      "opened without it; the game cannot start with it."},
      {"files that exist", {"--bios", dir.file("here.bin"), "--config", dir.file("here.toml")}, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    window = FakeWindow{};
    window.result = kRunWindowFailed;
    Args args = {program()};
    args.insert(args.end(), row.args.begin(), row.args.end());
    // The capture is closed before the assertions: ASSERT_EQ leaves the test on failure, and gtest
    // allows only one stderr capture at a time.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(run_launcher_pass(args, options, entry));
    const std::string err = testing::internal::GetCapturedStderr();
    // The row with existing files expects two empty notes, which a window that was never opened
    // would also give.
    ASSERT_EQ(window.calls, 1);
    EXPECT_EQ(window.bios_note, row.bios_note);
    EXPECT_EQ(window.media_note, row.media_note);
    // Standard error must hold the same sentence as the note, with the "[lmt] " prefix and a line
    // end, and nothing at all when there is no note.
    std::string said;
    for (const std::string& note : {row.bios_note, row.media_note})
      if (!note.empty()) said += "[lmt] " + note + "\n";
    EXPECT_EQ(err, said);
  }
  // Without a BIOS to fall back on, the note says to choose one.
  std::filesystem::remove(dir.file("bios.cfg"));
  // The reset leaves the answer at Quit. The return value is ignored because only the note matters
  // here.
  window = FakeWindow{};
  Args args = {program(), "--bios", missing_bios};
  testing::internal::CaptureStderr();
  run_launcher_pass(args, options, entry);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(window.bios_note, "--bios " + missing_bios + " names no file, so it was not used; choose the BIOS here.");
}

// Checks the translation from stored settings to session options without a window or files. A
// setting becomes an option only if the game offers the feature, so most cases set both an offer
// in RunOptions and a choice in LauncherConfig.
TEST(LauncherSettingsToArgs, OptionsFollowWhatTheGameOffers) {
  const uint16_t widths[2] = {240, 400};
  const char* labels[2] = {"4:3", "Wide"};
  struct Case {
    const char* name;
    void (*setup)(RunOptions&, LauncherConfig&);
    Args tail;  // after --scale 3 --volume 100 --linear-filter 0 (and filters) --screen raw
  };
  const std::vector<Case> cases = {
      {"plain", [](RunOptions&, LauncherConfig&) {}, {}},
      {"fullscreen", [](RunOptions&, LauncherConfig& c) { c.fullscreen = 1; }, {"--fullscreen=1"}},
      {"gyro", [](RunOptions& o, LauncherConfig& c) { o.gyro_offered = true; c.gyro_sensitivity = 1.5f; },
       {"--gyro-sensitivity", "1.500000"}},
      {"adaptive", [](RunOptions& o, LauncherConfig& c) {
         o.adaptive_view_offered = o.resize_view_capable = true;
         o.resize_view_max_width = 480;
         c.adaptive_view = 1;
       }, {"--resize-view"}},
      {"adaptive fullscreen stops", [](RunOptions& o, LauncherConfig& c) {
         // Adaptive view and widescreen are both on, yet --resize-view appears once and no fixed
         // --view-width 400 is added.
         o.adaptive_view_offered = o.resize_view_capable = true;
         o.resize_view_max_width = 480;
         o.widescreen_view_width = 400;
         c.adaptive_view = 1;
         c.fullscreen = 2;
         c.widescreen = 1;
       }, {"--fullscreen=2", "--resize-view"}},
      {"widescreen width", [](RunOptions& o, LauncherConfig& c) {
         // Without a resizable view, widescreen becomes a fixed width; the next case has one and
         // gets --resize-view instead.
         o.widescreen_view_width = 400;
         c.widescreen = 1;
       }, {"--view-width", "400"}},
      {"widescreen resize", [](RunOptions& o, LauncherConfig& c) {
         o.resize_view_capable = true;
         o.resize_view_max_width = 480;
         o.widescreen_view_width = 400;
         c.widescreen = 1;
       }, {"--resize-view"}},
      {"aspect", [](RunOptions& o, LauncherConfig& c) {
         // Index 1 of the two widths selects 400.
         o.aspect_count = 2;
         c.aspect_index = 1;
       }, {"--view-width", "400"}},
      {"aspect out of range uses first", [](RunOptions& o, LauncherConfig& c) {
         // Index 7 is past the two entries, so the first one applies, and its 240 adds no option.
         // The widescreen width of 300 is ignored as well, because the aspect list takes its
         // place.
         o.aspect_count = 2;
         c.aspect_index = 7;
         c.widescreen = 1;
         o.widescreen_view_width = 300;
       }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.aspect_view_widths = widths;
    options.aspect_labels = labels;
    LauncherConfig cfg;
    // Both filters have a value but the game does not offer them, so neither option may appear in
    // the expected list.
    cfg.sharp_filter = 0;
    cfg.affine_filter = 0;
    c.setup(options, cfg);
    Args args;
    launcher_settings_to_args(args, cfg, options);
    Args expected = {"--scale", "3", "--volume", "100", "--linear-filter", "0", "--screen", "raw"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(args, expected);
  }

  // The counterpart with both filters offered: their options stand between --linear-filter and
  // --screen, and an explicit 0 is passed on too.
  RunOptions filters;
  filters.sharp_filter_offered = filters.affine_filter_offered = true;
  LauncherConfig cfg;
  cfg.linear_filter = 1;
  cfg.sharp_filter = 1;
  cfg.affine_filter = 0;
  cfg.screen = 4;
  Args args;
  launcher_settings_to_args(args, cfg, filters);
  EXPECT_EQ(args, (Args{"--scale", "3", "--volume", "100", "--linear-filter", "1", "--sharp-filter",
                        "1", "--affine-filter", "0", "--screen", "classic"}));
}

// The return value says whether a status was filled in, not whether the BIOS passed: it is 0 for a
// null status and 1 for a refused file. The verdict itself is status.ok.
TEST(VerifyBiosForLauncher, Answers) {
  test_support::ScratchDir dir("launcher_bios");
  std::vector<uint8_t> bios(16384, 0x5A);
  uint8_t digest[20];
  common::sha1(bios.data(), bios.size(), digest);
  const std::string sha1 = common::to_hex(digest, 20);
  std::ofstream(dir.file("bios.bin"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bios.data()), std::streamsize(bios.size()));
  std::ofstream(dir.file("short.bin"), std::ios::binary) << "abc";

  EXPECT_EQ(verify_bios_for_launcher("x", nullptr), 0);
  BiosStatus status;
  // Fills the block with junk, so that ok, warning and the message have to be written by the call
  // and cannot pass by being zero already.
  std::memset(&status, 0x7F, sizeof status);
  EXPECT_EQ(verify_bios_for_launcher("", &status), 1);
  EXPECT_EQ(status.ok, 0);
  EXPECT_EQ(status.warning, 0);
  EXPECT_STREQ(status.message, "Retail Game Boy Advance BIOS required (16 KB).");

  EXPECT_EQ(verify_bios_for_launcher_with(dir.file("bios.bin").c_str(), &status, sha1), 1);
  EXPECT_EQ(status.ok, 1);
  EXPECT_STREQ(status.message, "Retail Game Boy Advance BIOS verified (16 KB).");

  // The build's retail digest does not match a stand-in, nor a short file.
  EXPECT_EQ(verify_bios_for_launcher(dir.file("bios.bin").c_str(), &status), 1);
  EXPECT_EQ(status.ok, 0);
  EXPECT_NE(std::string(status.message).find("SHA-1 mismatch"), std::string::npos);
  EXPECT_EQ(verify_bios_for_launcher_with(dir.file("short.bin").c_str(), &status, sha1), 1);
  EXPECT_EQ(status.ok, 0);
  EXPECT_NE(std::string(status.message).find("size mismatch"), std::string::npos);
  // The message must end inside its fixed buffer.
  EXPECT_LT(std::strlen(status.message), sizeof status.message);
}

// The folder is worked out from the text of args[0] alone: doubled slashes collapse, a program in
// the root keeps "/", and a bare name or an empty argument list gives ".".
TEST(ShellPaths, FoldersAndRememberedPaths) {
  EXPECT_EQ(shell_program_folder({"bin//lumetide"}), "bin");
  EXPECT_EQ(shell_program_folder({"/lumetide"}), "/");
  EXPECT_EQ(shell_program_folder({"lumetide"}), ".");
  EXPECT_EQ(shell_program_folder({}), ".");
  // A null or empty override means the default name inside the folder; any other override is used
  // whole, without the folder.
  EXPECT_EQ(shell_config_file_path("dir", nullptr, "config.ini"), "dir/config.ini");
  EXPECT_EQ(shell_config_file_path("dir", "", "config.ini"), "dir/config.ini");
  EXPECT_EQ(shell_config_file_path("dir", "/etc/x.ini", "config.ini"), "/etc/x.ini");

  test_support::ScratchDir dir("shell_paths");
  std::ofstream(dir.file("game.gba")) << "x";
  // The trailing blank, tab and CR must be cut, or the name would not match the file on disk.
  std::ofstream(dir.file("rom.cfg")) << "game.gba \t\r\n";
  const std::string line = shell_read_first_line(dir.file("rom.cfg"));
  EXPECT_EQ(line, "game.gba");
  EXPECT_EQ(resolve_remembered_path(line, dir.file("rom.cfg")),
            std::filesystem::weakly_canonical(dir.file("game.gba")).string());
  // A remembered file that is gone resolves to an empty path, not to a name that cannot be opened.
  EXPECT_EQ(resolve_remembered_path("gone.gba", dir.file("rom.cfg")), "");
  EXPECT_EQ(shell_read_first_line(dir.file("missing.cfg")), "");
}
