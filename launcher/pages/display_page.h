// The display page (settings section "video"): only the rows the host enabled in its
// descriptor, each showing a value from a label operation and changing it through one
// display operation (launcher/display_settings.h). Which rows appear, in which order, is
// the pure helper display_page_rows; the page draws that list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/window/theme.h"

struct LauncherModel;

void page_display(LauncherModel* model, const UiTheme* theme);
void page_window_scale_row(LauncherModel* model, const UiTheme* theme);
void page_fullscreen_row(LauncherModel* model, const UiTheme* theme);
void page_run_ahead_row(LauncherModel* model, const UiTheme* theme);
void page_aspect_row(LauncherModel* model, const UiTheme* theme);

enum class DisplayRow {
  kWindowSize,
  kWindowScale,
  kIntegerScaling,
  kRenderer,
  kSupersampling,
  kFullscreen,
  kScreenLayout,
  kAspect,
  kWidescreen,
  kAdaptiveView,
  kScalingFilter,
  kTextureFilter,
  kLinearFilter,
  kFrameBlend,
  kAntialiasing,
  kFmvFilter,
  kAffineSmoothing,
  kShader,
  kPerspective,
  kScreenModel,
  kScanlines,
  kFrameInterpolation,
  kVsync,
  kSkipFmv,
  kRewind,
  kRunAhead,
  kHdTextures,
};

// The rows the page shows for this model, top to bottom. The full layout applies when
// model_has_display_options holds, the short one otherwise.
std::vector<DisplayRow> display_page_rows(const LauncherModel* model);
// A row's label as the page shows it ("Window scale", "Linear filtering", ...).
const char* display_row_label(const LauncherModel* model, DisplayRow row);
// Whether the page has a row beyond the fixed ones (the video card then follows its
// content rather than filling a fixed box).
bool display_has_optional_rows(const LauncherModel* model);
// The window-scale combo's preview: "1x".."8x" for 1..8 (0 and below read as 1), "" above.
std::string window_scale_preview(int32_t stored);
// The value the window-scale row writes back: the stored value, 0 and below read as 1.
int32_t window_scale_current(int32_t stored);
