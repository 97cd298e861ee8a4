// What one launcher window run keeps from frame to frame, held in the model
// (LauncherModel::window) and zeroed with it: the pictures backend_run loaded for the pages,
// the debug script it runs, the pad buttons of this frame and whether a pad has driven
// navigation yet. Plain data (no SDL or GL types), so the model library that holds it needs
// neither; it sits beside the model, below launcher/window, which fills it.
#pragma once

#include <cstdint>

struct LauncherTexture {
  uint32_t id;  // GL texture name; 0 = none
  int32_t width;
  int32_t height;
};

// The pictures one launcher window loads (backend_run owns them; pages read them).
struct LauncherTextureSet {
  LauncherTexture boxart;
  LauncherTexture pad;
  LauncherTexture pad_analog;
  LauncherTexture pad_digital;
  LauncherTexture brand;
  LauncherTexture wordmark;
  LauncherTexture carts[5];  // empty, red, blue, yellow, green
  LauncherTexture tpak_empty;
  LauncherTexture verdict[4];  // ok, warn, bad, none
  LauncherTexture memcard;
};

inline constexpr int32_t kDebugScriptMaxCommands = 64;
inline constexpr int32_t kDebugScriptMaxChars = 2047;

// A loaded debug script (launcher/window/debug_script.h): its text cut into commands, each
// kept as an offset into the text so the record stays valid when copied.
struct DebugScript {
  char text[kDebugScriptMaxChars + 1];
  int32_t command_at[kDebugScriptMaxCommands];
  int32_t count;
  int32_t next;
  int32_t wait_frames;
  bool active;
  char text_input[256];  // the last "text:" command's text
  // A "wheel:" command's notches, turned on the frame after the pointer moved there (the
  // interface reads where the pointer is as a frame begins).
  int32_t wheel_notches;
};

struct WindowState {
  LauncherTextureSet textures;
  DebugScript script;
  bool gamepad_used;  // a pad button was pressed in this run: pads may drive navigation
  // Buttons (bit i for game-controller button i) held on any open pad this frame, and
  // those pressed this frame that were not held the frame before (gamepad_frame_update).
  uint32_t pad_buttons_held;
  uint32_t pad_buttons_pressed;
};
