// The SUPER NINTENDO config.ini adapter: value words read from fixtures, the gates, and the
// writes of changed keys only.
#include "launcher/bindings/snes_config.h"

#include <gtest/gtest.h>

#include "launcher/launcher_fixture.h"

namespace launcher_test {
namespace {

// Drives the SUPER NINTENDO config.ini adapter in both directions and one value at a time. The
// fixture points the descriptor at a config.ini in the work folder, opens the vsync and MSU-1
// gates and gives the settings known starting values. A test then writes the file's text, loads it
// and reads the settings back, or changes settings and compares the saved text with the old.
// Saving takes a second copy of the settings as the state to compare against.
class LauncherSnesConfig : public LauncherFixture {
 public:
  std::string config;
  void SetUp() override {
    // The base set-up runs first, so nothing it does can undo the values given below.
    LauncherFixture::SetUp();
    config = path_in_work("config.ini");
    descriptor.console_name = "Super Nintendo";
    // The descriptor keeps a pointer into this string's buffer, so config must not be reassigned
    // while a test still uses the descriptor.
    descriptor.config_path = config.c_str();
    descriptor.vsync_option = 1;
    descriptor.msu1_option = 1;
    settings.volume = 70;
    settings.output_method = 0;
    settings.vsync = 1;
  }
};

TEST_F(LauncherSnesConfig, LoadReadsTheHostsWords) {
  // Section names match whatever their case, CRLF and LF lines mix, and numbers and words end
  // before a ';' or '#' comment. Volume stands under two sections: 150 in [Sound] is out of range
  // and 5 in [Other] is not this adapter's, so the single check for 70 covers both.
  write_text(config,
             "[graphics]\r\n"
             "OutputMethod = opengl\r\n"
             "VSync = adaptive ; tear-free\n"
             "WindowScale = 3x\n"
             "Fullscreen = 2 # borderless\n"
             "Renderer = vulkan\n"  // gate closed: ignored
             "[Sound]\n"
             "Volume = 150\n"
             "AudioFreq = 48000 ;c\n"
             "EnableAudio = FALSE\n"
             "Msu1Dir = C:/msu;tracks # here\n"
             "[Other]\n"
             "Volume = 5\n"
             "[GamepadMap]\n"
             "DeadzoneP2 = 80 ;c\n"
             "[Controller]\n"
             "GuidP1 = 030000005e0400008e02000014010000\n"
             "SourceP1 = 2\n");
  // Non-zero starting values tell a refused word from a stored one: the scale must stay 2, while
  // FALSE must turn the 1 into 0.
  settings.window_scale = 2;
  settings.audio_enabled = 1;
  snes_config_load(&settings, &descriptor);
  EXPECT_EQ(settings.output_method, 2);
  EXPECT_EQ(settings.vsync, 3);
  EXPECT_EQ(settings.window_scale, 2) << "\"3x\" is not a whole number";
  EXPECT_EQ(settings.fullscreen, 2);
  EXPECT_EQ(settings.volume, 70) << "150 lies outside 0..100";
  EXPECT_EQ(settings.sample_rate, 48000);
  EXPECT_EQ(settings.audio_enabled, 0);
  EXPECT_STREQ(settings.msu1_folder, "C:/msu;tracks # here") << "text rows keep ';' and '#'";
  // Keys count players from 1 and the arrays from 0, so DeadzoneP2 lands in [1] and GuidP1 in [0].
  EXPECT_EQ(settings.deadzone[1], 80);
  EXPECT_STREQ(settings.pad_guid[0], "030000005e0400008e02000014010000");
  EXPECT_EQ(settings.input_source[0], 2);
  EXPECT_STREQ(settings.renderer_id, "");

  // Another console never reads these sections.
  LauncherSettings other{};
  descriptor.console_name = "GAME BOY ADVANCE";
  snes_config_load(&other, &descriptor);
  EXPECT_EQ(other.output_method, 0);
}

TEST_F(LauncherSnesConfig, ParseValueWords) {
  // stored is the parser's expected return value; value is compared only when stored is true, so
  // the 0 in the refused rows means nothing.
  struct Case {
    const char* key;
    const char* text;
    bool stored;
    int32_t value;
  };
  // A word maps to the setting's own number, not to its digits: VSync "0" stores 2.
  const Case cases[] = {
      {"VSync", "0", true, 2},           {"VSync", "TRUE", true, 1},
      {"VSync", "sometimes", false, 0},  {"DisplayAspect", "SquarePixels", true, 1},
      {"DisplayAspect", "1:1", true, 2}, {"DisplayAspect", "crt", true, 0},
      {"OutputMethod", "sdl-software", true, 1},
      {"IgnoreAspectRatio", "true", true, 1}, {"IgnoreAspectRatio", "2", false, 0},
      {"WindowScale", "9", false, 0},    {"WindowScale", "", false, 0},
  };
  for (const Case& c : cases) {
    const SnesConfigKey* row = nullptr;
    for (const SnesConfigKey& r : kSnesConfigKeys)
      if (std::string(r.key) == c.key) row = &r;
    ASSERT_NE(row, nullptr) << c.key;
    LauncherSettings s{};
    EXPECT_EQ(snes_config_parse_value(*row, c.text, &s), c.stored) << c.key << " " << c.text;
    if (c.stored) {
      int32_t value;
      // offset counts bytes from the start of LauncherSettings. The copy reads four of them, so
      // this table may list only keys backed by an int32_t.
      std::memcpy(&value, reinterpret_cast<const char*>(&s) + row->offset, sizeof value);
      EXPECT_EQ(value, c.value) << c.key << " " << c.text;
    }
  }
  // A text as long as its field does not fit.
  const SnesConfigKey& guid = kSnesConfigKeys[24];
  LauncherSettings s{};
  EXPECT_FALSE(snes_config_parse_value(guid, std::string(40, 'a').c_str(), &s));
  EXPECT_TRUE(snes_config_parse_value(guid, std::string(39, 'a').c_str(), &s));
}

TEST_F(LauncherSnesConfig, SaveWritesOnlyChangedKeys) {
  const std::string before = "# host settings\n[Sound]\nVolume = 70\nAudioFreq = 44100\n";
  write_text(config, before);
  descriptor.console_name = "SUPER NINTENDO";
  LauncherSettings snapshot = settings;
  snes_config_save(&settings, &snapshot, &descriptor);
  EXPECT_EQ(read_text(config), before) << "no change writes nothing";

  // The value is replaced in place, and the comment line and the neighbouring key come through
  // unchanged.
  settings.volume = 35;
  snes_config_save(&settings, &snapshot, &descriptor);
  EXPECT_EQ(read_text(config), "# host settings\n[Sound]\nVolume = 35\nAudioFreq = 44100\n");

  // Out of range, a line break in a text, a closed gate: nothing; the other rows in words.
  snapshot = settings;
  settings.sample_rate = 4000;
  // Written as it is, this text would end its line and start a [Graphics] header in the file.
  std::strcpy(settings.msu1_folder, "x\n[Graphics]");
  std::strcpy(settings.renderer_id, "vulkan");
  settings.vsync = 3;
  settings.output_method = 1;
  // One changed source writes two keys: SourceP2 in [Controller] and EnableGamepad2 in
  // [GamepadMap].
  settings.input_source[1] = 2;
  snes_config_save(&settings, &snapshot, &descriptor);
  // Sections the file lacks are appended, each after a blank line, and AudioFreq keeps 44100
  // because 4000 was refused.
  EXPECT_EQ(read_text(config),
            "# host settings\n[Sound]\nVolume = 35\nAudioFreq = 44100\n\n"
            "[Graphics]\nOutputMethod = SDL-Software\nVSync = adaptive\n\n"
            "[Controller]\nSourceP2 = 2\n\n"
            "[GamepadMap]\nEnableGamepad2 = true\n");
}

}  // namespace
}  // namespace launcher_test
