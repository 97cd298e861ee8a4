// The launcher's controller slots (see gamepads.h).
#include "launcher/window/gamepads.h"

#include <cstdio>
#include <cstring>

#include "common/text.h"

// Keeps a fixed table of open SDL controllers, matched to connected pads by instance id. A refresh
// lists the pads, opens newcomers into free slots, reads their gyro and closes slots whose pad was
// not listed. The idle test and button mask look a pad up in that table, so they see nothing of a
// pad until a refresh has opened it. The per-frame update merges the masks of the open slots and
// compares them with the buttons stored in the window. A null controller marks a free slot, which
// zero initialisation gives at start.
LauncherGamepadSlot g_gamepad_slots[kGamepadSlotCount] = {};

namespace {

// Sticks and triggers count as pushed past this (SDL's suggested thumb dead zone).
constexpr int32_t kIdleAxisLimit = 7999;
// Buttons 0 to 20 fit the 32-bit mask; raising this past 32 would overflow the shift in
// gamepad_button_mask.
constexpr int kButtonCount = 21;
constexpr int kAxisCount = 6;

// Does nothing on a free slot, so closing twice is harmless. Resetting the whole slot nulls the
// controller, which frees it for reuse.
void close_slot(LauncherGamepadSlot& slot) {
  if (!slot.controller) return;
  if (slot.gyro_enabled) SDL_GameControllerSetSensorEnabled(slot.controller, SDL_SENSOR_GYRO, SDL_FALSE);
  SDL_GameControllerClose(slot.controller);
  slot = LauncherGamepadSlot{};
}

// The caller must first check that the pad has no slot, or it would take a second one. A failed
// open leaves the slot free, so the next refresh tries again.
LauncherGamepadSlot* open_slot(int device_index, const LauncherGamepadInfo& row) {
  for (LauncherGamepadSlot& slot : g_gamepad_slots) {
    if (slot.controller) continue;
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    if (!controller) return nullptr;
    slot.controller = controller;
    slot.instance_id = row.instance_id;
    slot.gyro_enabled = 0;
    char* mapping = SDL_GameControllerMapping(controller);
    std::fprintf(stderr, "[launcher] gamepad opened: id=%u name=\"%s\" guid=%s mapping=\"%s\"\n",
                 static_cast<unsigned>(row.instance_id), row.name[0] ? row.name : "Gamepad",
                 row.guid[0] ? row.guid : "unknown", mapping ? mapping : "");
    // SDL allocates the mapping string and the caller must release it with SDL_free.
    if (mapping) SDL_free(mapping);
    return &slot;
  }
  return nullptr;  // all slots taken: listed, not opened
}

// Relies on the row being zeroed: gyro_valid stays 0 when the pad has no gyro or the read fails. A
// failed enable leaves gyro_enabled at 0 and is retried on the next refresh.
void update_gyro(LauncherGamepadSlot& slot, LauncherGamepadInfo& row, bool open_sensors) {
  if (open_sensors) {
    if (!slot.gyro_enabled && SDL_GameControllerHasSensor(slot.controller, SDL_SENSOR_GYRO) &&
        SDL_GameControllerSetSensorEnabled(slot.controller, SDL_SENSOR_GYRO, SDL_TRUE) == 0)
      slot.gyro_enabled = 1;
    float sample[3] = {};
    if (slot.gyro_enabled &&
        SDL_GameControllerGetSensorData(slot.controller, SDL_SENSOR_GYRO, sample, 3) == 0) {
      row.gyro_z = sample[2];
      row.gyro_valid = 1;
    }
  } else if (slot.gyro_enabled) {
    SDL_GameControllerSetSensorEnabled(slot.controller, SDL_SENSOR_GYRO, SDL_FALSE);
    slot.gyro_enabled = 0;
  }
}

}  // namespace

// A capacity below 1 returns before any slot is opened or closed.
int32_t gamepad_refresh_list(LauncherGamepadInfo* rows, int32_t capacity, int32_t open_sensors) {
  if (!rows || capacity < 1) return 0;
  if (capacity > kLauncherGamepadCapacity) capacity = kLauncherGamepadCapacity;
  std::memset(rows, 0, sizeof(LauncherGamepadInfo) * size_t(capacity));
  int32_t filled = 0;
  const int joysticks = SDL_NumJoysticks();
  for (int index = 0; index < joysticks && filled < capacity; ++index) {
    if (!SDL_IsGameController(index)) continue;
    const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
    if (instance < 0) continue;
    // The row is taken before opening, so a pad that cannot be opened is still listed.
    LauncherGamepadInfo& row = rows[filled++];
    row.instance_id = instance;
    const char* name = SDL_GameControllerNameForIndex(index);
    common::copy_text(row.name, sizeof row.name, name ? name : "Gamepad", 63);
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), row.guid, sizeof row.guid);
    // Matches by instance id because device indices shift when pads come and go.
    LauncherGamepadSlot* slot = gamepad_slot_find(instance);
    if (!slot) slot = open_slot(index, row);
    if (slot) update_gyro(*slot, row, open_sensors != 0);
  }
  // Compares with the rows filled above, so a connected pad beyond the capacity loses its slot
  // too. Slots freed here become available to new pads at the next refresh.
  for (LauncherGamepadSlot& slot : g_gamepad_slots) {
    if (!slot.controller) continue;
    bool listed = false;
    for (int32_t i = 0; i < filled && !listed; ++i) listed = rows[i].instance_id == slot.instance_id;
    if (!listed) close_slot(slot);
  }
  return filled;
}

// Tests the controller first, since a free slot holds id 0, which SDL can also give to a real pad.
LauncherGamepadSlot* gamepad_slot_find(int32_t instance_id) {
  for (LauncherGamepadSlot& slot : g_gamepad_slots)
    if (slot.controller && slot.instance_id == instance_id) return &slot;
  return nullptr;
}

int32_t gamepad_is_idle(int32_t instance_id) {
  const LauncherGamepadSlot* slot = gamepad_slot_find(instance_id);
  if (!slot) return 1;
  for (int b = 0; b < kButtonCount; ++b)
    if (SDL_GameControllerGetButton(slot->controller, SDL_GameControllerButton(b))) return 0;
  for (int a = 0; a < kAxisCount; ++a) {
    const int32_t v = SDL_GameControllerGetAxis(slot->controller, SDL_GameControllerAxis(a));
    // The limit itself still counts as idle: 7999 passes, 8000 does not.
    if (v < -kIdleAxisLimit || v > kIdleAxisLimit) return 0;
  }
  return 1;
}

// Buttons 0 and 3 held give 1 + 8 = 9.
uint32_t gamepad_button_mask(int32_t instance_id) {
  const LauncherGamepadSlot* slot = gamepad_slot_find(instance_id);
  if (!slot) return 0;
  uint32_t mask = 0;
  for (int b = 0; b < kButtonCount; ++b)
    if (SDL_GameControllerGetButton(slot->controller, SDL_GameControllerButton(b)))
      mask |= 1u << b;
  return mask;
}

void gamepad_close_all() {
  for (LauncherGamepadSlot& slot : g_gamepad_slots) close_slot(slot);
}

// Call once per frame; a second call would clear the presses just found. With 0b01 held before and
// 0b11 now, pressed is 0b10. Pads share one mask, so a button already held on one pad gives no new
// press from another.
void gamepad_frame_update(WindowState* window) {
  if (!window) return;
  uint32_t held = 0;
  for (const LauncherGamepadSlot& slot : g_gamepad_slots)
    if (slot.controller) held |= gamepad_button_mask(slot.instance_id);
  window->pad_buttons_pressed = held & ~window->pad_buttons_held;
  window->pad_buttons_held = held;
}
