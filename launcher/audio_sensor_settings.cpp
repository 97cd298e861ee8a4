// Audio, system and sensor settings operations (see audio_sensor_settings.h).
#include "launcher/audio_sensor_settings.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/text.h"
#include "launcher/launcher_model.h"

namespace {

// Edits the launcher model's audio, system and sensor settings in place and builds the text shown
// for them. Cycling operations look the stored value up in a fixed table and step to the next
// entry, while numeric setters clamp before they store. Options that a host may lack are guarded
// by their flag in model->offer, and a null model is accepted throughout. The label functions
// apply the same fallback for unknown values as the cycling functions, so the shown value and the
// next step agree.
constexpr int32_t kSampleRates[] = {32040, 32000, 44100, 48000};
constexpr int32_t kRewindDepths[] = {50, 100, 150, 200};
constexpr int32_t kRewindIntervals[] = {1, 4, 8, 12, 15, 30};

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

template <int32_t N>
int32_t index_of(const int32_t (&table)[N], int32_t value) {
  for (int32_t i = 0; i < N; ++i)
    if (table[i] == value) return i;
  // Callers rely on -1 to tell a value outside the table from entry 0.
  return -1;
}

// The entry after `value`, wrapping; a value not in the table counts as the entry at
// `unknown_as`.
template <int32_t N>
int32_t next_in(const int32_t (&table)[N], int32_t value, int32_t unknown_as = 0) {
  const int32_t i = index_of(table, value);
  // With the four sample rates, 48000 is entry 3, so (3 + 1) % 4 wraps to 32040. A stored 22050 is
  // unknown, counts as entry 0 and moves on to 32000.
  return table[((i < 0 ? unknown_as : i) + 1) % N];
}

// Any non-zero value counts as on, so a stored 5 becomes 0 and the field holds 0 or 1 afterwards.
void flip(int32_t& field) { field = field ? 0 : 1; }

// Blanks and tabs trimmed at both ends, then cut to `keep` characters.
void set_trimmed(char* out, size_t capacity, const char* text, size_t keep) {
  if (!text) {
    out[0] = '\0';
    return;
  }
  // Trimming comes before the cut, so leading blanks do not use up any of the `keep` characters.
  const std::string trimmed = common::trim_blanks(text, common::kSpaceTab);
  common::copy_text(out, capacity, trimmed.c_str(), keep);
}

}  // namespace

void model_cycle_sample_rate(LauncherModel* model) {
  if (model) model->settings.sample_rate = next_in(kSampleRates, model->settings.sample_rate);
}

SettingLabel model_sample_rate_label(const LauncherModel* model) {
  SettingLabel label{};
  std::snprintf(label.text, sizeof label.text, "%d Hz", model ? model->settings.sample_rate : 0);
  return label;
}

void model_adjust_volume(LauncherModel* model, int32_t step) {
  if (!model) return;
  // The sum is taken in 64 bits so that an extreme step cannot overflow before the clamp. A volume
  // of 95 with a step of 10 gives 105 and is stored as 100.
  const int64_t volume = int64_t(model->settings.volume) + step;
  model->settings.volume = volume < 0 ? 0 : (volume > 100 ? 100 : int32_t(volume));
}

void model_set_audio_device(LauncherModel* model, const char* name) {
  if (model)
    common::copy_text(model->settings.audio_device, sizeof model->settings.audio_device, name, 127);
}

const char* model_audio_device_label(const LauncherModel* model) {
  return (model && model->settings.audio_device[0]) ? model->settings.audio_device
                                                    : "(system default)";
}

void model_toggle_spu_hq(LauncherModel* model) {
  if (model) flip(model->settings.spu_high_quality);
}

void model_toggle_msu1(LauncherModel* model) {
  if (model && model->offer.msu1_option) flip(model->settings.msu1_enabled);
}

void model_set_msu1_folder(LauncherModel* model, const char* folder) {
  if (model)
    common::copy_text(model->settings.msu1_folder, sizeof model->settings.msu1_folder, folder, 511);
}

void model_toggle_rewind(LauncherModel* model) {
  if (model && model->offer.rewind_option) flip(model->settings.rewind_enabled);
}

void model_cycle_rewind_buffer(LauncherModel* model) {
  if (!model || !model->offer.rewind_option) return;
  // A depth outside the table counts as entry 0, the same 50 that the label shows for it, so the
  // next step goes to 100.
  model->settings.rewind_depth = next_in(kRewindDepths, model->settings.rewind_depth);
}

void model_cycle_rewind_interval(LauncherModel* model) {
  if (!model || !model->offer.rewind_option) return;
  // An unknown interval counts as 15, so it becomes 30.
  model->settings.rewind_interval =
      next_in(kRewindIntervals, model->settings.rewind_interval, index_of(kRewindIntervals, 15));
}

SettingLabel model_rewind_buffer_label(const LauncherModel* model) {
  SettingLabel label{};
  const int32_t depth = model ? model->settings.rewind_depth : 0;
  std::snprintf(label.text, sizeof label.text, "%d",
                index_of(kRewindDepths, depth) >= 0 ? depth : 50);
  return label;
}

SettingLabel model_rewind_interval_label(const LauncherModel* model) {
  SettingLabel label{};
  // A null model gives 0, which is not in the table, so the label falls back to 15 just as for an
  // unknown stored interval.
  const int32_t interval = model ? model->settings.rewind_interval : 0;
  std::snprintf(label.text, sizeof label.text, "%d",
                index_of(kRewindIntervals, interval) >= 0 ? interval : 15);
  return label;
}

void model_set_run_ahead(LauncherModel* model, int32_t frames) {
  if (model && model->offer.run_ahead_option) model->settings.run_ahead = clamp(frames, 0, 4);
}

void model_cycle_language(LauncherModel* model) {
  if (!model || model->offer.language_count <= 0) return;
  // The index is clamped first because the stored one may not fit this host's list: with 3
  // languages, a stored 9 counts as 2 and wraps to 0. The count check above keeps both the clamp
  // range and the modulo valid.
  const int32_t index = clamp(model->settings.language_index, 0, model->offer.language_count - 1);
  model->settings.language_index = (index + 1) % model->offer.language_count;
}

const char* model_language_label(const LauncherModel* model) {
  if (!model || !model->offer.language_names || model->offer.language_count <= 0) return "";
  // Uses the same clamp as the cycling, so the name shown is the one the next step starts from.
  // The pointer belongs to the host's list and is not copied.
  const char* name = model->offer.language_names[clamp(model->settings.language_index, 0,
                                                       model->offer.language_count - 1)];
  return name ? name : "";
}

void model_set_solar_source(LauncherModel* model, int32_t fixed) {
  if (model && model->offer.solar_option) model->settings.solar_source = fixed != 0 ? 1 : 0;
}

void model_set_solar_level(LauncherModel* model, int32_t level) {
  if (model && model->offer.solar_option) model->settings.solar_level = clamp(level, 0, 8);
}

void model_set_solar_full_sun(LauncherModel* model, int32_t irradiance) {
  if (model && model->offer.solar_option)
    model->settings.solar_full_sun = clamp(irradiance, 300, 1200);
}

void model_set_solar_zip(LauncherModel* model, const char* text) {
  if (model && model->offer.solar_option)
    set_trimmed(model->settings.solar_zip, sizeof model->settings.solar_zip, text, 15);
}

void model_set_solar_country(LauncherModel* model, const char* text) {
  if (model && model->offer.solar_option)
    set_trimmed(model->settings.solar_country, sizeof model->settings.solar_country, text, 7);
}

void model_set_gyro_sensitivity(LauncherModel* model, float sensitivity) {
  if (!model || !model->offer.gyro_sensitivity_option) return;
  float& g = model->settings.gyro_sensitivity;
  // The test is negated because each comparison with NaN is false: written as sensitivity < 0.25f,
  // it would let NaN through to the field.
  if (!(sensitivity >= 0.25f)) g = 0.25f;  // NaN too
  else g = sensitivity > 4.0f ? 4.0f : sensitivity;
}

void model_toggle_virtual_stylus(LauncherModel* model) {
  if (!model || !model->offer.stylus_option) return;
  int32_t& stylus = model->settings.virtual_stylus;
  // Zero counts as enabled, as model_virtual_stylus_enabled reads it, so the first toggle of a
  // zeroed setting stores -1 and the next one stores 1.
  stylus = stylus < 0 ? 1 : -1;
}

bool model_virtual_stylus_enabled(const LauncherModel* model) {
  return model && model->offer.stylus_option && model->settings.virtual_stylus >= 0;
}

bool model_has_stylus(const LauncherModel* model) { return model && model->offer.stylus_option; }
