// The capture handler with hand-built SDL events and a fake pad-state provider.
#include "launcher/bindings/bind_capture.h"
#include "capture_fakes.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "launcher/bindings/bind_store.h"
#include "launcher/bindings/gba_bindings.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_fixture.h"

namespace launcher_test {
namespace {


// Without a video subsystem SDL has no keyboard map, so each event names its scancode.
SDL_Event key_down(SDL_Keycode key, SDL_Scancode scancode, uint16_t mods = 0, bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = scancode;
  // Modifiers travel in the event itself, so a chord such as Ctrl+R needs no earlier Ctrl event.
  e.key.keysym.mod = mods;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}
SDL_Event mouse_down(int button) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = uint8_t(button);
  return e;
}

// Gives each test a model with its key store loaded from files in the program folder and its pad
// reader replaced by the fake one. Tests begin a capture on the model, feed events one at a time,
// and check the capture state, the stored binding and the file.
class LauncherCaptureEvents : public LauncherFixture {
 protected:
  std::unique_ptr<LauncherModel> m;
  std::string config;
  void SetUp() override {
    LauncherFixture::SetUp();
    // The fakes are globals shared by the tests, so they return to idle pads and no held buttons
    // before each one.
    g_idle = true;
    g_mask = 0;
    config = (exe / "config.ini").string();
    m = make_model();
    // The reader belongs to the model, so a test that makes a new model has to set it again.
    m->bindings.pad_reader = kFakePads;
    testing::internal::CaptureStdout();
    bind_load_for_console(m.get(), config.c_str(), (exe / "keybinds.ini").string().c_str());
    testing::internal::GetCapturedStdout();
  }
  // Passes one event to the handler and returns whether it was taken. Output is captured because a
  // stored key prints a message about the written file.
  bool feed(const SDL_Event& e) {
    testing::internal::CaptureStdout();
    const bool taken = bind_capture_event(m.get(), e);
    testing::internal::GetCapturedStdout();
    return taken;
  }
};

TEST_F(LauncherCaptureEvents, KeyCaptureOfAGbaRow) {
  EXPECT_FALSE(bind_capture_event(m.get(), key_down(SDLK_z, SDL_SCANCODE_Z))) << "no capture: the UI gets it";
  model_begin_key_capture(m.get(), 4);
  EXPECT_TRUE(feed(mouse_down(1))) << "a click is swallowed";
  EXPECT_TRUE(model_capturing_row(m.get())) << "and ignored on a one-slot profile";
  EXPECT_TRUE(feed(key_down(SDLK_z, SDL_SCANCODE_Z)));
  EXPECT_FALSE(model_capturing_row(m.get()));
  // Rows and store actions are numbered differently: rows 0 to 3 are the directions, so row 4 is
  // action 0 and row 5 is action 1.
  EXPECT_EQ(gba_bindings_get(&m->bindings.gba, 1, 0), 29) << "action a of player 1";
  EXPECT_STREQ(m->key_labels[0][4], "Z");
  EXPECT_NE(read_text((exe / "keybinds.ini").string()).find("a       = Z\n"), std::string::npos);

  model_begin_key_capture(m.get(), 5);
  EXPECT_TRUE(feed(key_down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE)));
  EXPECT_FALSE(model_capturing_row(m.get()));
  // 29 is the scancode of Z, which b has by default. Giving Z to a did not take it away from b, so
  // both rows hold it here.
  EXPECT_EQ(gba_bindings_get(&m->bindings.gba, 1, 1), 29) << "Escape stores nothing (b keeps Z)";
  // Read after the Escape, so the comparison below shows that Backspace, which also ends a
  // capture, does not count as one.
  const uint32_t escapes = bind_capture_escapes(m.get());

  model_begin_key_capture(m.get(), 5);
  EXPECT_TRUE(feed(key_down(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE)));
  EXPECT_EQ(gba_bindings_get(&m->bindings.gba, 1, 1), 0) << "Backspace unbinds";
  EXPECT_STREQ(m->key_labels[0][5], "(unbound)");
  EXPECT_EQ(bind_capture_escapes(m.get()), escapes);
}

TEST_F(LauncherCaptureEvents, HotkeyCapture) {
  model_begin_hotkey_capture(m.get(), 0);
  EXPECT_TRUE(feed(key_down(SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL)));
  EXPECT_TRUE(m->capture_mode == kCaptureHotkey) << "a modifier alone is ignored";
  // The scancode is that of the 3 key, so it is the keycode's name that gets this hotkey refused.
  EXPECT_TRUE(feed(key_down(SDLK_HASH, SDL_SCANCODE_3, KMOD_LSHIFT)));
  EXPECT_TRUE(m->capture_mode == kCaptureHotkey)
      << "a key named with '#' cannot be stored: still listening";
  EXPECT_TRUE(feed(key_down(SDLK_r, SDL_SCANCODE_R, KMOD_LCTRL)));
  EXPECT_FALSE(m->capture_mode == kCaptureHotkey);
  EXPECT_STREQ(m->hotkey_labels[0], "Ctrl+R");
  EXPECT_NE(read_text(config).find("Fullscreen = Ctrl+R\n"), std::string::npos);

  model_begin_hotkey_capture(m.get(), 0);
  EXPECT_TRUE(feed(key_down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE)));
  EXPECT_STREQ(m->hotkey_labels[0], "Ctrl+R") << "Escape leaves the hotkey";
  model_begin_hotkey_capture(m.get(), 0);
  EXPECT_TRUE(feed(key_down(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE)));
  EXPECT_STREQ(m->hotkey_labels[0], "(unbound)");
  // An unbound hotkey is written as None, while its label reads "(unbound)".
  EXPECT_NE(read_text(config).find("Fullscreen = None\n"), std::string::npos);
}

// A key the file cannot hold keeps the capture listening and says why, until the next
// capture begins.
TEST_F(LauncherCaptureEvents, ARefusedKeyIsNamedToThePlayer) {
  const char* const kRefusedHash = "\"#\" cannot be saved in the key file; press another key.";
  model_begin_key_capture(m.get(), 4);
  EXPECT_STREQ(m->bindings.capture_refused, "");
  EXPECT_TRUE(feed(key_down(SDLK_HASH, SDL_SCANCODE_NONUSHASH)));
  EXPECT_TRUE(model_capturing_row(m.get())) << "still listening";
  EXPECT_STREQ(m->bindings.capture_refused, kRefusedHash);
  // A second refusal replaces the message of the first, and the capture goes on listening.
  EXPECT_TRUE(feed(key_down(SDLK_KP_HASH, SDL_SCANCODE_KP_HASH)));
  EXPECT_STREQ(m->bindings.capture_refused,
               "\"Keypad #\" cannot be saved in the key file; press another key.");
  EXPECT_TRUE(feed(key_down(SDLK_z, SDL_SCANCODE_Z)));
  EXPECT_FALSE(model_capturing_row(m.get()));
  model_begin_key_capture(m.get(), 5);
  EXPECT_STREQ(m->bindings.capture_refused, "") << "a new capture starts without the old word";
  model_end_capture(m.get());

  model_begin_hotkey_capture(m.get(), 0);
  EXPECT_TRUE(feed(key_down(SDLK_HASH, SDL_SCANCODE_3, KMOD_LSHIFT)));
  EXPECT_TRUE(m->capture_mode == kCaptureHotkey);
  EXPECT_STREQ(m->bindings.capture_refused, kRefusedHash);
  // The refusal left the hotkey capture open; Escape closes it before the next one begins.
  EXPECT_TRUE(feed(key_down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE)));
  model_begin_hotkey_capture(m.get(), 1);
  EXPECT_STREQ(m->bindings.capture_refused, "");
}

TEST_F(LauncherCaptureEvents, AssistPadCodes) {
  static const char* names[2] = {"Rewind", "Fast-forward"};
  // The descriptor is filled in before make_model, since the model from SetUp was built without
  // the assist options.
  descriptor.assist_table_option = 1;
  descriptor.assist_tools_option = 1;
  descriptor.assist_names = names;
  descriptor.assist_count = 2;
  m = make_model();
  m->bindings.pad_reader = kFakePads;
  struct Case {
    const char* what;
    // The buttons the fake reader reports as held, one bit per SDL button number.
    uint32_t held;
    SDL_Event event;
    int32_t code;  // -1: still waiting
  };
  // The chord is 1000 plus a mask of both buttons: A is bit 0 and BACK is bit 4, so 1000 + 1 + 16
  // = 1017. An axis is 100 + 2 * axis, plus 1 for the positive direction: LEFTX to the right gives
  // 101, and LEFTY (axis 1) towards minus gives 102.
  const Case cases[] = {
      {"select alone waits", 0, pad_button(7, SDL_CONTROLLER_BUTTON_BACK), -1},
      {"select held + A: a chord", 1u << SDL_CONTROLLER_BUTTON_BACK,
       pad_button(7, SDL_CONTROLLER_BUTTON_A), 1017},
      {"one button", 0, pad_button(7, SDL_CONTROLLER_BUTTON_Y), SDL_CONTROLLER_BUTTON_Y + 1},
      {"axis 19999 is ignored", 0, pad_axis(7, SDL_CONTROLLER_AXIS_LEFTX, 19999), -1},
      {"axis 20000 is taken", 0, pad_axis(7, SDL_CONTROLLER_AXIS_LEFTX, 20000), 101},
      {"axis -20000 the other way", 0, pad_axis(7, SDL_CONTROLLER_AXIS_LEFTY, -20000), 102},
  };
  for (const Case& c : cases) {
    // 55 is none of the expected codes, so a waiting case can show that the old binding was left
    // as it was.
    m->settings.assist_pads[1] = 55;
    model_begin_assist_capture(m.get(), 1, true);
    g_mask = c.held;
    EXPECT_TRUE(feed(c.event)) << c.what;
    if (c.code < 0) {
      EXPECT_TRUE(model_capturing_row(m.get())) << c.what;
      EXPECT_EQ(m->settings.assist_pads[1], 55) << c.what;
    } else {
      EXPECT_FALSE(model_capturing_row(m.get())) << c.what;
      EXPECT_EQ(m->settings.assist_pads[1], c.code) << c.what;
    }
    // Cases that still wait leave their capture open; it is closed here so that the next case
    // starts from none.
    model_end_capture(m.get());
  }
  // With false as the last argument the capture is for the key column, and the result goes to
  // assist_keys instead of assist_pads.
  model_begin_assist_capture(m.get(), 0, false);
  EXPECT_TRUE(feed(key_down(SDLK_F3, SDL_SCANCODE_F3)));
  EXPECT_EQ(m->settings.assist_keys[0], SDL_SCANCODE_F3);
}

TEST_F(LauncherCaptureEvents, PlayerRowPadCapture) {
  // The generic store keeps keys only: a pad input ends the capture and stores nothing,
  // after the wait for release.
  m->pad_instance[0] = 3;
  model_begin_pad_capture(m.get(), 4);
  // Set by hand to stand for a button still held when the capture begins; until it clears, pad
  // input is swallowed but not taken as the answer.
  m->capture_wait_release = 1;
  g_idle = false;
  EXPECT_TRUE(feed(pad_button(3, SDL_CONTROLLER_BUTTON_A)));
  EXPECT_TRUE(m->capture_wait_release) << "held: still waiting";
  EXPECT_TRUE(model_capturing_row(m.get()));
  g_idle = true;
  // The pads now read as idle, yet this event comes from instance 9 while the player's pad is 3,
  // so it must not end the wait.
  EXPECT_TRUE(feed(pad_button(9, SDL_CONTROLLER_BUTTON_A)));
  EXPECT_TRUE(m->capture_wait_release) << "another device does not count";
  bind_capture_frame_step(m.get());
  EXPECT_FALSE(m->capture_wait_release) << "the frame step sees the pad at rest";
  // One below the threshold of 20000: the event is taken from the UI but the capture stays open.
  EXPECT_TRUE(feed(pad_axis(3, SDL_CONTROLLER_AXIS_LEFTX, 19999)));
  EXPECT_TRUE(model_capturing_row(m.get()));
  EXPECT_TRUE(feed(pad_axis(3, SDL_CONTROLLER_AXIS_LEFTX, 20000)));
  EXPECT_FALSE(model_capturing_row(m.get()));
  // Action 0 still holds its default key, X.
  EXPECT_EQ(gba_bindings_get(&m->bindings.gba, 1, 0), SDL_SCANCODE_X)
      << "the key table is untouched";
}

}  // namespace
}  // namespace launcher_test
