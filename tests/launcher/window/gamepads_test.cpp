// The launcher's controller slots over SDL's virtual game controllers: listing, opening,
// closing when unplugged, idleness and the button mask.
#include "launcher/window/gamepads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scoped_env.h"

namespace {

// Drives the launcher's gamepad slots with virtual SDL pads, so no hardware is needed. A test
// attaches pads, calls gamepad_refresh_list to open and list them, then checks the rows, the
// global slot table and the log lines on standard error. The slot table outlives a single test, so
// TearDown empties it before the pads and SDL go away.
class LauncherGamepads : public ::testing::Test {
 protected:
  test_support::ScopedEnv hidapi_{"SDL_JOYSTICK_HIDAPI", "0"};  // only the virtual pads of this test
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  }
  void TearDown() override {
    gamepad_close_all();
    // Detaching a pad shifts the later device indexes down, so the loop runs from the last to the
    // first.
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i) SDL_JoystickDetachVirtual(i);
    SDL_Quit();
  }
  static int attach() {
    return SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                     SDL_CONTROLLER_BUTTON_MAX, 0);
  }
  // The virtual setters take a joystick while a slot holds a controller; null when no slot has
  // this instance open.
  static SDL_Joystick* joystick_of(int32_t instance) {
    LauncherGamepadSlot* slot = gamepad_slot_find(instance);
    return slot ? SDL_GameControllerGetJoystick(slot->controller) : nullptr;
  }
  static int open_slots() {
    int n = 0;
    for (const LauncherGamepadSlot& slot : g_gamepad_slots) n += slot.controller != nullptr;
    return n;
  }
  static size_t opened_lines(const std::string& err) {
    size_t n = 0;
    // Stepping one past each match keeps find from returning the same line forever.
    for (size_t at = 0; (at = err.find("[launcher] gamepad opened: id=", at)) != std::string::npos; ++at) ++n;
    return n;
  }
  LauncherGamepadInfo rows[8];
};

TEST_F(LauncherGamepads, EightOfNineAreListedAndUnpluggedPadsClose) {
  for (int i = 0; i < 9; ++i) ASSERT_GE(attach(), 0) << SDL_GetError();
  // Device index 8 is the ninth pad. Its instance ID is kept because indexes move when a pad is
  // detached.
  const SDL_JoystickID ninth = SDL_JoystickGetDeviceInstanceID(8);
  testing::internal::CaptureStderr();
  EXPECT_EQ(gamepad_refresh_list(rows, 8, 0), 8);
  EXPECT_EQ(opened_lines(testing::internal::GetCapturedStderr()), 8u);
  EXPECT_EQ(open_slots(), 8);
  EXPECT_EQ(gamepad_slot_find(ninth), nullptr);
  for (const LauncherGamepadInfo& row : rows) {
    EXPECT_NE(row.instance_id, ninth);
    EXPECT_STREQ(row.name, "Virtual Controller");
    EXPECT_EQ(std::string(row.guid).size(), 32u);
  }
  // The array has 8 rows and 9 pads are attached, so without the cap this call would write past
  // its end.
  EXPECT_EQ(gamepad_refresh_list(rows, 20, 0), 8) << "capacity capped at 8";
  EXPECT_EQ(gamepad_refresh_list(nullptr, 8, 0), 0);
  EXPECT_EQ(gamepad_refresh_list(rows, 0, 0), 0);

  // Unplug the first: closed on the next refresh, which lists the ninth; its slot is free
  // only after that refresh, so the one after opens it.
  const SDL_JoystickID first = rows[0].instance_id;
  ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0);
  // Nine pads less one leaves eight, so the count alone does not show the change; the slot lookups
  // below do.
  EXPECT_EQ(gamepad_refresh_list(rows, 8, 0), 8);
  EXPECT_EQ(gamepad_slot_find(first), nullptr);
  EXPECT_EQ(gamepad_slot_find(ninth), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(gamepad_refresh_list(rows, 8, 0), 8);
  EXPECT_EQ(opened_lines(testing::internal::GetCapturedStderr()), 1u);
  EXPECT_NE(gamepad_slot_find(ninth), nullptr);
  // Plugged in again it is a new pad: listed and opened when there is room.
  for (int i = SDL_NumJoysticks() - 1; i >= 1; --i) SDL_JoystickDetachVirtual(i);
  EXPECT_EQ(gamepad_refresh_list(rows, 8, 0), 1);
  // The refresh that lists one pad also closes the slots of the seven just detached.
  EXPECT_EQ(open_slots(), 1);
  ASSERT_GE(attach(), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(gamepad_refresh_list(rows, 8, 0), 2);
  // One line only: the pad that was already open is not opened again.
  EXPECT_EQ(opened_lines(testing::internal::GetCapturedStderr()), 1u);
  EXPECT_EQ(open_slots(), 2);
  gamepad_close_all();
  EXPECT_EQ(open_slots(), 0);
}

TEST_F(LauncherGamepads, IdleAndButtonMask) {
  ASSERT_GE(attach(), 0);
  ASSERT_EQ(gamepad_refresh_list(rows, 8, 0), 1);
  const int32_t id = rows[0].instance_id;
  SDL_Joystick* stick = joystick_of(id);
  ASSERT_NE(stick, nullptr);
  // Virtual axis and button values reach the controller state only on an SDL update, so each
  // change needs this before it is read.
  auto settle = [] { SDL_GameControllerUpdate(); };
  settle();
  EXPECT_EQ(gamepad_is_idle(id), 1);
  struct Case {
    int axis;
    int16_t value;
    int idle;
  };
  // The limit is tested from both sides: a magnitude of 7999 is idle, 8000 is not. The magnitude
  // of -32768 does not fit in int16_t, so negating it in 16 bits would go wrong.
  const Case axes[] = {{0, 7999, 1}, {0, 8000, 0}, {1, -7999, 1}, {1, -8000, 0}, {3, 32767, 0}, {2, -32768, 0}};
  for (const Case& c : axes) {
    SCOPED_TRACE(testing::Message() << "axis " << c.axis << " at " << c.value);
    SDL_JoystickSetVirtualAxis(stick, c.axis, c.value);
    settle();
    EXPECT_EQ(gamepad_is_idle(id), c.idle);
    // Centring is not settled here; the next case's update, or the one after the loop, applies it.
    SDL_JoystickSetVirtualAxis(stick, c.axis, 0);
  }
  settle();
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_START, 1);
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_B, 1);
  settle();
  EXPECT_EQ(gamepad_is_idle(id), 0);
  // Bit n stands for SDL button n: START is 6 and B is 1, so the mask is 64 + 2 = 66.
  EXPECT_EQ(gamepad_button_mask(id), (1u << SDL_CONTROLLER_BUTTON_START) | (1u << SDL_CONTROLLER_BUTTON_B));
  // A zeroed window has no buttons held from an earlier frame, so the first update reports both as
  // newly pressed.
  WindowState window{};
  gamepad_frame_update(&window);
  EXPECT_EQ(window.pad_buttons_pressed, gamepad_button_mask(id));
  gamepad_frame_update(&window);
  EXPECT_EQ(window.pad_buttons_pressed, 0u) << "held, not pressed again";
  EXPECT_EQ(window.pad_buttons_held, gamepad_button_mask(id));

  // An instance with no slot reads as no buttons and idle.
  EXPECT_EQ(gamepad_button_mask(id + 100), 0u);
  EXPECT_EQ(gamepad_is_idle(id + 100), 1);
}

}  // namespace
