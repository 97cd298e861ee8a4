// Audio, system and sensor operations: the sample-rate and rewind cycles, the volume
// clamp, the light sensor's setters and their gate, the stylus and the language list.
#include "launcher/audio_sensor_settings.h"

#include <climits>
#include <cmath>
#include <tuple>

#include "launcher_fixture.h"

namespace {

using launcher_test::LauncherFixture;

// Runs the audio, system and sensor operations on a model from the shared fixture and checks the
// settings they leave behind. A test writes a start value straight into the settings, sets the
// offer flag an option depends on, calls the operation and reads back the field or its label. Most
// of the weight is on the edges: values past a range, values outside a cycle, null text and
// options that are not offered. Steps share one model within a test, so a later step can rely on
// flags set earlier.
class LauncherAudioOps : public LauncherFixture {};

TEST_F(LauncherAudioOps, CyclesAndTheirLabels) {
  auto m = make_model();
  LauncherSettings& s = m->settings;
  // Set before the table runs, because the buffer cycle leaves the depth alone without it, as the
  // end of this test checks.
  m->offer.rewind_option = 1;
  launcher_test::expect_cycles(m.get(), {
      {"sample rate 32768 (the shell's)", &s.sample_rate, model_cycle_sample_rate, 32768, 32000},
      {"sample rate 48000 wraps", &s.sample_rate, model_cycle_sample_rate, 48000, 32040},
      {"rewind buffer 75", &s.rewind_depth, model_cycle_rewind_buffer, 75, 100},
      {"rewind buffer 200 wraps", &s.rewind_depth, model_cycle_rewind_buffer, 200, 50},
      {"rewind interval 15", &s.rewind_interval, model_cycle_rewind_interval, 15, 30},
      {"rewind interval 2 (unknown counts as 15)", &s.rewind_interval, model_cycle_rewind_interval, 2, 30},
      {"rewind interval 30 wraps", &s.rewind_interval, model_cycle_rewind_interval, 30, 1},
  });
  s.sample_rate = 44100;
  EXPECT_STREQ(model_sample_rate_label(m.get()).text, "44100 Hz");
  // 75 is no step of the cycle and reads as 50, which is also why the table above expects 75 to
  // move on to 100.
  s.rewind_depth = 75;
  EXPECT_STREQ(model_rewind_buffer_label(m.get()).text, "50");
  s.rewind_interval = 2;
  EXPECT_STREQ(model_rewind_interval_label(m.get()).text, "15");
  EXPECT_STREQ(model_rewind_interval_label(nullptr).text, "15");

  m->offer.rewind_option = 0;
  s.rewind_depth = 50;
  model_cycle_rewind_buffer(m.get());
  EXPECT_EQ(s.rewind_depth, 50) << "rewind not offered";
}

TEST_F(LauncherAudioOps, VolumeAndDevice) {
  auto m = make_model();
  LauncherSettings& s = m->settings;
  // 98 + 5 = 103 is held at 100 and 3 - 5 = -2 at 0; the huge negative step must also end at 0.
  for (const auto& [start, step, end] :
       {std::tuple{98, 5, 100}, {3, -5, 0}, {100, 5, 100}, {0, -5, 0}, {50, INT32_MIN, 0}}) {
    SCOPED_TRACE(start);
    s.volume = start;
    model_adjust_volume(m.get(), step);
    EXPECT_EQ(s.volume, end);
  }
  EXPECT_STREQ(model_audio_device_label(m.get()), "(system default)");
  model_set_audio_device(m.get(), "USB Headset");
  EXPECT_STREQ(model_audio_device_label(m.get()), "USB Headset");
  model_set_audio_device(m.get(), nullptr);
  EXPECT_STREQ(s.audio_device, "");
}

TEST_F(LauncherAudioOps, LightSensorSetters) {
  auto m = make_model();
  LauncherSettings& s = m->settings;
  model_set_solar_zip(m.get(), "  12345  ");
  EXPECT_STREQ(s.solar_zip, "") << "no light sensor: nothing stored";
  m->offer.solar_option = 1;
  model_set_solar_zip(m.get(), "  12345  ");
  EXPECT_STREQ(s.solar_zip, "12345");
  // Trimming comes before the cut: 18 characters remain without the tab and the blank, and the
  // first 15 are stored.
  model_set_solar_zip(m.get(), "\t1234567890ABCDEFGH ");
  EXPECT_STREQ(s.solar_zip, "1234567890ABCDE") << "15 characters kept";
  model_set_solar_country(m.get(), " de ");
  EXPECT_STREQ(s.solar_country, "de");
  model_set_solar_country(m.get(), nullptr);
  EXPECT_STREQ(s.solar_country, "");
  for (const auto& [given, stored] : {std::pair{100, 300}, {900, 900}, {5000, 1200}}) {
    model_set_solar_full_sun(m.get(), given);
    EXPECT_EQ(s.solar_full_sun, stored) << given;
  }
  model_set_solar_level(m.get(), 12);
  EXPECT_EQ(s.solar_level, 8);
  model_set_solar_source(m.get(), 5);
  EXPECT_EQ(s.solar_source, 1);
}

TEST_F(LauncherAudioOps, StylusLanguageRunAheadAndGyro) {
  auto m = make_model();
  LauncherSettings& s = m->settings;
  m->offer.stylus_option = 1;
  // The setting has three states: 0 for not chosen, 1 for on and -1 for off. The first toggle must
  // store -1, since 0 would read as on again.
  s.virtual_stylus = 0;
  EXPECT_TRUE(model_virtual_stylus_enabled(m.get())) << "not chosen counts as on";
  model_toggle_virtual_stylus(m.get());
  EXPECT_EQ(s.virtual_stylus, -1);
  EXPECT_FALSE(model_virtual_stylus_enabled(m.get()));
  model_toggle_virtual_stylus(m.get());
  EXPECT_EQ(s.virtual_stylus, 1);

  EXPECT_STREQ(model_language_label(m.get()), "") << "no list";
  const char* languages[3] = {"English", nullptr, "Deutsch"};
  m->offer.language_names = languages;
  m->offer.language_count = 3;
  // Index 2 is the last of three, so the cycle wraps to 0.
  s.language_index = 2;
  model_cycle_language(m.get());
  EXPECT_EQ(s.language_index, 0);
  s.language_index = 1;
  EXPECT_STREQ(model_language_label(m.get()), "") << "a null name";

  m->offer.run_ahead_option = 1;
  model_set_run_ahead(m.get(), 9);
  EXPECT_EQ(s.run_ahead, 4);
  m->offer.gyro_sensitivity_option = 1;
  // NaN compares false with any limit, so it needs an outcome of its own; the stored value must be
  // 0.25.
  model_set_gyro_sensitivity(m.get(), std::nanf(""));
  EXPECT_EQ(s.gyro_sensitivity, 0.25f);
  model_set_gyro_sensitivity(m.get(), 9.0f);
  EXPECT_EQ(s.gyro_sensitivity, 4.0f);
}

}  // namespace
