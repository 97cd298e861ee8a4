// Input poll: key mask, hotkeys and their modifier forms, slot keys, assist inputs,
// controller buttons and axes (SDL virtual joystick), gyro rates, life events, and the touch
// input it routes (pad fingers, host gestures, the background cancel).
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "host/host_window.h"
#include "support/dummy_host_window.h"
#include "test_support.h"
#include "touch/touch_model.h"

using namespace velmora;

namespace {

// Runs the input poll against scripted state and checks the HostActions it returns. Held keys,
// modifiers, controller, gyro and mouse are read through callbacks into a FakeInput, while key
// presses, clicks, finger and life events travel through the real SDL queue. Before each test the
// fixture opens a window, installs the fake source and clock, and empties the queue; the test then
// sets state, polls and looks at the result. The poll remembers things between calls, such as a
// key taken by a chord or the time of the last rewind step, so the order and number of polls
// matter.
struct FakeInput {
  // Scancodes that are down now. press() takes keycodes and leaves this set alone, so a test that
  // needs both the event and the held key sets both.
  std::set<int> held;
  // Live modifier state, used for held chords and for keeping chord keys from the game. Hotkey
  // flags go by the modifiers carried in the key event instead.
  uint16_t mods = 0;
  bool pad = false;
  std::set<int> buttons;
  // Indexed by axis number with no range check in the callback, so the caller has to turn down
  // numbers past the last axis before asking.
  int16_t axes[SDL_CONTROLLER_AXIS_MAX] = {0, 0, 0, 0, 0, 0};
  // Whether the controller offers a gyro reading, kept apart from the rates so that a value can be
  // present yet not valid.
  bool has_pad_gyro = false;
  float pad_gyro[3] = {0, 0, 0};
  bool has_device_gyro = false;
  float device_gyro[3] = {0, 0, 0};
  uint32_t mouse_buttons = 0;
  int mouse_dx = 0;
  // Time in milliseconds as the window sees it; it moves only when a test changes it.
  uint32_t now = 1000;

  // The callbacks capture this object by pointer, so later field changes show at the next poll
  // without installing the source again. The object must stay alive as long as the window may call
  // them.
  HostInputSource source() {
    HostInputSource in;
    in.key_down = [this](int sc) { return held.count(sc) != 0; };
    in.mod_state = [this] { return mods; };
    in.pad_attached = [this] { return pad; };
    in.pad_button = [this](int b) { return buttons.count(b) != 0; };
    in.pad_axis = [this](int a) { return axes[a]; };
    // Copies the rates even when it returns false, so a poll that ignored the return value would
    // pick up stale numbers.
    in.pad_gyro = [this](float xyz[3]) {
      std::copy(pad_gyro, pad_gyro + 3, xyz);
      return has_pad_gyro;
    };
    in.device_gyro = [this](float xyz[3]) {
      std::copy(device_gyro, device_gyro + 3, xyz);
      return has_device_gyro;
    };
    // Reports motion whether or not a button is down, which leaves the capture rule entirely to
    // the poll.
    in.mouse = [this](int* dx) {
      *dx = mouse_dx;
      return mouse_buttons;
    };
    return in;
  }
};

// The window is opened and destroyed per test, while the driver choice and SDL_Quit belong to the
// whole suite. The touch model is reached without the handle, so the touch test counts from a
// baseline.
class InputPollTest : public ::testing::Test {
 protected:
  // Has to come before the first window opens, because SDL picks its drivers when it initialises.
  static void SetUpTestSuite() { test_support::use_dummy_sdl_drivers(); }
  static void TearDownTestSuite() { SDL_Quit(); }

  void SetUp() override {
    // A skip here leaves out the test body but TearDown still runs, so host_window_destroy must
    // accept a handle whose window never opened.
    if (!test_support::open_dummy_window(handle_, "poll"))
      GTEST_SKIP() << "no SDL window with the dummy video driver: " << SDL_GetError();
    host_window_set_input_source(handle_, fake_.source());
    handle_.window->clock_ms = [this] { return fake_.now; };
    // Opening a window queues events of its own; dropping them leaves the first poll with just
    // what the test pushes.
    drain();
  }
  void TearDown() override { host_window_destroy(handle_); }

  void drain() { test_support::drop_sdl_events(); }
  // Queues a key-down and no key-up. The next poll consumes it, and the flag it raises does not
  // carry over to the poll after that.
  void press(SDL_Keycode key, uint16_t mods = 0, bool repeat = false) {
    test_support::push_key_down(key, mods, repeat);
  }
  // For events whose type says everything, such as quit and the life events; the other fields stay
  // zero.
  void push(Uint32 type) {
    SDL_Event ev{};
    ev.type = type;
    SDL_PushEvent(&ev);
  }
  HostActions poll() { return host_window_poll_input(handle_); }

  HostWindowHandle handle_;
  FakeInput fake_;
};

}  // namespace

// The key mask is active-low over ten bits: 1023 means nothing is pressed and a cleared bit is a
// pressed key. Without a window the poll asks to quit, so a loop built on it ends, and the wait
// returns false.
TEST_F(InputPollTest, EmptyHandleReportsQuitAndNoKeys) {
  HostWindowHandle empty;
  const HostActions a = host_window_poll_input(empty);
  EXPECT_TRUE(a.quit);
  EXPECT_EQ(a.keyinput, 1023);
  EXPECT_FALSE(host_window_wait_while_background(empty));
}

TEST_F(InputPollTest, DefaultAndFileBindingsReachTheKeyMaskBitByBit) {
  // The index is the bit number, in the order of the ini keys written below: a, b, select, start,
  // right, left, up, down, r, l. Holding Return clears bit 3, giving 1023 - 8 = 1015.
  const int defaults[10] = {SDL_SCANCODE_X,     SDL_SCANCODE_Z,    SDL_SCANCODE_RSHIFT,
                            SDL_SCANCODE_RETURN, SDL_SCANCODE_RIGHT, SDL_SCANCODE_LEFT,
                            SDL_SCANCODE_UP,     SDL_SCANCODE_DOWN, SDL_SCANCODE_V,
                            SDL_SCANCODE_C};
  EXPECT_EQ(poll().keyinput, 1023);
  for (int b = 0; b < 10; ++b) {
    fake_.held = {defaults[b]};
    EXPECT_EQ(poll().keyinput, 1023 & ~(1 << b)) << "bit " << b;
  }
  // Several keys clear their bits together: 1 + 128 + 512 = 641, so the mask is 1023 - 641 = 382.
  fake_.held = {SDL_SCANCODE_X, SDL_SCANCODE_DOWN, SDL_SCANCODE_C};
  EXPECT_EQ(poll().keyinput, 1023 & ~(1 | 1 << 7 | 1 << 9));

  test_support::ScratchDir dir("host_poll");
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the bindings are loaded.
  std::ofstream(dir.file("keybinds.ini")) << "[player1]\na=K\nb=J\nselect=Backspace\nstart=Space\n"
                                             "right=D\nleft=A\nup=W\ndown=S\nr=E\nl=Q\n";
  host_window_load_key_bindings(handle_, dir.path.c_str(), true, 4);
  const int bound[10] = {SDL_SCANCODE_K, SDL_SCANCODE_J, SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_SPACE,
                         SDL_SCANCODE_D, SDL_SCANCODE_A, SDL_SCANCODE_W, SDL_SCANCODE_S,
                         SDL_SCANCODE_E, SDL_SCANCODE_Q};
  for (int b = 0; b < 10; ++b) {
    fake_.held = {bound[b]};
    EXPECT_EQ(poll().keyinput, 1023 & ~(1 << b)) << "bit " << b;
    // A loaded binding replaces the default rather than joining it, so the old key must no longer
    // clear the bit.
    fake_.held = {defaults[b]};
    EXPECT_EQ(poll().keyinput, 1023) << "old key of bit " << b;
  }
}

TEST_F(InputPollTest, EveryHotkeySetsItsFlagWithItsModifiers) {
  test_support::ScratchDir dir("host_hotkeys");
  std::ofstream(dir.file("config.ini"))
      << "[KeyMap]\n"
         "Fullscreen = Alt+Return\n"
         "Pause = Shift+P   # comment after the value\n"
         "WindowBigger = Ctrl+Keypad +\n"
         "WindowSmaller = Ctrl+Keypad -\n"
         "VolumeUp = Alt+Shift+Up\n"
         "VolumeDown = Shift+Alt+Down\n"
         "DisplayPerf = F\n"
         "SolarBrighter = Ctrl+Alt+Shift+B\n"
         "SolarDimmer = Ctrl+Shift+B\n"
         "SolarLive = Ctrl+L\n";
  host_window_load_key_bindings(handle_, dir.path.c_str(), true, 4);
  // The flag is a pointer to member, which lets one loop check that the expected action fired and
  // that the other nine did not.
  struct Case {
    SDL_Keycode key;
    uint16_t mods;
    bool HostActions::*flag;
  } cases[] = {
      {SDLK_RETURN, KMOD_LALT, &HostActions::toggle_fullscreen},
      {SDLK_p, KMOD_RSHIFT, &HostActions::toggle_pause},
      {SDLK_KP_PLUS, KMOD_LCTRL, &HostActions::window_bigger},
      {SDLK_KP_MINUS, KMOD_RCTRL, &HostActions::window_smaller},
      {SDLK_UP, KMOD_LALT | KMOD_LSHIFT, &HostActions::volume_up},
      {SDLK_DOWN, KMOD_RALT | KMOD_RSHIFT, &HostActions::volume_down},
      {SDLK_f, KMOD_NUM | KMOD_CAPS, &HostActions::toggle_fps},  // lock keys are ignored
      {SDLK_b, KMOD_LCTRL | KMOD_LALT | KMOD_LSHIFT, &HostActions::solar_brighter},
      {SDLK_b, KMOD_LCTRL | KMOD_LSHIFT, &HostActions::solar_dimmer},
      {SDLK_l, KMOD_LCTRL, &HostActions::solar_live},
  };
  bool HostActions::*all[] = {&HostActions::toggle_fullscreen, &HostActions::toggle_pause,
                              &HostActions::window_bigger,     &HostActions::window_smaller,
                              &HostActions::volume_up,         &HostActions::volume_down,
                              &HostActions::toggle_fps,        &HostActions::solar_brighter,
                              &HostActions::solar_dimmer,      &HostActions::solar_live};
  // Modifiers match by class, so right Shift serves for Shift, but the set of classes must be
  // exact. The two bindings on B show why: if extra modifiers were tolerated, Ctrl+Alt+Shift+B
  // would also fire the Ctrl+Shift+B action.
  for (const Case& c : cases) {
    press(c.key, c.mods);
    const HostActions a = poll();
    for (auto flag : all) EXPECT_EQ(a.*flag, flag == c.flag) << SDL_GetKeyName(c.key) << " mods " << c.mods;
    // The same key with the Ctrl class added or removed fires nothing.
    press(c.key, (c.mods & KMOD_CTRL) ? (c.mods & ~KMOD_CTRL) : (c.mods | KMOD_LCTRL));
    const HostActions b = poll();
    for (auto flag : all) EXPECT_FALSE(b.*flag) << SDL_GetKeyName(c.key) << " altered mods";
  }
  // Turbo (the eleventh hotkey) is read as a held chord: Tab alone fast-forwards.
  fake_.held = {SDL_SCANCODE_TAB};
  // No key event is queued here; the held scancode and the live modifiers are enough. The file
  // above does not name Turbo, so its default Tab is in force.
  EXPECT_TRUE(poll().fast_forward);
  fake_.mods = KMOD_LSHIFT;
  EXPECT_FALSE(poll().fast_forward) << "Tab is bound without Shift";
  // Key repeats are ignored.
  press(SDLK_f, 0, true);
  // F is bound without modifiers and this event carries none, so the repeat mark is the only thing
  // that keeps the flag false.
  EXPECT_FALSE(poll().toggle_fps);
}

// Loads no files, so the built-in bindings apply until the test writes two entries of its own.
TEST_F(InputPollTest, DefaultChordsAndSharedChords) {
  press(SDLK_RETURN, KMOD_LALT);
  EXPECT_TRUE(poll().toggle_fullscreen);
  press(SDLK_RETURN, 0);
  // The event and the held key are set together so that one poll has to decide both: no full
  // screen, but Start.
  fake_.held = {SDL_SCANCODE_RETURN};
  HostActions a = poll();
  EXPECT_FALSE(a.toggle_fullscreen);
  EXPECT_EQ(a.keyinput, 1023 & ~(1 << 3)) << "Return alone presses Start";
  fake_.held.clear();
  // Alt+Ctrl is a different chord from Alt, even though it contains it.
  press(SDLK_RETURN, KMOD_LALT | KMOD_LCTRL);
  EXPECT_FALSE(poll().toggle_fullscreen);

  HostWindow& w = *handle_.window;
  // Two actions share one chord. Both must fire, so matching may not stop at the first binding
  // that fits.
  w.hotkeys[kHotkeyVolumeUp] = host_hotkey_parse("Ctrl+U");
  w.hotkeys[kHotkeySolarBrighter] = host_hotkey_parse("Ctrl+U");
  press(SDLK_u, KMOD_LCTRL);
  a = poll();
  EXPECT_TRUE(a.volume_up);
  EXPECT_TRUE(a.solar_brighter);
}

// A chord the host takes never reaches the game: not while it is held, and not when the
// modifier is let go before the key.
TEST_F(InputPollTest, HotkeyChordsNeverReachTheGame) {
  fake_.held = {SDL_SCANCODE_RETURN};
  fake_.mods = KMOD_LALT;
  EXPECT_EQ(poll().keyinput, 1023) << "Alt+Return (full screen) must not press Start";
  fake_.mods = 0;
  // The poll remembers that the chord took Return, and goes on hiding it although the modifier is
  // gone.
  EXPECT_EQ(poll().keyinput, 1023) << "Return still held from the chord";
  fake_.held.clear();
  // This poll sees Return up and ends the chord's claim on it. Without it the key would look held
  // all along and the next check would still read 1023.
  poll();
  fake_.held = {SDL_SCANCODE_RETURN};
  EXPECT_EQ(poll().keyinput, 1023 & ~(1 << 3)) << "Return pressed alone is Start again";

  HostWindow& w = *handle_.window;
  // Repeats the check for each entry in the hotkey table, Turbo included, since any of them can
  // share a key with the game.
  for (int i = 0; i < kHotkeyCount; ++i) {
    SCOPED_TRACE(i);
    // Empties the table first, so the entry under test is the only one that can claim X.
    for (HostHotkey& hk : w.hotkeys) hk = HostHotkey{};
    w.hotkeys[i] = host_hotkey_parse("Ctrl+X");  // X is the A button
    fake_.held.clear();
    fake_.mods = 0;
    // Lets the poll see X released, because the round before ends with it still held.
    poll();
    fake_.held = {SDL_SCANCODE_X};
    fake_.mods = KMOD_RCTRL;
    EXPECT_EQ(poll().keyinput, 1023);
    fake_.mods = 0;
    EXPECT_EQ(poll().keyinput, 1023);
    fake_.held.clear();
    poll();
    fake_.held = {SDL_SCANCODE_X};
    EXPECT_EQ(poll().keyinput, 1023 & ~1) << "X alone is A";
    fake_.mods = KMOD_LSHIFT;
    // X has stayed down since the last poll; adding Shift must neither release A nor turn the hold
    // into a chord.
    EXPECT_EQ(poll().keyinput, 1023 & ~1) << "another modifier is no chord";
  }
}

// Zero means no slot, so slots count from 1. Shift decides between saving and loading and Ctrl
// changes nothing: Shift+Ctrl+F3 gives save 3 and load 0, Ctrl+F3 gives save 0 and load 3. F10 is
// outside the range.
TEST_F(InputPollTest, SlotKeysEscapeAndLifeEvents) {
  struct Case {
    SDL_Keycode key;
    uint16_t mods;
    int save;
    int load;
  } cases[] = {{SDLK_F1, 0, 0, 1},           {SDLK_F3, KMOD_LCTRL, 0, 3},
               {SDLK_F3, KMOD_LSHIFT | KMOD_LCTRL, 3, 0}, {SDLK_F9, KMOD_RSHIFT, 9, 0},
               {SDLK_F10, 0, 0, 0}};
  for (const Case& c : cases) {
    press(c.key, c.mods);
    const HostActions a = poll();
    EXPECT_EQ(a.save_slot, c.save) << SDL_GetKeyName(c.key);
    EXPECT_EQ(a.load_slot, c.load) << SDL_GetKeyName(c.key);
  }
  // Escape quits whatever modifiers are down, unlike the exact match used for hotkeys.
  press(SDLK_ESCAPE, KMOD_LCTRL | KMOD_LALT);
  EXPECT_TRUE(poll().quit);

  push(SDL_APP_WILLENTERBACKGROUND);
  // A doubled event in one poll and the "did enter" event in the next all belong to the same stay
  // in the background.
  push(SDL_APP_WILLENTERBACKGROUND);
  EXPECT_TRUE(poll().entering_background);
  push(SDL_APP_DIDENTERBACKGROUND);
  EXPECT_FALSE(poll().entering_background) << "reported once per stay";

  // No foreground event has come in between, so termination must also get through while the
  // application is in the background. It raises quit too, so a caller that looks only at quit
  // still stops.
  push(SDL_APP_TERMINATING);
  const HostActions t = poll();
  EXPECT_TRUE(t.terminating);
  EXPECT_TRUE(t.quit);
}

TEST_F(InputPollTest, BackgroundWaitEndsOnForegroundOrQuit) {
  handle_.window->in_background = true;
  // Queued before the call, because the wait runs on this thread and nothing else would end it.
  // True means carry on, false means quit.
  push(SDL_APP_DIDENTERFOREGROUND);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(host_window_wait_while_background(handle_));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("foreground \xE2\x80\x94 emulation resumed"),
            std::string::npos);
  EXPECT_FALSE(handle_.window->in_background);
  push(SDL_QUIT);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(host_window_wait_while_background(handle_));
  testing::internal::GetCapturedStderr();
}

// The gestures the host makes itself (the back key, right and middle clicks standing in for
// two- and three-finger taps), pad fingers clearing key bits, and the background wait
// releasing every touch.
TEST_F(InputPollTest, TouchGesturesPadFingersAndTheBackgroundCancel) {
  HostWindow& w = *handle_.window;
  w.drawable_w = 480;  // a drawable twice the window's size
  w.drawable_h = 320;
  // With the origin at 0,0 and a scale of 2, a click at 60,40 in the window is 120,80 in the
  // drawable and 60,40 again in the game view.
  w.layout = HostLayout{0, 0, 480, 320, 2};
  TouchModel& m = touch_model();
  // The model has its own mutex, so each read of the count or the ring takes it.
  const auto gestures = [&m] {
    std::lock_guard<std::mutex> lock(m.mutex);
    return m.total_gestures;
  };
  // Gestures are numbered from 1 and the running total is the number of the newest, hence the
  // minus one: gesture 1 sits in slot 0. An entry is valid only until kTouchGestureRing later ones
  // have overwritten it.
  const auto gesture = [&m](uint64_t seq) {
    std::lock_guard<std::mutex> lock(m.mutex);
    return m.gesture_ring[(seq - 1) % kTouchGestureRing];
  };
  // Position is in window units. The device id tells a real mouse from SDL_TOUCH_MOUSEID, which
  // SDL uses for clicks it makes out of touches.
  const auto click = [this](uint8_t button, uint32_t which, int x, int y) {
    SDL_Event ev{};
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.button = button;
    ev.button.which = which;
    ev.button.x = x;
    ev.button.y = y;
    SDL_PushEvent(&ev);
  };
  // The total may already count gestures from earlier tests, so the checks below are relative to
  // it.
  const uint64_t before = gestures();
  press(SDLK_BACKSPACE);
  click(SDL_BUTTON_RIGHT, 0, 60, 40);
  poll();
  EXPECT_EQ(gestures(), before) << "without mouse emulation neither is a gesture";

  w.mouse_emulation = true;
  press(SDLK_BACKSPACE);
  press(SDLK_BACKSPACE, 0, /*repeat=*/true);
  click(SDL_BUTTON_RIGHT, 0, 60, 40);
  // The last pixel of the view: 239,159 doubles to 478,318 in the drawable and halves back to
  // 239,159.
  click(SDL_BUTTON_MIDDLE, 0, 239, 159);
  click(SDL_BUTTON_RIGHT, SDL_TOUCH_MOUSEID, 60, 40);  // made by SDL from a touch: no gesture
  click(SDL_BUTTON_LEFT, 0, 60, 40);
  EXPECT_FALSE(poll().quit);
  // Six events give three gestures: back, right click and middle click. The repeat, the touch-made
  // click and the left click add none. A fatal check, since the reads below would otherwise look
  // at old or unused slots.
  ASSERT_EQ(gestures(), before + 3);
  const TouchGesture back = gesture(before + 1);
  EXPECT_EQ(back.kind, kGestureBack);
  EXPECT_EQ(back.fingers, 1);
  // The back gesture comes from a key but is filed under the finger source, while the taps made
  // from clicks carry the mouse source.
  EXPECT_EQ(back.source, kTouchSourceFinger);
  const TouchGesture two = gesture(before + 2);
  EXPECT_EQ(two.kind, kGestureTwoFingerTap);
  EXPECT_EQ(two.fingers, 2);
  EXPECT_EQ(two.source, kTouchSourceMouse);
  EXPECT_FLOAT_EQ(two.drawable_x, 120.0f);
  EXPECT_FLOAT_EQ(two.drawable_start_y, 80.0f);
  EXPECT_FLOAT_EQ(two.x, 60.0f);
  EXPECT_FLOAT_EQ(two.start_y, 40.0f);
  EXPECT_TRUE(two.start_in_view);
  const TouchGesture three = gesture(before + 3);
  EXPECT_EQ(three.kind, kGestureThreeFingerTap);
  EXPECT_EQ(three.fingers, 3);
  EXPECT_FLOAT_EQ(three.x, 239.0f);

  // A finger held on the pad's A clears bit 0 until the application goes to the background.
  w.touch_controls = true;
  w.pad_visible = true;
  // Taken after the drawable size and the pad flags are set, so it describes the pad that the poll
  // will test the finger against.
  const TouchPadLayout L = host_window_pad_layout(w);
  SDL_Event finger{};
  finger.type = SDL_FINGERDOWN;
  finger.tfinger.touchId = 1;
  finger.tfinger.fingerId = 4;
  // SDL gives finger positions as fractions from 0 to 1, so the layout's drawable position is
  // divided by 480 and 320.
  finger.tfinger.x = L.a_x / 480;
  finger.tfinger.y = L.a_y / 320;
  SDL_PushEvent(&finger);
  EXPECT_EQ(poll().keyinput, 1023 & ~1);
  EXPECT_EQ(poll().keyinput, 1023 & ~1) << "held between polls";
  // No finger-up is ever pushed; the bit can come back only because the wait drops the touches.
  // This event is what lets the wait return.
  push(SDL_APP_DIDENTERFOREGROUND);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(host_window_wait_while_background(handle_));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(poll().keyinput, 1023) << "the background wait released the pad finger";
}

TEST_F(InputPollTest, FastForwardAndRewindHeld) {
  fake_.held = {31};  // assist fast-forward key "2"
  EXPECT_TRUE(poll().fast_forward);
  fake_.held.clear();
  fake_.pad = true;
  // The trigger threshold is inclusive: 16000 counts as pressed and 15999 does not. The assist key
  // was released first, so the trigger alone decides.
  fake_.axes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT] = 16000;
  EXPECT_TRUE(poll().fast_forward);
  fake_.axes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT] = 15999;
  EXPECT_FALSE(poll().fast_forward);
  fake_.axes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT] = 0;

  // Rewind held for 1.2 s, polled every 100 ms: steps at 0, 500 and 1000 ms.
  fake_.held = {30};
  std::vector<uint32_t> steps;
  // The first poll with the key down steps at once, then every 500 ms; the next step would fall at
  // 1500, after the loop ends.
  for (uint32_t t = 0; t <= 1200; t += 100) {
    fake_.now = 5000 + t;
    if (poll().rewind_step) steps.push_back(t);
  }
  EXPECT_EQ(steps, (std::vector<uint32_t>{0, 500, 1000}));
  fake_.held.clear();
  fake_.now += 100;
  EXPECT_FALSE(poll().rewind_step);
  fake_.held = {30};
  // The clock now reads 6400 and the last step was at 6000, only 400 ms ago, so it is the release
  // in between that allows this step.
  fake_.now += 100;
  EXPECT_TRUE(poll().rewind_step) << "pressing again steps at once";
  // The left trigger rewinds too; the tick counter wrapping does not stall the repeat.
  fake_.held.clear();
  // Lets the poll see rewind released, so the trigger below starts a new press.
  poll();
  fake_.axes[SDL_CONTROLLER_AXIS_TRIGGERLEFT] = 32767;
  fake_.now = 0xFFFFFF00u;
  EXPECT_TRUE(poll().rewind_step);
  // The counter wraps to 0x100. Unsigned subtraction still gives 0x100 - 0xFFFFFF00 = 0x200, or
  // 512 ms, which passes the 500 ms interval.
  fake_.now += 0x200;  // past the wrap, 512 ms later
  EXPECT_TRUE(poll().rewind_step);
}

TEST_F(InputPollTest, ControllerInputCodes) {
  fake_.pad = true;
  HostInputSource in = fake_.source();
  // In these codes a button is its SDL number plus 1. An axis takes two codes from 100 up, even
  // for negative and odd for positive: 111 is 100 + 2 * 5 + 1, the positive side of axis 5, the
  // right trigger. In the button and axis columns -1 means leave it alone.
  struct Case {
    int32_t code;
    int button;
    int axis;
    int16_t value;
    bool active;
  } cases[] = {
      {1, SDL_CONTROLLER_BUTTON_A, -1, 0, true},
      {2, SDL_CONTROLLER_BUTTON_A, -1, 0, false},
      {22, 21, -1, 0, false},  // names no button
      {100, -1, SDL_CONTROLLER_AXIS_LEFTX, -16000, true},
      {100, -1, SDL_CONTROLLER_AXIS_LEFTX, -15999, false},
      {101, -1, SDL_CONTROLLER_AXIS_LEFTX, -16000, false},
      {101, -1, SDL_CONTROLLER_AXIS_LEFTX, 16000, true},
      {111, -1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 20000, true},
      {120, -1, SDL_CONTROLLER_AXIS_LEFTX, 32767, false},  // axis 10 does not exist
      {0, SDL_CONTROLLER_BUTTON_A, -1, 0, false},
      {-5, SDL_CONTROLLER_BUTTON_A, -1, 0, false},
  };
  for (const Case& c : cases) {
    fake_.buttons.clear();
    // Clears what the previous case set, so one input at most is active for each code.
    std::fill(std::begin(fake_.axes), std::end(fake_.axes), 0);
    if (c.button >= 0) fake_.buttons.insert(c.button);
    if (c.axis >= 0) fake_.axes[c.axis] = c.value;
    EXPECT_EQ(host_pad_code_active(in, c.code), c.active) << "code " << c.code;
  }
}

TEST_F(InputPollTest, GyroRatesAndDeadZones) {
  // A controller that reports a gyro wins over the device, even when its own rate falls in the
  // dead zone: 0.5 from the device with 0.03 from the controller gives 0. The controller's dead
  // zone is the wider one, as 0.03 is dropped there but passes on the device.
  struct Case {
    bool device;
    float device_z;
    bool pad;
    float pad_z;
    float expected;
  } cases[] = {
      {true, 0.02f, false, 0, 0.0f},   {true, 0.5f, false, 0, 0.5f},
      {true, -0.03f, false, 0, -0.03f}, {true, 0.5f, true, 0.03f, 0.0f},
      {true, 0.5f, true, -1.25f, -1.25f}, {false, 0, true, 0.04f, 0.04f},
      {false, 0, false, 0, 0.0f},
  };
  // Attached for the whole table, so falling back to the device depends on the controller
  // reporting no gyro.
  fake_.pad = true;
  for (const Case& c : cases) {
    fake_.has_device_gyro = c.device;
    fake_.device_gyro[2] = c.device_z;
    fake_.has_pad_gyro = c.pad;
    fake_.pad_gyro[2] = c.pad_z;
    EXPECT_FLOAT_EQ(poll().gyro_z, c.expected) << c.device_z << " / " << c.pad_z;
  }
  fake_.pad = false;  // a detached controller's gyro is not read
  fake_.has_device_gyro = false;
  fake_.has_pad_gyro = true;
  fake_.pad_gyro[2] = 2.0f;
  EXPECT_FLOAT_EQ(poll().gyro_z, 0.0f);
}

// Motion counts only while the left button is held. Touch emulation needs that button for itself,
// so it turns capture off and the reported motion to 0.
TEST_F(InputPollTest, MouseCaptureNeedsTheLeftButtonAndNoTouchMode) {
  fake_.mouse_dx = -7;
  EXPECT_FALSE(poll().mouse_captured);
  fake_.mouse_buttons = SDL_BUTTON_LMASK;
  HostActions a = poll();
  EXPECT_TRUE(a.mouse_captured);
  EXPECT_EQ(a.mouse_dx, -7);
  handle_.window->mouse_emulation = true;
  a = poll();
  EXPECT_FALSE(a.mouse_captured);
  EXPECT_EQ(a.mouse_dx, 0);
}

TEST_F(InputPollTest, VirtualControllerButtonsReachTheKeyMask) {
  // The SDL input path, end to end, with a virtual game controller.
  host_window_set_input_source(handle_, host_input_source_sdl(*handle_.window));
  // The dummy window never has focus; SDL would otherwise drop the joystick's input.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                               SDL_CONTROLLER_BUTTON_MAX, 0);
  if (device < 0) GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
  // The test's own handle for setting buttons and axes, separate from the controller that the
  // window opens.
  SDL_Joystick* joy = SDL_JoystickOpen(device);
  ASSERT_NE(joy, nullptr);
  testing::internal::CaptureStderr();
  poll();  // the device-added event opens it
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_NE(handle_.window->controller, nullptr) << log;
  EXPECT_NE(log.find("host_window: controller="), std::string::npos);

  struct Case {
    int button;
    int bit;
  } cases[] = {{SDL_CONTROLLER_BUTTON_A, 0},          {SDL_CONTROLLER_BUTTON_B, 1},
               {SDL_CONTROLLER_BUTTON_BACK, 2},       {SDL_CONTROLLER_BUTTON_START, 3},
               {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 4}, {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 5},
               {SDL_CONTROLLER_BUTTON_DPAD_UP, 6},    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 7},
               {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 8}, {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 9}};
  for (const Case& c : cases) {
    // Takes effect when SDL next updates its joysticks, which happens during the poll. The release
    // below is likewise first seen by the following poll.
    SDL_JoystickSetVirtualButton(joy, c.button, SDL_PRESSED);
    EXPECT_EQ(poll().keyinput, 1023 & ~(1 << c.bit)) << "button " << c.button;
    SDL_JoystickSetVirtualButton(joy, c.button, SDL_RELEASED);
  }
  EXPECT_EQ(poll().keyinput, 1023);
  // Sticks do not press console keys; the right trigger fast-forwards past the threshold.
  SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, -32768);
  SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  HostActions a = poll();
  EXPECT_EQ(a.keyinput, 1023);
  EXPECT_TRUE(a.fast_forward);

  // Gives up the test's handle before the device goes away; the window's own one is closed by the
  // next poll, which receives the removal event.
  SDL_JoystickClose(joy);
  SDL_JoystickDetachVirtual(device);
  testing::internal::CaptureStderr();
  poll();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(handle_.window->controller, nullptr) << "a removed controller is closed";
  EXPECT_EQ(handle_.window->controller_id, -1);
}
