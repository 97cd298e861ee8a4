// Binding capture events (see bind_capture.h).
#include "launcher/bindings/bind_capture.h"

#include <cstdio>
#include <cstring>

#include "launcher/bindings/bind_store.h"
#include "launcher/bindings/hotkey_store.h"
#include "launcher/gamepad_list.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_model.h"

namespace {

// Turns SDL events into stored bindings while a capture runs. bind_capture_event deals with Escape
// and Backspace first, then with camera-key and hotkey captures, and passes the rest to a
// keyboard, assist pad or row pad handler. bind_capture_frame_step runs after the events and polls
// the pad for what events may not report: a pad back at rest and a D-pad direction already held.
// Saving goes through the binding store, and finish then either moves Auto Map on or ends the
// capture. A key the file cannot hold leaves the capture open with a message in capture_refused.
constexpr int32_t kAxisThreshold = 20000;

// The pads as the window's reader sees them; without a reader every pad is at rest.
bool pad_idle(const LauncherModel* model, int32_t instance_id) {
  const BindPadReader& reader = model->bindings.pad_reader;
  return !reader.is_idle || reader.is_idle(instance_id) != 0;
}
uint32_t pad_buttons(const LauncherModel* model, int32_t instance_id) {
  const BindPadReader& reader = model->bindings.pad_reader;
  return reader.button_mask ? reader.button_mask(instance_id) : 0;
}

bool profile_is(const LauncherModel* model, ConsoleFamily family) {
  return console_family(model->profile) == family;
}
bool two_key_slots(const LauncherModel* model) {
  return profile_is(model, ConsoleFamily::kPsx) ||
         console_family_is_game_boy(console_family(model->profile));
}

void finish(LauncherModel* model) {
  // Auto Map chains row captures, so a finished row starts the next step instead of closing the
  // capture. Hotkey and camera-key captures do not come through here and end with their own calls.
  if (model->auto_map)
    model_auto_map_advance(model);
  else
    model_end_capture(model);
}

// The capture goes on; the player is told why the key did nothing.
void refuse_key(LauncherModel* model, const std::string& name) {
  // The quotes belong to the name: a named key reads "X" cannot be saved, while an empty name
  // gives That key cannot be saved, without quotes.
  std::snprintf(model->bindings.capture_refused, sizeof model->bindings.capture_refused,
                "%s%s%s cannot be saved in the key file; press another key.",
                name.empty() ? "That key" : "\"", name.c_str(), name.empty() ? "" : "\"");
}

bool is_assist(const LauncherModel* model) {
  // Both conditions are needed: in assist mode without the offered table, the input is handled
  // like an ordinary binding row.
  return model->capture_mode == kCaptureAssist && model->offer.assist_table_option;
}

// The mask keeps the index in 0..7, so the result fits the 1..8 range that the save functions
// accept.
int32_t player_1based(const LauncherModel* model) { return (model->current_player & 7) + 1; }

// A captured key of a player row, by the profile's store.
void store_row_key(LauncherModel* model, int32_t code) {
  const int32_t player = player_1based(model);
  if (two_key_slots(model))
    bind_save_key_slot(model, player, model->capture_row, model->capture_slot, code);
  else
    bind_save_key(model, player, model->capture_row, code);
}

bool device_passes(const LauncherModel* model, int32_t which) {
  const int32_t device = bind_player_device(model, model->current_player & 7);
  if (device != 0) return which == device;
  // With no device known for the player, input from any pad is accepted, except on PSX and N64,
  // where bind_save_pad_capture files the mapping under the player's pad guid and saves nothing
  // without one.
  return !profile_is(model, ConsoleFamily::kPsx) && !profile_is(model, ConsoleFamily::kN64);
}

int32_t event_device(const SDL_Event& e) {
  if (e.type == SDL_CONTROLLERAXISMOTION) return e.caxis.which;
  return e.cbutton.which;
}

bool pad_event(const SDL_Event& e) {
  return e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONUP ||
         e.type == SDL_CONTROLLERAXISMOTION;
}

std::string key_name_or_empty(int32_t scancode) {
  const std::string name = bind_key_name(scancode);
  return name == "(unbound)" ? std::string() : name;
}

void key_capture(LauncherModel* model, const SDL_Event& e) {
  if (e.type == SDL_KEYDOWN) {
    // A held key sends repeats, and during Auto Map each of them would fill another row with the
    // same key.
    if (e.key.repeat && model->auto_map) return;
    // Assist keys go to the model rather than to the console's key file, so the file's limits do
    // not apply to them.
    if (!is_assist(model) && !bind_key_storable(model, e.key.keysym.scancode)) {
      refuse_key(model, key_name_or_empty(e.key.keysym.scancode));
      return;
    }
    if (is_assist(model))
      model_set_captured_key(model, e.key.keysym.scancode);
    else
      store_row_key(model, e.key.keysym.scancode);
    finish(model);
  } else if (e.type == SDL_MOUSEBUTTONDOWN && !is_assist(model) && two_key_slots(model) &&
             e.button.button >= 1 && e.button.button <= 5) {
    // Mouse buttons 1..5 become codes 513..517, just above the SDL scancodes, which is the range
    // bind_key_name shows as Mouse1 to Mouse5.
    store_row_key(model, 512 + e.button.button);
    finish(model);
  }
}

void assist_pad_capture(LauncherModel* model, const SDL_Event& e) {
  int32_t code = 0;
  if (e.type == SDL_CONTROLLERBUTTONDOWN) {
    uint32_t mask = pad_buttons(model, e.cbutton.which);
    // The event's own button is added because the reader may be absent and then reports no
    // buttons. The limit of 32 keeps the shift defined.
    if (e.cbutton.button < 32) mask |= 1u << e.cbutton.button;
    if (__builtin_popcount(mask) >= 2) {
      // Two or more held buttons are stored as 1000 plus their bit mask: buttons 0 and 1 give mask
      // 3 and code 1003, which bind_pad_input_label decodes again.
      code = 1000 + static_cast<int32_t>(mask);
    } else {
      // Back pressed alone does not end the capture, so it can be held while a second button
      // completes a chord.
      if (bind_pad_button_name(e.cbutton.button) == "select") return;
      // Single buttons are stored one higher because 0 means no binding: button 0 becomes 1.
      code = e.cbutton.button + 1;
    }
  } else if (e.type == SDL_CONTROLLERAXISMOTION &&
             (e.caxis.value >= kAxisThreshold || e.caxis.value <= -kAxisThreshold)) {
    // Each axis takes two codes from 100 up, even for negative and odd for positive: axis 2 gives
    // 104 or 105.
    code = 100 + 2 * e.caxis.axis + (e.caxis.value > 0 ? 1 : 0);
  } else {
    return;
  }
  model_set_captured_pad(model, code);
  model_end_capture(model);
}

bool psx_button_refused(const LauncherModel* model, int32_t button) {
  if (!profile_is(model, ConsoleFamily::kPsx)) return false;
  static constexpr int32_t kDpad[4] = {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                                       SDL_CONTROLLER_BUTTON_DPAD_LEFT,
                                       SDL_CONTROLLER_BUTTON_DPAD_RIGHT};
  const int32_t row = model->capture_row;
  // Rows 0 to 3 are the D-pad directions and take nothing but their own button. The loop below
  // refuses the D-pad for the other rows.
  if (row >= 0 && row <= 3) return button != kDpad[row];
  for (int32_t d : kDpad)
    if (button == d) return true;
  return false;
}

bool psx_axis_refused(const LauncherModel* model, int32_t axis) {
  if (!profile_is(model, ConsoleFamily::kPsx)) return false;
  const bool stick = axis == SDL_CONTROLLER_AXIS_LEFTX || axis == SDL_CONTROLLER_AXIS_LEFTY ||
                     axis == SDL_CONTROLLER_AXIS_RIGHTX || axis == SDL_CONTROLLER_AXIS_RIGHTY;
  // Stick axes are accepted for rows 16 to 23 alone. Triggers are not sticks and pass for any row.
  return stick && (model->capture_row < 16 || model->capture_row > 23);
}

void row_pad_capture(LauncherModel* model, const SDL_Event& e) {
  if (!pad_event(e) || !device_passes(model, event_device(e))) return;
  const int32_t player = player_1based(model);
  if (model->capture_wait_release) {
    // Events are dropped until the pad is at rest, so a button still held from before the capture
    // is not bound. The event that finds the pad idle is dropped as well.
    if (pad_idle(model, event_device(e))) model->capture_wait_release = 0;
    return;
  }
  if (e.type == SDL_CONTROLLERBUTTONDOWN) {
    if (psx_button_refused(model, e.cbutton.button)) return;
    bind_save_pad_capture(model, player, model->capture_row, 1, e.cbutton.button, 0);
    finish(model);
  } else if (e.type == SDL_CONTROLLERAXISMOTION &&
             (e.caxis.value >= kAxisThreshold || e.caxis.value <= -kAxisThreshold)) {
    if (psx_axis_refused(model, e.caxis.axis)) return;
    bind_save_pad_capture(model, player, model->capture_row, 2, e.caxis.axis,
                          e.caxis.value > 0 ? 1 : -1);
    finish(model);
  }
}

void backspace(LauncherModel* model) {
  // Clears the binding instead of storing Backspace: code 0 stands for no key in each branch, and
  // pad rows are cleared with kind 0. The branch order matters because camera and hotkey captures
  // have their own end calls and must not reach finish.
  if (model->capture_mode == kCapturePadMap) {
    bind_save_camera_key(model, model->pad_map_index, 0);
    model_end_pad_map_capture(model);
    return;
  }
  if (model->capture_mode == kCaptureHotkey) {
    bind_save_hotkey(model, model->hotkey_index, 0, 0);
    model_end_hotkey_capture(model);
    return;
  }
  if (is_assist(model)) {
    if (model->capture_from_pad)
      model_set_captured_pad(model, 0);
    else
      model_set_captured_key(model, 0);
  } else if (model->capture_from_pad) {
    bind_save_pad_capture(model, player_1based(model), model->capture_row, 0, 0, 0);
  } else {
    store_row_key(model, 0);
  }
  finish(model);
}

// A key [KeyMap] can hold: its name must survive the readers, which cut a value at '#'.
bool hotkey_storable(int32_t key_code) {
  return bind_hotkey_value(key_code, 0).find('#') == std::string::npos;
}

}  // namespace

uint32_t bind_capture_escapes(const LauncherModel* model) {
  return model ? model->bindings.capture_escapes : 0;
}

int32_t bind_player_device(const LauncherModel* model, int32_t player) {
  if (!model || player < 0 || player > 7) return 0;
  // An open pad wins over the saved choice. Otherwise the saved guid is looked up in the gamepad
  // list, where the first match is taken, so two pads with the same guid resolve to the first.
  // Unlike the save functions, this one counts players from 0.
  if (model->pad_instance[player] != 0) return model->pad_instance[player];
  const char* guid = model->settings.pad_guid[player];
  if (model->settings.input_source[player] != kInputSourceGamepad || !guid[0]) return 0;
  for (int32_t i = 0; i < model->gamepads.count && i < kLauncherGamepadCapacity; ++i)
    if (std::strcmp(model->gamepads.rows[i].guid, guid) == 0)
      return model->gamepads.rows[i].instance_id;
  return 0;
}

bool bind_capture_event(LauncherModel* model, const SDL_Event& e) {
  if (!model || model->capture_mode == kCaptureNone) return false;
  if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE) {
    // All three end calls run whatever the mode is, so Escape cannot itself be captured as a
    // binding.
    model_end_capture(model);
    model_end_hotkey_capture(model);
    model_end_pad_map_capture(model);
    ++model->bindings.capture_escapes;
    return true;
  }
  // Repeats are left out so that holding Backspace during a keyboard Auto Map clears one row;
  // key_capture then ignores the repeats.
  if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_BACKSPACE && !e.key.repeat) {
    backspace(model);
    return true;
  }
  if (model->capture_mode == kCapturePadMap) {
    // A camera key of the NES store: a key its file cannot hold waits for another.
    if (e.type != SDL_KEYDOWN) return true;
    if (!bind_key_storable(model, e.key.keysym.scancode)) {
      refuse_key(model, key_name_or_empty(e.key.keysym.scancode));
      return true;
    }
    bind_save_camera_key(model, model->pad_map_index, e.key.keysym.scancode);
    model_end_pad_map_capture(model);
    return true;
  }
  if (model->capture_mode == kCaptureHotkey) {
    const int32_t scancode = e.type == SDL_KEYDOWN ? e.key.keysym.scancode : 0;
    // Scancodes 224 to 231 are the Ctrl, Shift, Alt and GUI keys. Pressed alone they keep the
    // capture waiting, and the key that follows is saved together with its modifier state.
    if (e.type != SDL_KEYDOWN || (scancode >= 224 && scancode <= 231)) return true;
    if (!hotkey_storable(e.key.keysym.sym)) {
      refuse_key(model, bind_hotkey_value(e.key.keysym.sym, 0));
      return true;
    }
    bind_save_hotkey(model, model->hotkey_index, e.key.keysym.sym, e.key.keysym.mod);
    model_end_hotkey_capture(model);
    return true;
  }
  if (!model->capture_from_pad)
    key_capture(model, e);
  else if (is_assist(model))
    assist_pad_capture(model, e);
  else
    row_pad_capture(model, e);
  return true;
}

void bind_capture_frame_step(LauncherModel* model) {
  if (!model_capturing_row(model) || !model->capture_from_pad) return;
  const int32_t player = model->current_player & 7;
  const int32_t device = model->pad_instance[player];
  // The pad may come to rest without a further event, so the wait is also ended from here;
  // otherwise the next press would be spent on clearing it.
  if (model->capture_wait_release && device != 0 && pad_idle(model, device))
    model->capture_wait_release = 0;
  // Polling serves the four PSX D-pad rows alone. It starts once the wait for release is over, so
  // a direction held from before the capture is not taken.
  if (!profile_is(model, ConsoleFamily::kPsx) || model->capture_wait_release || device == 0 ||
      model->capture_row < 0 || model->capture_row > 3 || is_assist(model))
    return;
  static constexpr int32_t kDpad[4] = {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                                       SDL_CONTROLLER_BUTTON_DPAD_LEFT,
                                       SDL_CONTROLLER_BUTTON_DPAD_RIGHT};
  const int32_t button = kDpad[model->capture_row];
  if (!(pad_buttons(model, device) & (1u << button))) return;
  // The local player counts from 0 and the save function from 1.
  bind_save_pad_capture(model, player + 1, model->capture_row, 1, button, 0);
  finish(model);
}
