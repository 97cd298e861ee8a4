// The display page's rows (see display_rows.h).
#include "launcher/pages/display_rows.h"

#include "launcher/display_settings.h"
#include "launcher/launcher_model.h"

namespace {

// Decides which display settings rows a model shows and describes each one without drawing
// anything. display_page_rows picks the full or the short layout and builds an ordered list from
// the flags in the host's offer. For each row in that list a caller then looks up the label and
// the entry, which holds the functions that read and change the setting. The entries sit in one
// constant table indexed by the DisplayRow value, so the enum and the table must keep the same
// order.
constexpr float kButtonWidth = 150.0f;

// The line breaks in this tip are set by hand, so a reworded text needs its breaks placed again.
constexpr const char* kSupersamplingTip =
    "Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): "
    "present quality via GPU FBO;\nCPU VRAM authority stays at 1x for snaps/digests.";
constexpr const char* kFrameBlendTip =
    "Average each frame with the previous one.\nSteadies alternate-frame flicker "
    "transparency\n(thrusters, explosions) as a CRT would; costs a\nlittle motion ghosting.";
// The perspective checkbox passes this tip with tip_waits false, so it is marked to show without
// the short hover delay.
constexpr const char* kPerspectiveTip =
    "Interpolates textures with perspective, which stops large floors and walls from warping as "
    "the camera moves.\n\nApplied only to polygons the runtime can prove came from the 3D "
    "pipeline, so 2D art and menus are left alone.";
constexpr const char* kWidescreenTip = "Show the game's wider view, with more of its world at the sides.";
constexpr const char* kAdaptiveViewTip =
    "Let the view's width follow the window's shape, as far as the game allows.";

// Names count only when both the pointer and a count of at least 1 are present; a non-zero mask is
// enough by itself. With a count of 3, a null name list and a mask of 0 the row stays away.
bool has_aspect_row(const LauncherModel* m) {
  return (m->offer.aspect_names && m->offer.aspect_count >= 1) || m->offer.aspect_mask != 0;
}

// Appends the full layout in screen order: the push order is the order on the page. Rows without a
// condition are present for every model that gets this layout.
void add_full_rows(const LauncherModel* m, std::vector<DisplayRow>& rows) {
  using R = DisplayRow;
  // Exactly one of the two window rows is added, so a page never shows both a size and a scale
  // control.
  rows.push_back(m->offer.window_size_option ? R::kWindowSize : R::kWindowScale);
  if (m->offer.integer_scaling_option) rows.push_back(R::kIntegerScaling);
  if (model_has_renderer_choice(m)) rows.push_back(R::kRenderer);
  if (m->offer.supersampling_option) rows.push_back(R::kSupersampling);
  rows.push_back(R::kFullscreen);
  if (m->offer.layout_count > 0) rows.push_back(R::kScreenLayout);
  if (has_aspect_row(m)) rows.push_back(R::kAspect);
  if (m->offer.widescreen_option) rows.push_back(R::kWidescreen);
  if (m->offer.adaptive_view_option) rows.push_back(R::kAdaptiveView);
  // Exactly one filter row is added. The scaling filter wins over the texture filter when a host
  // offers both, and the plain linear checkbox remains when it offers neither.
  rows.push_back(m->offer.scaling_filter_option   ? R::kScalingFilter
                 : m->offer.texture_filter_option ? R::kTextureFilter
                                            : R::kLinearFilter);
  if (m->offer.frame_blend_option) rows.push_back(R::kFrameBlend);
  if (m->offer.antialiasing_option) rows.push_back(R::kAntialiasing);
  if (m->offer.fmv_filter_option) rows.push_back(R::kFmvFilter);
  if (m->offer.affine_smoothing_option) rows.push_back(R::kAffineSmoothing);
  if (m->offer.shader_option) rows.push_back(R::kShader);
  if (m->offer.perspective_option) rows.push_back(R::kPerspective);
  if (m->offer.screen_model_option) rows.push_back(R::kScreenModel);
  if (m->offer.scanlines_option) rows.push_back(R::kScanlines);
  // This row also depends on a current setting: with renderer_index 0 it is left out even if the
  // host offers it. A list built before a renderer change can therefore be out of date and has to
  // be asked for again.
  if (m->offer.frame_interpolation_option && m->settings.renderer_index != 0)
    rows.push_back(R::kFrameInterpolation);
  if (m->offer.vsync_option) rows.push_back(R::kVsync);
  if (m->offer.skip_fmv_option) rows.push_back(R::kSkipFmv);
  if (m->offer.rewind_option) rows.push_back(R::kRewind);
  if (m->offer.run_ahead_option) rows.push_back(R::kRunAhead);
  if (m->offer.hd_textures_option) rows.push_back(R::kHdTextures);
}

// Appends the short layout, which is not just a prefix of the full one: integer scaling comes
// after the aspect and view rows here, and affine smoothing comes before frame blending. Options
// that have no line here, such as supersampling or rewind, do not appear in this layout even when
// the offer sets them.
void add_short_rows(const LauncherModel* m, std::vector<DisplayRow>& rows) {
  using R = DisplayRow;
  rows.push_back(R::kWindowScale);
  rows.push_back(R::kFullscreen);
  if (m->offer.layout_count > 0) rows.push_back(R::kScreenLayout);
  if (has_aspect_row(m)) rows.push_back(R::kAspect);
  if (m->offer.widescreen_option) rows.push_back(R::kWidescreen);
  if (m->offer.adaptive_view_option) rows.push_back(R::kAdaptiveView);
  if (m->offer.integer_scaling_option) rows.push_back(R::kIntegerScaling);
  // Unlike the full layout, a texture filter offer is not looked at here; without a scaling filter
  // the linear checkbox is used.
  rows.push_back(m->offer.scaling_filter_option ? R::kScalingFilter : R::kLinearFilter);
  if (m->offer.affine_smoothing_option) rows.push_back(R::kAffineSmoothing);
  if (m->offer.frame_blend_option) rows.push_back(R::kFrameBlend);
  if (m->offer.run_ahead_option) rows.push_back(R::kRunAhead);
  if (m->offer.vsync_option) rows.push_back(R::kVsync);
  if (m->offer.shader_option) rows.push_back(R::kShader);
  if (m->offer.hd_textures_option) rows.push_back(R::kHdTextures);
}

using R = DisplayRow;
using K = DisplayRowKind;

// Builds an entry for a button row. A short_width of 0 means the same width in both layouts: the
// window size row gets 150 in both, while the scaling filter row passes 180 and gets 150 in the
// full layout and 180 in the short one. A tip given here is marked to wait for the hover delay.
constexpr DisplayRowEntry button(R row, const char* scope,
                                std::string (*value)(const LauncherModel*),
                                void (*change)(LauncherModel*), float width,
                                float short_width = 0.0f, const char* tip = nullptr) {
  return {row, K::kButton, scope, nullptr, value, nullptr, change, width,
          short_width > 0.0f ? short_width : width, tip, tip != nullptr};
}

// Builds an entry for a checkbox row. The id starts with "##", which Dear ImGui hides, because the
// label is drawn separately. tip_waits is forced to false when there is no tip, as the entry's
// field promises.
constexpr DisplayRowEntry checkbox(R row, const char* id, bool (*checked)(const LauncherModel*),
                                  void (*change)(LauncherModel*), const char* tip = nullptr,
                                  bool tip_waits = true) {
  return {row, K::kCheckbox, nullptr, id, nullptr, checked, change, 0.0f, 0.0f, tip,
          tip != nullptr && tip_waits};
}

// Builds an entry that only names the row and its kind. Its function pointers are null, so code
// must check for kOwn before calling value, checked or change.
constexpr DisplayRowEntry own(R row) {
  return {row, K::kOwn, nullptr, nullptr, nullptr, nullptr, nullptr, 0.0f, 0.0f, nullptr, false};
}

// In DisplayRow order.
constexpr DisplayRowEntry kEntries[] = {
    button(R::kWindowSize, nullptr, display_value<model_window_size_label>,
           model_cycle_window_size, kButtonWidth),
    own(R::kWindowScale),
    checkbox(R::kIntegerScaling, "##intscale",
             [](const LauncherModel* m) { return m->settings.integer_scaling != 0; },
             model_toggle_integer_scaling),
    own(R::kRenderer),
    button(R::kSupersampling, "supersampling", display_value<model_supersampling_label>,
           model_cycle_supersampling, kButtonWidth, 0.0f, kSupersamplingTip),
    own(R::kFullscreen),
    button(R::kScreenLayout, "screen_layout", display_value<model_screen_layout_label>,
           model_cycle_screen_layout, 180.0f),
    own(R::kAspect),
    checkbox(R::kWidescreen, "##widescreen",
             [](const LauncherModel* m) { return m->settings.widescreen != 0; },
             model_toggle_widescreen, kWidescreenTip),
    checkbox(R::kAdaptiveView, "##adaptive_view",
             [](const LauncherModel* m) { return m->settings.adaptive_view != 0; },
             model_toggle_adaptive_view, kAdaptiveViewTip),
    button(R::kScalingFilter, nullptr, display_value<model_scaling_filter_label>,
           model_cycle_scaling_filter, kButtonWidth, 180.0f),
    button(R::kTextureFilter, nullptr, display_value<model_texture_filter_label>,
           model_toggle_texture_filter, kButtonWidth),
    checkbox(R::kLinearFilter, "##filter",
             [](const LauncherModel* m) { return m->settings.linear_filter != 0; },
             model_toggle_linear_filter),
    checkbox(R::kFrameBlend, "##frame_blend",
             [](const LauncherModel* m) { return m->settings.frame_blend != 0; },
             model_toggle_frame_blend, kFrameBlendTip),
    button(R::kAntialiasing, "antialiasing", display_value<model_antialiasing_label>,
           model_cycle_antialiasing, kButtonWidth),
    own(R::kFmvFilter),
    checkbox(R::kAffineSmoothing, "##affine_filter",
             [](const LauncherModel* m) { return m->settings.affine_filter != 0; },
             model_toggle_affine_filter),
    own(R::kShader),
    checkbox(R::kPerspective, "##persptex",
             [](const LauncherModel* m) { return m->settings.perspective_textures != 0; },
             model_toggle_perspective_textures, kPerspectiveTip, false),
    button(R::kScreenModel, nullptr, display_value<model_screen_model_label>,
           model_cycle_screen_model, 220.0f),
    own(R::kScanlines),
    own(R::kFrameInterpolation),
    own(R::kVsync),
    checkbox(R::kSkipFmv, "##skipfmv",
             [](const LauncherModel* m) { return m->settings.skip_fmv != 0; },
             model_toggle_skip_fmv),
    own(R::kRewind),
    own(R::kRunAhead),
    own(R::kHdTextures),
};
// Compares the table's length with the last enumerator: kHdTextures is 26, so 27 entries are
// required. It checks the count and not the order, so two swapped entries would still build. A new
// enumerator placed last must take the place of kHdTextures here.
static_assert(sizeof kEntries / sizeof kEntries[0] == size_t(R::kHdTextures) + 1,
              "one entry per display row");

}  // namespace

// A null model gives an empty list. Otherwise the list is built afresh on each call, so it follows
// the model's present offer and settings.
std::vector<DisplayRow> display_page_rows(const LauncherModel* model) {
  std::vector<DisplayRow> rows;
  if (!model) return rows;
  if (model_has_display_options(model)) add_full_rows(model, rows);
  else add_short_rows(model, rows);
  return rows;
}

// Labels are fixed literals except for two rows that depend on the model: the aspect row, which
// the host can rename, and the HD textures row, which is worded differently in each layout.
const char* display_row_label(const LauncherModel* model, DisplayRow row) {
  using R = DisplayRow;
  switch (row) {
    case R::kWindowSize: return "Window size";
    case R::kWindowScale: return "Window scale";
    case R::kIntegerScaling: return "Integer scaling";
    case R::kRenderer: return "Renderer";
    case R::kSupersampling: return "Supersampling";
    case R::kFullscreen: return "Fullscreen";
    case R::kScreenLayout: return "Screen layout";
    // The host's own text is used only when it is present and not empty; a null model, a null text
    // or an empty one gives the default label.
    case R::kAspect:
      return (model && model->offer.aspect_texts[0] && model->offer.aspect_texts[0][0])
                 ? model->offer.aspect_texts[0]
                 : "Aspect ratio";
    case R::kWidescreen: return "Widescreen";
    case R::kAdaptiveView: return "Adaptive view";
    case R::kScalingFilter: return "Scaling filter";
    case R::kTextureFilter: return "Texture filtering";
    case R::kLinearFilter: return "Linear filtering";
    case R::kFrameBlend: return "Frame blending";
    case R::kAntialiasing: return "Antialiasing";
    case R::kFmvFilter: return "FMV filtering";
    case R::kAffineSmoothing: return "Affine background smoothing";
    case R::kShader: return "Shader";
    case R::kPerspective: return "Perspective textures";
    case R::kScreenModel: return "Screen model";
    case R::kScanlines: return "Scanlines";
    case R::kFrameInterpolation: return "Frame interpolation";
    case R::kVsync: return "VSync";
    case R::kSkipFmv: return "Skip FMVs";
    case R::kRewind: return "Rewind";
    case R::kRunAhead: return "Run-ahead";
    case R::kHdTextures: return model_has_display_options(model) ? "HD textures" : "HD texture pack";
  }
  // Reached only for a value outside the enum. The switch has no default case, so compilers that
  // warn about unhandled enumerators can point out a row without a label.
  return "";
}

// True for any model with the full layout. The remaining conditions repeat the ones in
// add_short_rows, so an option added there must be added here too. A scaling filter counts
// although it replaces the linear row and does not lengthen the list.
bool display_has_optional_rows(const LauncherModel* model) {
  if (!model) return false;
  const LauncherModel& m = *model;
  return model_has_display_options(model) || (m.offer.aspect_count >= 1 && m.offer.aspect_names) ||
         m.offer.aspect_mask != 0 || m.offer.shader_option || m.offer.scaling_filter_option ||
         m.offer.affine_smoothing_option || m.offer.frame_blend_option || m.offer.vsync_option ||
         m.offer.run_ahead_option || m.offer.layout_count > 0 || m.offer.integer_scaling_option ||
         m.offer.hd_textures_option || m.offer.widescreen_option || m.offer.adaptive_view_option;
}

// Reads the offer directly, so the model must not be null, unlike in display_has_optional_rows.
bool display_has_aspect_row(const LauncherModel* model) { return has_aspect_row(model); }

// The enum value is the table index, with no range check, so the row must be a real enumerator.
// The reference points into constant static data and stays valid for the whole run.
const DisplayRowEntry& display_row_entry(DisplayRow row) { return kEntries[size_t(row)]; }
