// The test host's window drawn headless from the same records: the main frame at 1100 x 880,
// where a test finds the buttons that a script then clicks in the real process, and the
// points as the script writes them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "headless_imgui.h"
#include "item_locator.h"
#include "launcher/launcher_records.h"
#include "launcher/pages/main_frame.h"

namespace launcher_test {

// The main frame over `m`, as the test host draws it.
inline std::function<void()> main_frame_draw(HeadlessImGui& ui, LauncherModel* m) {
  return [&ui, m] { page_main_frame(m, &ui.theme, 1100, 880); };
}

// A point as a script's click takes it: "x,y" in whole pixels.
inline std::string script_point(const ImVec2& p) {
  return std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
}

// A BIOS check that passes anything: the host's own check does not matter to the layout.
inline int32_t any_bios(const char*, BiosStatus* status) {
  std::memset(status, 0, sizeof *status);
  return 1;
}

// The part of a fixture that drives the test host from a replica of its window.
class HostReplica {
 protected:
  HeadlessImGui ui;
  std::function<void()> replica(LauncherModel* m) { return main_frame_draw(ui, m); }
  // The point of button `label` in window `window`; a failure and (0, 0) when none hovers it.
  ImVec2 find(LauncherModel* m, const char* window, const char* label) {
    const std::optional<ImVec2> at = locate_item(ui, replica(m), window, label);
    EXPECT_TRUE(at.has_value()) << label;
    return at.value_or(ImVec2(0, 0));
  }
  // Clicks a button of the replica (to open what the process will open next) and lets the
  // frames after it settle.
  void press(LauncherModel* m, const ImVec2& at) {
    ui.click(replica(m), at);
    for (int i = 0; i < 4; ++i) ui.frame(replica(m));
  }
};

}  // namespace launcher_test
