// The light-sensor page (see solar_page.h).
#include "launcher/pages/solar_page.h"

#include <cfloat>
#include <cstdio>

#include "launcher/audio_sensor_settings.h"
#include "launcher/launcher_model.h"
#include "launcher/pages/setting_rows.h"
#include "launcher/window/ui_kit.h"

namespace {

constexpr float kSourceWidth = 96.0f;
constexpr float kSmallButton = 78.0f;
constexpr float kSmallHeight = 28.0f;
constexpr float kSliderWidth = 200.0f;

// One editable row of the location. The labels double as ImGui ids, so they must differ between
// rows of the same page. The capacity must not exceed the size of the LocationEdit buffer, because
// both the text field and the copy made by "Edit" write up to it.
struct LocationRow {
  const char* label;
  const char* input_id;
  const char* save_label;
  const char* cancel_label;
  const char* edit_label;
  size_t capacity;  // of the edit buffer
  float least_width;
  const char* empty_text;  // shown dim while nothing is stored
  void (*store)(LauncherModel*, const char*);
};

// Continues the current line so that content of the given width ends at the right edge. The width
// must cover everything drawn after it, gaps included.
void right_align(float width) {
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - width);
}

// Shows either the stored text with an "Edit" button or a text field with "Save" and "Cancel". The
// state lives in `edit` between frames, and typing changes only its buffer until the row's setter
// is called.
void draw_location(LauncherModel* m, const UiTheme& t, const LocationRow& row, LocationEdit& edit,
                   const char* stored) {
  ui_row_label(row.label, &t, 0.0f);
  if (edit.editing) {
    // 156 is the width of the two buttons (2 x 78), so it must follow kSmallButton.
    const float room = ImGui::GetContentRegionAvail().x - 156.0f - 2.0f * t.space_s;
    ImGui::SetNextItemWidth(room > row.least_width ? room : row.least_width);
    const bool entered = ImGui::InputText(row.input_id, edit.buffer, row.capacity,
                                          ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine(0.0f, t.space_s);
    const bool saved = ImGui::Button(row.save_label, ImVec2(kSmallButton, kSmallHeight));
    ImGui::SameLine(0.0f, t.space_s);
    const bool cancelled = ImGui::Button(row.cancel_label, ImVec2(kSmallButton, kSmallHeight));
    // Acted on only after all three widgets are drawn, so the row keeps its shape for this frame.
    // Enter counts as "Save". Cancelling leaves the buffer as it is, since the next "Edit" fills
    // it again.
    if (entered || saved) {
      row.store(m, edit.buffer);
      edit.editing = 0;
    } else if (cancelled) {
      edit.editing = 0;
    }
    return;
  }
  if (stored[0]) ImGui::TextColored(theme_colour(t.text), "%s", stored);
  else ImGui::TextColored(theme_colour(t.text_dim), "%s", row.empty_text);
  right_align(kSmallButton);
  if (ImGui::Button(row.edit_label, ImVec2(kSmallButton, kSmallHeight))) {
    // Starts from the stored text, cut to the capacity less the terminator: 15 bytes for the
    // postal code, 7 for the country.
    std::snprintf(edit.buffer, row.capacity, "%s", stored);
    edit.editing = 1;
  }
}

void draw_source(LauncherModel* m, const UiTheme& t) {
  // Read once, so both buttons agree within a frame on which one has the check mark, even when a
  // click changes the source.
  const bool fixed = m->settings.solar_source != 0;
  ui_row_label("Light source", &t, 0.0f);
  // Room for both buttons and the gap: with space_s at 8, 2 x 96 + 8 = 200.
  right_align(2.0f * kSourceWidth + t.space_s);
  if (ImGui::Button(fixed ? "Live" : "Live \xE2\x9C\x93", ImVec2(kSourceWidth, kSmallHeight)))
    model_set_solar_source(m, 0);
  row_tooltip(solar_live_tooltip());
  ImGui::SameLine(0.0f, t.space_s);
  if (ImGui::Button(fixed ? "Fixed \xE2\x9C\x93" : "Fixed", ImVec2(kSourceWidth, kSmallHeight)))
    model_set_solar_source(m, 1);
  row_tooltip(solar_fixed_tooltip());
}

}  // namespace

const char* solar_live_tooltip() {
  return "Follow your location (postal code and country). This build makes no network request: "
         "it only stores the location and reads no sunlight.";
}

const char* solar_fixed_tooltip() { return "Hold a chosen level. Makes no network request."; }

// Zero and negative values count as not stored. Positive ones pass unchanged, even outside the
// slider's 300 to 1200.
int solar_full_sun_shown(int stored) { return stored > 0 ? stored : 900; }

void page_solar_sensor(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme) return;
  const UiTheme& t = *theme;
  LauncherSettings& s = model->settings;
  ui_section_header("SOLAR SENSOR");
  draw_source(model, t);
  ImGui::Dummy(ImVec2(0, 4));
  // Any source but 0 is a fixed level. The location and full-sun rows matter only in live mode, so
  // the page ends here.
  if (s.solar_source != 0) {
    ui_row_label("Level", &t, 0.0f);
    right_align(kSliderWidth);
    ImGui::SetNextItemWidth(kSliderWidth);
    // The slider works on a copy, so the setting changes only through the setter and only when the
    // slider reports a change.
    int level = s.solar_level;
    if (ImGui::SliderInt("##solarlevel", &level, 0, 8, "%d / 8")) model_set_solar_level(model, level);
    return;
  }
  static constexpr LocationRow kZip = {"Postal code", "##solarzip", "Save", "Cancel", "Edit",
                                       16, 80.0f, "(not set \xE2\x80\x94 sensor stays dark)",
                                       model_set_solar_zip};
  // ImGui hides the text from "##" on but includes it in the id. Without "##cc" these buttons
  // would clash with those of the postal code row.
  static constexpr LocationRow kCountry = {"Country", "##solarcc", "Save##cc", "Cancel##cc",
                                           "Edit##cc", 8, 60.0f, "us", model_set_solar_country};
  draw_location(model, t, kZip, model->pages.solar_zip, s.solar_zip);
  ImGui::Dummy(ImVec2(0, 4));
  draw_location(model, t, kCountry, model->pages.solar_country, s.solar_country);
  ImGui::Dummy(ImVec2(0, 4));
  ui_row_label("Full sun", &t, 0.0f);
  right_align(kSliderWidth);
  ImGui::SetNextItemWidth(kSliderWidth);
  // Showing the default does not store it: an unset value stays unset until the slider is moved.
  int full_sun = solar_full_sun_shown(s.solar_full_sun);
  if (ImGui::SliderInt("##solarfullsun", &full_sun, 300, 1200, "%d W/m\xC2\xB2"))
    model_set_solar_full_sun(model, full_sun);
  row_tooltip("Irradiance that reads as a full gauge. Lower it in winter or at high latitude.");
}
