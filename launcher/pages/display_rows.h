// The display page's rows, without Dear ImGui: which rows a model shows and in which order,
// their labels, and what each plain row is (a button showing a value, or a checkbox),
// through which display operation it changes and which tooltip it carries. display_page.cpp
// draws a plain row from its entry here and the other rows with their own steps.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "launcher/setting_label.h"

struct LauncherModel;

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
// The aspect ratio row is shown: the host lists aspect names or sets an aspect mask.
bool display_has_aspect_row(const LauncherModel* model);

// How a row is drawn.
enum class DisplayRowKind {
  kButton,    // the label, then a button showing the value; pressing it changes it
  kCheckbox,  // the label, then a checkbox
  kOwn,       // a combo, a slider or several controls: the row has its own drawing step
};
struct DisplayRowEntry {
  DisplayRow row;
  DisplayRowKind kind;
  const char* scope;                              // an id scope around the row; null none
  const char* id;                                 // the checkbox's id
  std::string (*value)(const LauncherModel*);     // the button's text
  bool (*checked)(const LauncherModel*);          // the checkbox's state
  void (*change)(LauncherModel*);                 // a press or a toggle
  float width;                                    // the button's width
  float short_width;                              // ... in the short layout
  const char* tip;                                // null: none
  bool tip_waits;  // the tooltip shows after a short hover (false without one)
};

// A label operation (a text, or a SettingLabel record) as a button's text.
template <auto Label>
std::string display_value(const LauncherModel* model) {
  if constexpr (std::is_same_v<decltype(Label(model)), SettingLabel>) {
    return Label(model).text;
  } else {
    const char* text = Label(model);
    return text ? text : "";
  }
}

// Every row has one entry.
const DisplayRowEntry& display_row_entry(DisplayRow row);
