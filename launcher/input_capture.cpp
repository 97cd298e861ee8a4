// Binding capture and input-source operations on the model (see input_capture.h).
#include "launcher/input_capture.h"

#include <cstring>

#include "common/text.h"
#include "launcher/gamepad_list.h"
#include "launcher/launcher_model.h"

// Moves the launcher model through input captures and keeps the per-player input settings
// consistent. A begin operation sets capture_mode with its target, store_captured files the code
// under that target if it came from the expected device, and a separate end operation closes the
// capture. Mapping all bindings chains such captures: model_auto_map_start opens row 0 itself, so
// this table must begin with 0, and each advance opens the next row listed, row 16 at step 4 for
// example. Changing a player's input source also updates the pad identity and, where it is
// editable, the controller type.
const int32_t kAutoMapOrder[kAutoMapSteps] = {0,  1,  2,  3,  16, 17, 18, 19, 6,  5,  7,  4,
                                              20, 21, 22, 23, 8,  9,  10, 11, 14, 15, 12, 13};

namespace {

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

int32_t clamp_player(int32_t player) { return clamp(player, 0, 7); }

bool profile_is(const LauncherModel* m, ConsoleFamily family) {
  return m && console_family(m->profile) == family;
}

// Reads the model without a null check, so callers test the pointer first.
bool profile_lists_types(const LauncherModel* m) {
  return m->profile && m->profile->controller_types && m->profile->controller_type_count > 0;
}

// Rows a capture may target: the profile's buttons (at most 24), or 12 without one.
int32_t capture_row_limit(const LauncherModel* m) {
  if (!m->profile) return 12;
  return clamp(m->profile->button_count, 0, kBindingRows);
}

// Zero in pad_device stands for no pad, as model_set_input_source stores the instance id plus one.
// The live identity and the saved one are cleared together so that they cannot disagree.
void clear_pad_identity(LauncherModel* m, int32_t player) {
  m->pad_instance[player] = 0;
  m->settings.pad_device[player] = 0;
  m->pad_name[player][0] = '\0';
  m->settings.pad_guid[player][0] = '\0';
}

bool controller_type_editable(const LauncherModel* m) {
  return m->offer.player_assignment_option && m->offer.controller_type_option;
}

}  // namespace

// Hotkey and pad-map captures are left out, which makes store_captured ignore codes that arrive
// during them.
bool model_capturing_row(const LauncherModel* model) {
  return model &&
         (model->capture_mode == kCaptureBinding || model->capture_mode == kCaptureAssist);
}

void model_begin_key_capture_slot(LauncherModel* model, int32_t row, int32_t slot) {
  // A refused row returns before anything is written, so a capture already running carries on
  // unchanged.
  if (!model || row < 0 || row >= capture_row_limit(model)) return;
  model->capture_mode = kCaptureBinding;
  model->bindings.capture_refused[0] = '\0';
  model->capture_allow_mouse = 1;
  model->capture_row = row;
  // Any slot other than 1 becomes 0.
  model->capture_slot = slot == 1 ? 1 : 0;
  model->capture_from_pad = 0;
}

void model_begin_key_capture(LauncherModel* model, int32_t row) {
  model_begin_key_capture_slot(model, row, 0);
}

void model_begin_pad_capture(LauncherModel* model, int32_t row) {
  // The order matters: beginning a key capture resets capture_from_pad to 0, so the flag has to be
  // raised afterwards.
  model_begin_key_capture(model, row);
  if (model_capturing_row(model)) model->capture_from_pad = 1;
}

void model_begin_assist_capture(LauncherModel* model, int32_t row, bool from_pad) {
  // Assist rows are bounded by the offer's own count, not by the profile's buttons.
  if (!model || !model->offer.assist_table_option || row < 0 || row >= model->offer.assist_count)
    return;
  model->capture_mode = kCaptureAssist;
  model->bindings.capture_refused[0] = '\0';
  model->capture_from_pad = from_pad ? 1 : 0;
  model->capture_row = row;
  model->capture_slot = 0;
}

void model_begin_hotkey_capture(LauncherModel* model, int32_t action) {
  if (!model || action < 0 || action >= kHotkeyActionCount) return;
  model->capture_mode = kCaptureHotkey;
  model->bindings.capture_refused[0] = '\0';
  model->hotkey_index = action;
}

void model_end_hotkey_capture(LauncherModel* model) {
  // Ends its own kind alone, so a late call cannot cancel a binding capture begun in the meantime.
  if (model && model->capture_mode == kCaptureHotkey) model->capture_mode = kCaptureNone;
}

void model_begin_pad_map_capture(LauncherModel* model, int32_t element) {
  if (!model || element < 0 || element >= kPadMapElementCount) return;
  model->capture_mode = kCapturePadMap;
  model->bindings.capture_refused[0] = '\0';
  model->capture_from_pad = 0;
  model->pad_map_index = element;
}

void model_end_pad_map_capture(LauncherModel* model) {
  if (model && model->capture_mode == kCapturePadMap) model->capture_mode = kCaptureNone;
}

namespace {

// Ends a binding-row or assist capture; a hotkey or pad-map capture goes on.
void end_row_capture(LauncherModel* model) {
  if (model_capturing_row(model)) model->capture_mode = kCaptureNone;
  // Cleared in every mode, so the pad flag does not outlast the call even when another kind of
  // capture goes on.
  model->capture_from_pad = 0;
}

}  // namespace

// Stops the mapping walk as well as the row capture. Hotkey and pad-map captures have their own
// end operations and survive this call.
void model_end_capture(LauncherModel* model) {
  if (!model) return;
  end_row_capture(model);
  model->auto_map = 0;
  model->capture_wait_release = 0;
  model->auto_map_step = 0;
}

void model_auto_map_start(LauncherModel* model) {
  if (!profile_is(model, ConsoleFamily::kPsx)) return;
  model->auto_map = 1;
  model->capture_wait_release = 0;
  model->auto_map_step = 0;
  // The walk follows the current player's device: a pad player is asked for pad inputs, anyone
  // else for keys. The choice is made again at each advance.
  if (model_player_uses_pad(model)) model_begin_pad_capture(model, 0);
  else if (model->profile->button_count >= 1) model_begin_key_capture(model, 0);
}

void model_auto_map_advance(LauncherModel* model) {
  if (!model || !model->auto_map) return;
  model->auto_map_step += 1;
  // The step is counted before the test, so the advance from step 23 reaches 24 and ends the walk
  // without reading past the table.
  if (model->auto_map_step >= kAutoMapSteps) {
    model->auto_map = 0;
    model->capture_wait_release = 0;
    end_row_capture(model);
    model->auto_map_step = 0;
    return;
  }
  const int32_t row = kAutoMapOrder[model->auto_map_step];
  // With 16 buttons, step 4 asks for row 16 and lands here; auto_map and the step keep their
  // values.
  if (row >= capture_row_limit(model)) {
    // No capture for this row; the previous row's capture must not take the next input.
    end_row_capture(model);
    return;
  }
  if (model_player_uses_pad(model)) {
    // Raised just for pad rows reached by an advance; the start of a walk and each keyboard row
    // set it to 0.
    model->capture_wait_release = 1;
    model_begin_pad_capture(model, row);
  } else {
    model->capture_wait_release = 0;
    model_begin_key_capture(model, row);
  }
}

namespace {

void store_captured(LauncherModel* model, int32_t code, bool from_pad) {
  // The device must match: a key pressed during a pad capture is dropped, and so is a pad input
  // during a key capture.
  if (!model_capturing_row(model) || (model->capture_from_pad != 0) != from_pad) return;
  const int32_t row = model->capture_row;
  if (row < 0) return;
  if (model->capture_mode == kCaptureAssist) {
    // The fixed bound of 8 holds even if the offer states a larger count.
    if (row < model->offer.assist_count && row < 8)
      (from_pad ? model->settings.assist_pads : model->settings.assist_keys)[row] = code;
    return;
  }
  const int32_t player = clamp_player(model->current_player);
  // Beginning a capture tests the row against the profile's button count, while this limit follows
  // the player's controller type. A row accepted there can therefore still be dropped here.
  if (row >= model_binding_row_count(model, player)) return;
  (from_pad ? model->settings.pad_binds : model->settings.key_binds)[player][row] = code;
}

}  // namespace

void model_set_captured_key(LauncherModel* model, int32_t code) {
  store_captured(model, code, false);
}

void model_set_captured_pad(LauncherModel* model, int32_t code) {
  store_captured(model, code, true);
}

int32_t model_binding_row_count(const LauncherModel* model, int32_t player) {
  if (!model || !model->profile) return 12;
  const ConsoleProfile* p = model->profile;
  // The button count is the fallback when the profile lists no types or none has the player's id.
  // If the stored type's entry has 14 binding rows, the result is 14.
  int32_t rows = p->button_count;
  if (profile_lists_types(model)) {
    const int32_t type = model->settings.controller_type[clamp_player(player)];
    for (int32_t i = 0; i < p->controller_type_count; ++i)
      if (p->controller_types[i].id == type) {
        rows = p->controller_types[i].binding_rows;
        break;
      }
  }
  // Keeps a profile's numbers within the size of the binding tables.
  return clamp(rows, 0, kBindingRows);
}

const char* model_hotkey_action_label(int32_t action) {
  // The position is the action index, from 0 for "Fullscreen" to 17 for the fast-forward toggle.
  // Leaving a label out would still compile and leave a null pointer at the end.
  static constexpr const char* kLabels[kHotkeyActionCount] = {
      "Fullscreen",       "Reset",          "Pause",          "Pause (dimmed)",
      "Fast-forward",     "Window bigger",  "Window smaller", "Volume up",
      "Volume down",      "FPS readout",    "Toggle renderer", "Solar level up",
      "Solar level down", "Resume live solar", "Rewind",      "Save states menu",
      "Open launcher",    "Fast-forward toggle"};
  return (action >= 0 && action < kHotkeyActionCount) ? kLabels[action] : "?";
}

void model_set_input_source(LauncherModel* model, int32_t player, int32_t source,
                            int32_t instance, const char* name, const char* guid) {
  if (!model) return;
  const int32_t p = clamp_player(player);
  // Out-of-range sources go to the nearest end: -1 becomes none and 7 becomes gamepad.
  const int32_t kind = clamp(source, kInputSourceNone, kInputSourceGamepad);
  model->settings.input_source[p] = kind;
  if (kind == kInputSourceGamepad) {
    model->pad_instance[p] = instance;
    // The added one keeps instance 0 apart from the 0 that means no pad.
    model->settings.pad_device[p] = instance + 1;
    common::copy_text(model->pad_name[p], sizeof model->pad_name[p], name ? name : "Gamepad", 63);
    common::copy_text(model->settings.pad_guid[p], sizeof model->settings.pad_guid[p], guid, 39);
  } else {
    clear_pad_identity(model, p);
  }
  // Must follow the store above, since the type is derived from the source just saved.
  model_derive_controller_type(model, p);
}

void model_use_keyboard_input(LauncherModel* model, int32_t with_mouse) {
  if (!model || !model->offer.mouse_option) return;
  // Mouse input belongs to the first player, so this always changes player 0, whichever player is
  // current.
  model->settings.input_source[0] = kInputSourceKeyboard;
  clear_pad_identity(model, 0);
  // The same result as model_derive_controller_type gives for a keyboard: type 2, unless the
  // profile has its own list.
  if (controller_type_editable(model) && !profile_lists_types(model))
    model->settings.controller_type[0] = 2;
  model->settings.mouse_enabled = with_mouse != 0;
}

void model_derive_controller_type(LauncherModel* model, int32_t player) {
  if (!model || !controller_type_editable(model) || profile_lists_types(model)) return;
  const int32_t p = clamp_player(player);
  // A keyboard gives type 2 and a gamepad type 1. With no source the stored type stays as it was.
  const int32_t source = model->settings.input_source[p];
  if (source == 1) model->settings.controller_type[p] = 2;
  else if (source == 2) model->settings.controller_type[p] = 1;
}

void model_set_controller_type(LauncherModel* model, int32_t player, int32_t type) {
  if (!model || !controller_type_editable(model)) return;
  const int32_t p = clamp_player(player);
  int32_t& stored = model->settings.controller_type[p];
  // With a list, the type must be one of its ids; an unknown id changes nothing.
  if (profile_lists_types(model)) {
    for (int32_t i = 0; i < model->profile->controller_type_count; ++i)
      if (model->profile->controller_types[i].id == type) stored = type;
    return;
  }
  // A keyboard player stays on type 2, in step with the derived value; a request for another type
  // is ignored.
  if (model->settings.input_source[p] == kInputSourceKeyboard) {
    if (type == 2) stored = 2;
    return;
  }
  // For the other sources the type is forced into 1 to 2, so 5 is stored as 2.
  stored = clamp(type, 1, 2);
}

bool model_player_uses_pad(const LauncherModel* model) {
  if (!model) return false;
  const int32_t p = clamp_player(model->current_player);
  // The source alone is not enough: without a GUID the player is treated as having no pad, and
  // mapping all bindings asks for keys.
  return model->settings.input_source[p] == kInputSourceGamepad && model->settings.pad_guid[p][0] != '\0';
}

const char* model_input_source_label(const LauncherModel* model, int32_t player) {
  if (!model) return "None";
  const int32_t p = clamp_player(player);
  const int32_t source = model->settings.input_source[p];
  if (source >= kInputSourceGamepad) {
    const char* name = model->pad_name[p];
    // A generic name tells two pads apart poorly, so the GUID is preferred to it. The pointer
    // returned here or for the GUID refers to the model's own text and changes with it.
    if (name[0] && std::strcmp(name, "Gamepad") != 0) return name;
    if (model->settings.pad_guid[p][0]) return model->settings.pad_guid[p];
    return "Gamepad";
  }
  if (source == kInputSourceKeyboard) {
    if (p == 0 && model->offer.mouse_option)
      return model->settings.mouse_enabled ? "Keyboard + Mouse" : "Keyboard";
    return "Keyboard";
  }
  return "None";
}

void model_set_deadzone(LauncherModel* model, int32_t player, int32_t percent) {
  if (model) model->settings.deadzone[clamp_player(player)] = clamp(percent, 0, 100);
}

void model_set_mouse_sensitivity(LauncherModel* model, float value) {
  if (!model) return;
  // NaN reads as the lower bound.
  model->settings.mouse_sensitivity = !(value >= 0.01f) ? 0.01f : (value > 0.5f ? 0.5f : value);
}

void model_toggle_mouse_invert_x(LauncherModel* model) {
  if (model) model->settings.mouse_invert_x = !model->settings.mouse_invert_x;
}

void model_toggle_mouse_invert_y(LauncherModel* model) {
  if (model) model->settings.mouse_invert_y = !model->settings.mouse_invert_y;
}

void model_set_mouse_button_bind(LauncherModel* model, int32_t button, int32_t row) {
  if (!model || button < 0 || button > 2) return;
  // All negative rows are stored as the single value -1.
  model->settings.mouse_button_row[button] = row < 0 ? -1 : row;
}

void model_open_controller_config(LauncherModel* model, int32_t player) {
  if (!model) return;
  model->view = kViewControllerConfig;
  model->current_player = clamp_player(player);
}

bool model_assist_pad_available(const LauncherModel* model) {
  // The pad test below concerns the PlayStation profile alone; other families, and a null model,
  // get true.
  if (!profile_is(model, ConsoleFamily::kPsx)) return true;
  if (model->settings.input_source[0] != kInputSourceGamepad) return false;
  const int32_t instance = model->pad_instance[0];
  const char* guid = model->settings.pad_guid[0];
  // The clamp keeps the loop inside the eight rows whatever the count says.
  const int32_t count = clamp(model->gamepads.count, 0, kLauncherGamepadCapacity);
  for (int32_t i = 0; i < count; ++i) {
    const LauncherGamepadInfo& pad = model->gamepads.rows[i];
    // Zero is also what a cleared identity holds, so it is not compared; a pad with instance 0 has
    // to match by GUID.
    if (instance != 0 && pad.instance_id == instance) return true;
    if (guid[0] && std::strncmp(pad.guid, guid, sizeof pad.guid) == 0) return true;
  }
  return false;
}

bool model_multitap_applies(const LauncherModel* model) {
  return model && model->offer.player_count > 2 && profile_is(model, ConsoleFamily::kPsx);
}

bool model_multitap_enabled(const LauncherModel* model) {
  return model_multitap_applies(model) && model->settings.multitap != 0;
}

// Does not apply when the host offers no choice of type and fixes it at 2.
bool model_multitap_analog_applies(const LauncherModel* model) {
  return model_multitap_applies(model) &&
         !(!model->offer.controller_type_option && model->offer.fixed_controller_type == 2);
}

// The saved setting is kept when analog does not apply, so readers should ask here instead of
// reading the field.
bool model_multitap_analog_enabled(const LauncherModel* model) {
  return model_multitap_analog_applies(model) && model->settings.multitap_analog != 0;
}

void model_toggle_multitap(LauncherModel* model) {
  if (!model || model->offer.player_count < 3 || !profile_is(model, ConsoleFamily::kPsx)) return;
  model->settings.multitap = !model->settings.multitap;
  // Counted after the flip: with four players offered, switching multitap off lowers the count
  // from 4 to 2, and a current player of 3 moves to 1.
  const int32_t count = model_controller_count(model);
  if (model->current_player > count - 1) model->current_player = count - 1;
}

void model_toggle_multitap_analog(LauncherModel* model) {
  if (!model_multitap_analog_applies(model)) return;
  model->settings.multitap_analog = !model->settings.multitap_analog;
}

int32_t model_controller_count(const LauncherModel* model) {
  if (!model || model->offer.player_count <= 0) return 1;
  // An offer of 12 gives 8. On PlayStation an offer of 5 gives 5 with multitap on and 2 with it
  // off.
  int32_t count = model->offer.player_count > 8 ? 8 : model->offer.player_count;
  if (profile_is(model, ConsoleFamily::kPsx) && !model->settings.multitap && count > 2) count = 2;
  return count;
}

void model_reset_player_binds(LauncherModel* model, int32_t player) {
  if (!model || !model->offer.assist_table_option || !model->has_defaults) return;
  const int32_t p = player < 0 ? 0 : (player > 7 ? 7 : player);
  // Copies the player's entire row of the table, including entries beyond the profile's button
  // count. The size comes from the destination, so both blocks must keep the same layout.
  std::memcpy(model->settings.key_binds[p], model->defaults.key_binds[p],
              sizeof model->settings.key_binds[p]);
  std::memcpy(model->settings.pad_binds[p], model->defaults.pad_binds[p],
              sizeof model->settings.pad_binds[p]);
}
