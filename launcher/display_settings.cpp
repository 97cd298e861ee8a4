// Display settings operations (see display_settings.h).
#include "launcher/display_settings.h"

#include <cstdio>

#include "common/text.h"
#include "launcher/launcher_model.h"

namespace {

constexpr int32_t kWindowWidths[] = {960, 1280, 1600, 1920};
// Zero stands for following the display's own refresh; model_present_target_label shows it as text
// instead of a frame rate.
constexpr int32_t kPresentTargets[] = {0, 90, 120, 144, 165, 240};
constexpr int32_t kAntialiasing[] = {0, 2, 4, 8};
constexpr const char* kAspectNames[3] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};
constexpr const char* kScreenModelNames[4] = {"Raw", "CRT", "Composite", "Trinitron"};
constexpr const char* kRendererNames[2] = {"Software", "OpenGL"};

// Needs lo <= hi. Through clamped() that means a count of at least 1: with a count of 0, an index
// of 5 would come out as -1, so callers rule out empty lists first.
int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The entry after `value` in a table, wrapping; a value not in the table counts as the
// first entry, so it becomes the second.
template <int32_t N>
int32_t next_in(const int32_t (&table)[N], int32_t value) {
  // The modulo wraps the last entry to the first: in kPresentTargets 165 gives 240, and 240 gives
  // 0.
  for (int32_t i = 0; i < N; ++i)
    if (table[i] == value) return table[(i + 1) % N];
  // A stored width of 0 is not in kWindowWidths, so it steps to 1280 as if it had been 960. The
  // modulo keeps the index valid for a one-entry table.
  return table[1 % N];
}

// A clamped index: negative reads as the first entry, past the end as the last.
int32_t clamped(int32_t index, int32_t count) { return clamp(index, 0, count - 1); }

// The next index of a list of `count`: from the clamped index, wrapping; a negative index
// becomes 1 modulo the count.
int32_t next_index(int32_t index, int32_t count) {
  // A negative index is displayed as entry 0, so the step lands on entry 1, or back on 0 when the
  // list has a single entry. The count must not be zero, since it is the divisor.
  if (index < 0) return 1 % count;
  // Clamping before the step makes a stale index behave like the last entry: index 7 in a list of
  // 3 reads as 2 and wraps to 0.
  return (clamped(index, count) + 1) % count;
}

// Any non-zero value counts as on, so the field holds exactly 0 or 1 afterwards.
void flip(int32_t& field) { field = field ? 0 : 1; }

// When this holds, the host's list replaces both kAspectNames and the aspect_mask rule in cycling
// and labelling.
bool has_aspect_list(const LauncherModel* m) {
  return m->offer.aspect_names && m->offer.aspect_count >= 1;
}

// The profile's screen-model names, or the four built-in ones.
int32_t screen_model_count(const LauncherModel* m, const char* const** names) {
  const ConsoleProfile* p = m->profile;
  // Both the table and a positive count are required, so the returned count is at least 1 and
  // callers can use it as a divisor without their own check.
  if (p && p->colour_modes && p->colour_mode_count > 0) {
    *names = p->colour_modes;
    return p->colour_mode_count;
  }
  *names = kScreenModelNames;
  return 4;
}

// The count is deliberately not part of this test: an id list with no entries still counts as a
// list, and callers then treat it as offering no renderer. A name list without entries instead
// falls back to the built-in pair.
bool has_id_list(const LauncherModel* m) { return m->offer.renderer_ids != nullptr; }
bool has_name_list(const LauncherModel* m) {
  return m->offer.renderer_names != nullptr && m->offer.renderer_count > 0;
}

const char* builtin_renderer_name(const LauncherModel* m, int32_t n) {
  const ConsoleProfile* p = m ? m->profile : nullptr;
  const char* const* names = (p && p->renderer_labels) ? p->renderer_labels : kRendererNames;
  // Every n other than 0 gives the second label, so no index can read past the two entries.
  return n == 0 ? names[0] : names[1];
}

// The label of choice n with an id list: the display name when the name list has a
// non-empty entry, else the id.
const char* id_list_label(const LauncherModel* m, int32_t n) {
  // An index outside the list gives empty text and is not clamped, in line with
  // model_sync_renderer_id, which stores an empty id for the same index.
  if (n < 0 || n >= m->offer.renderer_count) return "";
  if (m->offer.renderer_names && m->offer.renderer_names[n] && m->offer.renderer_names[n][0])
    return m->offer.renderer_names[n];
  return m->offer.renderer_ids[n] ? m->offer.renderer_ids[n] : "";
}

}  // namespace

// ---- Setters ---------------------------------------------------------------------------

void model_set_window_scale(LauncherModel* model, int32_t scale) {
  if (model) model->settings.window_scale = clamp(scale, 1, kWindowScaleMax);
}

void model_set_fullscreen(LauncherModel* model, int32_t mode) {
  if (model) model->settings.fullscreen = clamp(mode, 0, 2);
}

void model_set_scanline_strength(LauncherModel* model, int32_t strength) {
  // The lower bound is 1, so a stored strength of 0 can only mean that none was chosen;
  // model_toggle_scanlines relies on that to fill in a default.
  if (model && model->offer.scanlines_option)
    model->settings.scanline_strength = clamp(strength, 1, 100);
}

void model_set_vsync_mode(LauncherModel* model, int32_t mode) {
  // An out-of-range mode is dropped, not clamped, so the previous mode stays in force.
  if (model && model->offer.vsync_option && mode >= 1 && mode <= 3) model->settings.vsync = mode;
}

void model_sync_renderer_id(LauncherModel* model) {
  if (!model) return;
  LauncherSettings& s = model->settings;
  // The index is checked here because it may come from elsewhere than model_select_renderer. With
  // a list of 2 ids, index 1 copies the second id and index 2 clears the text.
  const bool in_range =
      has_id_list(model) && s.renderer_index >= 0 && s.renderer_index < model->offer.renderer_count;
  common::copy_text(s.renderer_id, sizeof s.renderer_id,
                    in_range ? model->offer.renderer_ids[s.renderer_index] : "", 63);
}

void model_select_renderer(LauncherModel* model, int32_t choice) {
  if (!model || !model->offer.renderer_option) return;
  // Two is the size of the built-in renderer pair, used when the host gives neither ids nor a
  // filled name list.
  int32_t count = 2;
  if (has_id_list(model)) {
    // An empty id list leaves nothing to select, so index and id both stay as they were.
    if (model->offer.renderer_count <= 0) return;
    count = model->offer.renderer_count;
  } else if (model->offer.renderer_names && model->offer.renderer_count > 0) {
    count = model->offer.renderer_count;
  }
  // The index is stored before the sync because model_sync_renderer_id derives the id from it.
  // With 3 renderers, a choice of 9 is stored as 2.
  model->settings.renderer_index = clamp(choice, 0, count - 1);
  model_sync_renderer_id(model);
}

void model_set_shader_preset(LauncherModel* model, const char* path) {
  if (!model || !model->offer.shader_option) return;
  LauncherSettings& s = model->settings;
  common::copy_text(s.shader_preset, sizeof s.shader_preset, path, 511);
  // The stored copy is tested, not the argument. An empty preset ends here, leaving the output
  // method and renderer untouched.
  if (!s.shader_preset[0]) return;
  s.output_method = 2;
  // Index 1 is OpenGL in the built-in pair. Any direct write to the index must be followed by the
  // sync, or renderer_id would still name the previous choice.
  s.renderer_index = 1;
  model_sync_renderer_id(model);
}

void model_clear_shader_preset(LauncherModel* model) {
  // Only the preset text is cleared; the output method and renderer that a preset forced remain
  // selected.
  if (model && model->offer.shader_option) model->settings.shader_preset[0] = '\0';
}

void model_set_hd_pack_folder(LauncherModel* model, const char* folder) {
  if (model)
    common::copy_text(model->settings.hd_pack_folder, sizeof model->settings.hd_pack_folder,
                      folder, 511);
}

// ---- Cyclers ---------------------------------------------------------------------------

void model_cycle_window_size(LauncherModel* model) {
  if (model) model->settings.window_width = next_in(kWindowWidths, model->settings.window_width);
}

void model_cycle_present_target(LauncherModel* model) {
  if (model)
    model->settings.present_target = next_in(kPresentTargets, model->settings.present_target);
}

void model_cycle_antialiasing(LauncherModel* model) {
  if (!model) return;
  int32_t& aa = model->settings.antialiasing;
  bool known = false;
  // The table is searched first because next_in alone cannot report a miss: it would turn an
  // unknown 3 into 2, while here 3 becomes 0.
  for (int32_t v : kAntialiasing) known = known || v == aa;
  // An unknown value wraps to off rather than to the table's second entry.
  aa = known ? next_in(kAntialiasing, aa) : 0;
}

void model_cycle_supersampling(LauncherModel* model) {
  if (!model) return;
  int32_t& ss = model->settings.supersampling;
  // Zero and below count as 1x and step to 2; 4 and above wrap to 1. A stored 0 therefore goes 2,
  // 3, 4, 1.
  if (ss <= 0) ss = 2;
  else if (ss >= 4) ss = 1;
  else ss = ss + 1;
}

void model_cycle_fmv_filter(LauncherModel* model) {
  if (!model || !model->offer.fmv_filter_option) return;
  int32_t& f = model->settings.fmv_filter;
  // The values run 1, 2, 3, 4 and back to 1. Anything outside 1..4 also restarts at 1, which fits
  // the label, where such values read the same as 4.
  f = (f >= 1 && f <= 3) ? f + 1 : 1;
}

void model_cycle_scaling_filter(LauncherModel* model) {
  if (!model || !model->offer.scaling_filter_option) return;
  LauncherSettings& s = model->settings;
  // Three choices are held in two flags. Sharp is tested first, as in model_scaling_filter_label,
  // so if both flags are set the press moves on from the choice being shown.
  if (s.sharp_filter) {
    s.linear_filter = s.sharp_filter = 0;
  } else if (s.linear_filter) {
    // Linear is cleared as sharp is set, so that at most one of the two flags is on after a press.
    s.linear_filter = 0;
    s.sharp_filter = 1;
  } else {
    s.linear_filter = 1;
  }
}

void model_cycle_aspect(LauncherModel* model) {
  if (!model) return;
  LauncherSettings& s = model->settings;
  // While the adaptive view is on in either full-screen mode, the press is ignored and the stored
  // aspect is kept for later.
  if (model->offer.adaptive_view_option && s.adaptive_view && s.fullscreen != 0) return;
  if (has_aspect_list(model)) {
    s.aspect_index = next_index(s.aspect_index, model->offer.aspect_count);
    return;
  }
  // A zero mask means no alternative aspect is offered, so the stored index is not even
  // normalised.
  if (model->offer.aspect_mask == 0) return;
  int32_t index = clamp(s.aspect_index, 0, 2);
  // Three steps visit every index once, and index 0 is accepted without its mask bit, so the loop
  // always finds a result. With mask 4, index 0 skips 1 and stops at 2, and the next press returns
  // to 0.
  for (int step = 0; step < 3; ++step) {
    index = (index + 1) % 3;
    if (index == 0 || (model->offer.aspect_mask & (1 << index))) {
      s.aspect_index = index;
      return;
    }
  }
}

void model_cycle_screen_layout(LauncherModel* model) {
  // A list with at least one entry is required because next_index divides by the count.
  if (!model || !model->offer.layout_names || model->offer.layout_count < 1) return;
  model->settings.screen_layout =
      next_index(model->settings.screen_layout, model->offer.layout_count);
}

void model_cycle_screen_model(LauncherModel* model) {
  if (!model) return;
  const char* const* names = nullptr;
  // No option flag is checked here, and the count is never below 1, so the step is valid with or
  // without a profile.
  const int32_t count = screen_model_count(model, &names);
  model->settings.screen_model = next_index(model->settings.screen_model, count);
}

// ---- Toggles ---------------------------------------------------------------------------

void model_toggle_linear_filter(LauncherModel* model) {
  if (!model) return;
  LauncherSettings& s = model->settings;
  flip(s.linear_filter);
  // Sharp wins over linear in the scaling filter label, so it is cleared when linear is switched
  // on; otherwise the change would not show. Switching linear off leaves sharp alone.
  if (s.linear_filter && model->offer.scaling_filter_option) s.sharp_filter = 0;
}

void model_toggle_texture_filter(LauncherModel* model) {
  if (model) flip(model->settings.texture_filter);
}

void model_toggle_affine_filter(LauncherModel* model) {
  if (model && model->offer.affine_smoothing_option) flip(model->settings.affine_filter);
}

void model_toggle_integer_scaling(LauncherModel* model) {
  if (model && model->offer.integer_scaling_option) flip(model->settings.integer_scaling);
}

void model_toggle_hd_textures(LauncherModel* model) {
  if (model && model->offer.hd_textures_option) flip(model->settings.hd_textures);
}

void model_toggle_frame_blend(LauncherModel* model) {
  if (model && model->offer.frame_blend_option) flip(model->settings.frame_blend);
}

void model_toggle_frame_interpolation(LauncherModel* model) {
  if (model) flip(model->settings.frame_interpolation);
}

void model_toggle_perspective_textures(LauncherModel* model) {
  if (model) flip(model->settings.perspective_textures);
}

void model_toggle_skip_fmv(LauncherModel* model) {
  if (model) flip(model->settings.skip_fmv);
}

void model_toggle_scanlines(LauncherModel* model) {
  if (!model || !model->offer.scanlines_option) return;
  LauncherSettings& s = model->settings;
  flip(s.scanlines);
  // The default is filled in only when scanlines are switched on with no strength set. It matches
  // the fallback of model_scanline_strength, and an earlier non-zero strength survives being
  // switched off and on.
  if (s.scanlines && s.scanline_strength == 0) s.scanline_strength = 50;
}

void model_toggle_vsync(LauncherModel* model) {
  if (model && model->offer.vsync_option)
    model->settings.vsync = model->settings.vsync == 2 ? 1 : 2;
}

void model_toggle_widescreen(LauncherModel* model) {
  if (model && model->offer.widescreen_option) flip(model->settings.widescreen);
}

void model_toggle_adaptive_view(LauncherModel* model) {
  if (model && model->offer.adaptive_view_option) flip(model->settings.adaptive_view);
}

// ---- Labels and queries ----------------------------------------------------------------

SettingLabel model_window_size_label(const LauncherModel* model) {
  SettingLabel label{};
  int32_t width = model ? model->settings.window_width : 0;
  // An unset width is shown as the first table entry, the same reading that
  // model_cycle_window_size gives it.
  if (width <= 0) width = 960;
  const int32_t aspect = model ? model->settings.aspect_index : 0;
  // The height is derived from the width with integer division: 1280 gives 960 at 4:3, 720 at 16:9
  // and 548 at 21:9. Negative aspect indexes fall into the 4:3 case, and indexes above 2 count as
  // 21:9.
  const int32_t height = aspect == 1 ? width * 9 / 16 : (aspect >= 2 ? width * 9 / 21 : width * 3 / 4);
  // The two escaped bytes are the UTF-8 multiplication sign. The space after them matters, because
  // a hex digit placed there would be read as part of the escape.
  std::snprintf(label.text, sizeof label.text, "%d \xC3\x97 %d", width, height);
  return label;
}

SettingLabel model_present_target_label(const LauncherModel* model) {
  SettingLabel label{};
  const int32_t target = model ? model->settings.present_target : 0;
  if (target == 0) return SettingLabel{"Display refresh"};
  std::snprintf(label.text, sizeof label.text, "%d fps", target);
  return label;
}

const char* model_antialiasing_label(const LauncherModel* model) {
  // Values outside the table still read as "On", although the next press turns them to off.
  switch (model ? model->settings.antialiasing : 0) {
    case 0: return "Off";
    case 2: return "2x";
    case 4: return "4x";
    case 8: return "8x";
    default: return "On";
  }
}

SettingLabel model_supersampling_label(const LauncherModel* model) {
  SettingLabel label{};
  const int32_t ss = model ? model->settings.supersampling : 1;
  if (ss <= 1) return SettingLabel{"1x"};
  // Values above 4 are shown as 4x, matching the cycler, which treats them as its last step.
  std::snprintf(label.text, sizeof label.text, "%dx", ss > 4 ? 4 : ss);
  return label;
}

const char* model_fmv_filter_label(const LauncherModel* model) {
  switch (model ? model->settings.fmv_filter : 0) {
    case 1: return "Nearest";
    case 2: return "Bilinear";
    case 3: return "Sharp";
    default: return "Bicubic";
  }
}

const char* model_scaling_filter_label(const LauncherModel* model) {
  if (!model) return "Nearest";
  if (model->settings.sharp_filter) return "Sharp fractional";
  return model->settings.linear_filter ? "Linear" : "Nearest";
}

const char* model_texture_filter_label(const LauncherModel* model) {
  return (model && model->settings.texture_filter) ? "Bilinear" : "Nearest";
}

const char* model_vsync_label(const LauncherModel* model) {
  // Unknown modes and a null model read as "On", which agrees with model_toggle_vsync turning any
  // such mode to off.
  switch (model ? model->settings.vsync : 1) {
    case 2: return "Off";
    case 3: return "Adaptive";
    default: return "On";
  }
}

const char* model_aspect_label(const LauncherModel* model) {
  if (!model) return kAspectNames[0];
  if (has_aspect_list(model)) {
    const char* name =
        model->offer.aspect_names[clamped(model->settings.aspect_index, model->offer.aspect_count)];
    return name ? name : "";
  }
  return kAspectNames[clamp(model->settings.aspect_index, 0, 2)];
}

const char* model_screen_layout_label(const LauncherModel* model) {
  if (!model || !model->offer.layout_names || model->offer.layout_count <= 0) return "Default";
  const char* name =
      model->offer.layout_names[clamped(model->settings.screen_layout, model->offer.layout_count)];
  return name ? name : "";
}

const char* model_screen_model_label(const LauncherModel* model) {
  if (!model) return kScreenModelNames[0];
  const char* const* names = nullptr;
  const int32_t count = screen_model_count(model, &names);
  const char* name = names[clamped(model->settings.screen_model, count)];
  return name ? name : "";
}

int32_t model_scanline_strength(const LauncherModel* model) {
  const int32_t s = model ? model->settings.scanline_strength : 0;
  // An out-of-range strength is replaced by 50, not pulled to the nearest bound: 150 reads as 50,
  // not 100.
  return (s >= 1 && s <= 100) ? s : 50;
}

int32_t model_renderer_count(const LauncherModel* model) {
  if (!model) return 2;
  // An id list may report 0 renderers, whereas a name list without entries still reports the
  // built-in 2.
  if (has_id_list(model)) return model->offer.renderer_count > 0 ? model->offer.renderer_count : 0;
  if (model->offer.renderer_names)
    return model->offer.renderer_count > 0 ? model->offer.renderer_count : 2;
  return 2;
}

const char* model_renderer_name(const LauncherModel* model, int32_t n) {
  if (!model) return kRendererNames[n == 0 ? 0 : 1];
  if (has_id_list(model)) return id_list_label(model, n);
  if (has_name_list(model)) {
    // A caller listing all renderers asks by position, so a position outside the list gives empty
    // text and does not repeat a neighbour's name.
    if (n < 0 || n >= model->offer.renderer_count) return "";
    return model->offer.renderer_names[n] ? model->offer.renderer_names[n] : "";
  }
  return builtin_renderer_name(model, n);
}

const char* model_renderer_label(const LauncherModel* model) {
  if (!model) return kRendererNames[0];
  const int32_t n = model->settings.renderer_index;
  if (has_id_list(model)) return id_list_label(model, n);
  if (has_name_list(model)) {
    // The current selection is clamped here, unlike in model_renderer_name: with 2 names, a stored
    // index of 5 shows the second. With an id list it would show empty text.
    const char* name = model->offer.renderer_names[clamped(n, model->offer.renderer_count)];
    return name ? name : "";
  }
  return builtin_renderer_name(model, n);
}

const char* model_renderer_hint(const LauncherModel* model) {
  return model ? model->offer.renderer_hint : nullptr;
}

bool model_has_renderer_choice(const LauncherModel* model) {
  // The option flag alone is not enough: an id list with no entries hides the choice, the same
  // case in which model_select_renderer does nothing.
  return model && model->offer.renderer_option &&
         !(has_id_list(model) && model->offer.renderer_count <= 0);
}

bool model_has_display_options(const LauncherModel* model) {
  if (!model) return false;
  const LauncherModel& m = *model;
  // One offered option is enough. Options absent from this chain, such as integer scaling or HD
  // textures, do not bring in the full layout by themselves.
  return m.offer.window_size_option || model_has_renderer_choice(model) ||
         m.offer.supersampling_option || m.offer.antialiasing_option ||
         m.offer.texture_filter_option || m.offer.screen_model_option || m.offer.scanlines_option ||
         m.offer.fmv_filter_option || m.offer.frame_interpolation_option ||
         m.offer.skip_fmv_option || m.offer.perspective_option || m.offer.rewind_option;
}
