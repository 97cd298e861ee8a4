// The disc verdict panel of disc consoles: under the selected image, how the host judged it
// (a verdict line with an icon), a chooser for the discs of a multi-disc set and a checklist
// (serial, region, ISO header, SBI file, and with online play the track layout). It reads
// only what the media operations and the host's disc identification filled; its one action
// is choosing another disc of the set.
#pragma once

#include <cstdint>

struct LauncherModel;
struct UiTheme;

// The verdict line: its text and which colour it takes.
enum class DiscVerdictTone { kOk, kWarn, kBad, kMuted };
struct DiscVerdictLine {
  const char* text;
  DiscVerdictTone tone;
  int32_t icon;  // 0 ok, 1 warn, 2 bad, 3 none
};
DiscVerdictLine disc_verdict_line(const LauncherModel* model);

void page_disc_selection(LauncherModel* model, const UiTheme* theme, float width);
