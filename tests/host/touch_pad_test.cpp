// The on-screen touch pad without a window: the layout and hit test as pure functions
// (tables), finger routing with synthetic SDL finger events (pad keys, the toggle's tap and
// drag, passthrough to the touch service, the finger limit), the touch policy, and the
// [Touch] settings read and written in config.ini.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "common/file_io.h"
#include "host/host_window.h"
#include "host/touch_pad.h"
#include "test_support.h"
#include "touch/touch_model.h"

using namespace velmora;

namespace {

// A landscape drawable of 960 x 640 at 4 px/mm with the picture filling it.
TouchPadGeometry landscape() {
  TouchPadGeometry g;
  // At this density the area is 240 x 160 mm, and expected pixels are millimetres times 4: the
  // d-pad radius of 11.5 mm becomes 46.
  g.px_per_mm = 4;
  g.drawable_w = 960;
  g.drawable_h = 640;
  g.view = HostLayout{0, 0, 960, 640, 4};
  return g;
}

// Expected positions in output pixels. A zero in a_x leaves both a_x and b_x unchecked, and a zero
// in a_y leaves a_y unchecked, for rows where those values are not worked out.
struct LayoutCase {
  const char* name;
  TouchPadGeometry geometry;
  float dpad_x, dpad_y, dpad_r;
  float a_x, a_y, b_x;
  float l_y, select_x, select_y;
  float toggle_x, toggle_y;  // top-left corner
};

// The expected numbers are worked out by hand from millimetres, not by calling the layout code.
// For the plain landscape row, dpad_x is a 4 mm margin plus the 11.5 mm radius, 15.5 * 4 = 62.
TEST(TouchPadLayout, Table) {
  TouchPadGeometry centred = landscape();
  // The picture leaves strips 240 px wide at both sides. The d-pad moves to the middle of the left
  // one, x = 120, and A and B sit evenly about the middle of the right one, x = 840.
  centred.view = HostLayout{240, 0, 480, 640, 0};
  TouchPadGeometry portrait;
  portrait.px_per_mm = 4;
  portrait.drawable_w = 400;
  portrait.drawable_h = 800;
  // The controls go into the band below the picture, which starts at y = 267. The d-pad centre
  // lies halfway between 30 px under that edge and the top of SELECT at 770, so at 533.5.
  portrait.view = HostLayout{0, 0, 400, 267, 0};
  TouchPadGeometry crowded = portrait;  // no room under the picture
  // Only 20 px remain under this picture, so the band starts at 800 - 50 * 4 = 600 and the
  // controls overlap the picture.
  crowded.view = HostLayout{0, 0, 400, 780, 0};
  TouchPadGeometry narrow = crowded;  // narrower than 64 mm: controls shrink
  // 200 px are 50 mm. The main controls and the height of the band scale down with the width,
  // while the toggle keeps its full size: its left edge is 200 - 32 - 12 = 156.
  narrow.drawable_w = 200;
  TouchPadGeometry inset = landscape();
  // The order is left, top, right, bottom, as the row shows: dpad_x goes from 62 to 72, l_y from
  // 16 to 36, a_x from 918 to 888 and dpad_y from 554 to 514.
  inset.insets = HostInsets{10, 20, 30, 40};
  TouchPadGeometry saved = landscape();
  saved.toggle_saved = true;
  // Saved toggle positions are fractions of the drawable and refer to the button's centre. A
  // centre at x = 960 would put half of the 32 px button outside, so it is held at 944 and the
  // left edge at 928.
  saved.toggle_x = 1;
  saved.toggle_y = 1;
  TouchPadGeometry tiny = landscape();
  // The button is wider than the area, so its upper bound is 10 - 32 = -22, below the lower bound
  // of 0. The row pins the result to 0; std::clamp has undefined behaviour when its bounds cross
  // like this.
  tiny.drawable_w = 10;
  tiny.drawable_h = 10;
  tiny.view = HostLayout{};
  tiny.toggle_saved = true;
  TouchPadGeometry blurry = landscape();
  blurry.px_per_mm = 0.2f;  // densities below 1 px/mm count as 1
  // The shrink factor for the narrow row: 50 mm of width over 63.95 mm, about 0.78.
  const float s = (200.0f / 4) / 63.95f;

  const LayoutCase cases[] = {
      {"landscape, picture fills the drawable", landscape(), 62, 554, 46, 918.0f, 530.6f, 858.2f, 16, 424, 606,
       916, 604.96f},
      {"landscape, room beside the picture", centred, 120, 554, 46, 869.9f, 530.6f, 810.1f, 16, 424, 606, 916,
       604.96f},
      {"portrait with room under the picture", portrait, 62, (267 + 30 + 770) / 2.0f, 46, 358, 0, 298.2f, 267, 144,
       770, 356, 764.96f},
      {"portrait with no room: the band starts 50 mm above the bottom", crowded, 62, (600 + 30 + 770) / 2.0f, 46,
       358, 0, 298.2f, 600, 144, 770, 356, 764.96f},
      {"narrow portrait shrinks the controls", narrow, 4 * s * 4 + 11.5f * s * 4,
       (800 - 50 * s * 4 + 7.5f * s * 4 + (800 - 3 * s * 4 - 4.5f * s * 4)) / 2, 11.5f * s * 4,
       200 - 4 * s * 4 - 6.5f * s * 4, 0, 200 - 4 * s * 4 - 6.5f * s * 4 - 2.3f * 6.5f * s * 4, 800 - 50 * s * 4,
       100 - 11 * s * 4 - 12, 800 - 3 * s * 4 - 4.5f * s * 4, 156, 764.96f},
      {"safe-area insets", inset, 72, 514, 46, 888.0f, 490.6f, 828.2f, 36, 414, 566, 886, 564.96f},
      {"saved toggle at the far corner is clamped into the safe area", saved, 62, 554, 46, 918.0f, 530.6f, 858.2f,
       16, 424, 606, 928, 616.96f},
      {"a tiny area: the lower bounds win", tiny, 62, -76, 46, 0, 0, 0, 16, -51, -24, 0, 0},
      {"density below 1", blurry, 15.5f, 618.5f, 11.5f, 0, 0, 0, 4, 466, 631.5f, 949, 631.24f},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TouchPadLayout L = touch_pad_layout(c.geometry);
    EXPECT_NEAR(L.dpad_x, c.dpad_x, 0.01f);
    EXPECT_NEAR(L.dpad_y, c.dpad_y, 0.01f);
    EXPECT_NEAR(L.dpad_r, c.dpad_r, 0.01f);
    // b_x is worked out from a_x in each row, so the two are checked or skipped together.
    if (c.a_x != 0) {
      EXPECT_NEAR(L.a_x, c.a_x, 0.01f);
      EXPECT_NEAR(L.b_x, c.b_x, 0.01f);
    }
    if (c.a_y != 0) {
      EXPECT_NEAR(L.a_y, c.a_y, 0.01f);
    }
    EXPECT_NEAR(L.l.y, c.l_y, 0.01f);
    EXPECT_NEAR(L.select.x, c.select_x, 0.01f);
    EXPECT_NEAR(L.select.y, c.select_y, 0.01f);
    EXPECT_NEAR(L.toggle.x, c.toggle_x, 0.01f);
    EXPECT_NEAR(L.toggle.y, c.toggle_y, 0.01f);
  }
}

TEST(TouchPadLayout, HitTestTable) {
  // The probe points are built from the computed layout, so a changed margin or size moves them
  // along and only the reach of each control is tested.
  const TouchPadLayout L = touch_pad_layout(landscape());
  const float p = 4, r = L.dpad_r;
  // Pairs of rows bracket each boundary: the d-pad's dead zone ends between 0.17 and 0.2 radii and
  // its reach between 1.34 and 1.36, while A ends between 1.29 and 1.31.
  const struct {
    const char* name;
    float x, y;
    uint16_t bits;
  } cases[] = {
      {"d-pad centre is dead", L.dpad_x, L.dpad_y, 0},
      {"inside the dead zone", L.dpad_x + 0.17f * r, L.dpad_y, 0},
      {"ex = 0.2 rD gives Right", L.dpad_x + 0.2f * r, L.dpad_y, kPadRight},
      {"Left", L.dpad_x - 0.5f * r, L.dpad_y + 0.1f * r, kPadLeft},
      {"Up", L.dpad_x, L.dpad_y - 0.5f * r, kPadUp},
      {"a diagonal goes vertical", L.dpad_x + 0.5f * r, L.dpad_y + 0.5f * r, kPadDown},
      {"the other diagonal", L.dpad_x - 0.5f * r, L.dpad_y - 0.5f * r, kPadUp},
      {"(1.34 rD, 1.34 rD) hits: a square", L.dpad_x + 1.34f * r, L.dpad_y + 1.34f * r, kPadDown},
      {"beyond 1.35 rD", L.dpad_x + 1.36f * r, L.dpad_y, 0},
      {"A centre", L.a_x, L.a_y, kPadA},
      {"A at 1.29 rA", L.a_x + 1.29f * L.a_r, L.a_y, kPadA},
      {"A at 1.31 rA", L.a_x + 1.31f * L.a_r, L.a_y, 0},
      {"B centre", L.b_x, L.b_y, kPadB},
      {"SELECT grown by 2 mm", L.select.x - 2 * p, L.select.y, kPadSelect},
      {"just outside SELECT's growth", L.select.x - 2 * p - 0.1f, L.select.y, 0},
      {"START", L.start.x + L.start.w / 2, L.start.y + L.start.h / 2, kPadStart},
      {"L", L.l.x + 1, L.l.y + 1, kPadL},
      {"R", L.r.x + L.r.w + 2 * p, L.r.y + L.r.h + 2 * p, kPadR},
      {"the middle of the picture", 480, 300, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(touch_pad_hit_test(L, c.x, c.y, p), c.bits);
  }
  // Overlapping controls press together: A and B of a small pad meet.
  TouchPadLayout overlap = L;
  // B's centre is placed one radius to the right of A's, so a point halfway between them is well
  // inside both and must return both bits.
  overlap.b_x = L.a_x + L.a_r;
  overlap.b_y = L.a_y;
  EXPECT_EQ(touch_pad_hit_test(overlap, L.a_x + L.a_r / 2, L.a_y, p), kPadA | kPadB);
}

// Routing through a window record without SDL: synthetic finger events.
class TouchPadRouting : public ::testing::Test {
 protected:
  std::unique_ptr<HostWindow> w_ = std::make_unique<HostWindow>();
  test_support::ScratchDir dir_{"touch_pad"};

  // Fills in by hand the window state that routing reads. The pad starts visible under the game
  // policy, and settings go to a scratch folder, so a test can compare the whole config.ini.
  void SetUp() override {
    HostWindow& w = *w_;
    w.px_per_mm = 4;
    w.drawable_w = 960;
    w.drawable_h = 640;
    w.layout = HostLayout{0, 0, 960, 640, 4};
    w.view_w = 240;
    w.view_h = 160;
    w.touch_controls = true;
    w.pad_visible = true;
    w.game_policy = true;
    w.settings_dir = dir_.path.string();
  }
  // SDL finger events carry positions as fractions of the window, so pixels are divided by the
  // current drawable size. A test that changes drawable_w also changes what later calls send.
  void finger(uint32_t type, int64_t id, float x, float y, SDL_TouchID device = 1) {
    SDL_Event ev{};
    ev.type = type;
    ev.tfinger.touchId = device;
    ev.tfinger.fingerId = id;
    ev.tfinger.x = x / float(w_->drawable_w);
    ev.tfinger.y = y / float(w_->drawable_h);
    host_window_route_finger(*w_, ev);
  }
  void tap(int64_t id, float x, float y) {
    finger(SDL_FINGERDOWN, id, x, y);
    finger(SDL_FINGERUP, id, x, y);
  }
  std::string config() {
    std::string text, error;
    common::read_text_file(dir_.file("config.ini"), text, 1 << 20, &error);
    return text;
  }
  // Computed anew from the window's present state; a layout kept from before a drag or a resize is
  // out of date.
  TouchPadLayout layout() const { return host_window_pad_layout(*w_); }
  // The touch model is shared by the tests and its counter is not reset here, so tests compare
  // against a count taken beforehand. The lock is released on return, so routing can follow.
  static uint64_t total_events() {
    std::lock_guard<std::mutex> lock(touch_model().mutex);
    return touch_model().total_events;
  }
};

TEST_F(TouchPadRouting, TappingTheToggleHidesAndShowsThePadAndSavesIt) {
  {
    // An unrelated section is already in the file, to show that saving adds to the file and does
    // not replace it.
    std::ofstream(dir_.file("config.ini")) << "[Launcher]\nscale = 3\n";
  }
  const PadRect t = layout().toggle;
  const float cx = t.x + t.w / 2, cy = t.y + t.h / 2;
  // Capture runs across both taps, so the log must hold one message for hiding and one for
  // showing.
  testing::internal::CaptureStderr();
  finger(SDL_FINGERDOWN, 1, cx, cy);
  finger(SDL_FINGERMOTION, 1, cx + 9, cy);  // within 2.5 mm: still a tap
  // The finger moved 9 px, which is 2.25 mm and under the 10 px that would make it a drag.
  finger(SDL_FINGERUP, 1, cx + 9, cy);
  EXPECT_FALSE(w_->pad_visible);
  EXPECT_TRUE(w_->pad_visible_saved);
  // Only the visibility is written, since the toggle has not been dragged and has no position
  // worth saving.
  EXPECT_EQ(config(), "[Launcher]\nscale = 3\n\n[Touch]\npad_visible = 0\n");
  // The toggle has not moved with the pad hidden, so the same spot shows it again. The existing
  // key is updated in place, with no second [Touch] section.
  tap(2, cx, cy);
  EXPECT_TRUE(w_->pad_visible);
  EXPECT_EQ(config(), "[Launcher]\nscale = 3\n\n[Touch]\npad_visible = 1\n");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("host_window: touch pad hidden\n"), std::string::npos) << log;
  EXPECT_NE(log.find("host_window: touch pad shown\n"), std::string::npos) << log;

  // A tap released just outside the toggle grown by 2 mm (24 px from its centre) changes
  // nothing, though the finger moved less than 2.5 mm.
  finger(SDL_FINGERDOWN, 3, cx + 22, cy);
  // The release is 28 px from the centre, past the half width of 16 plus 8 px of growth, while the
  // finger moved only 6 px. That is neither a tap nor a drag.
  finger(SDL_FINGERUP, 3, cx + 28, cy);
  EXPECT_TRUE(w_->pad_visible);
  EXPECT_FALSE(w_->toggle_saved);
}

TEST_F(TouchPadRouting, DraggingTheToggleMovesItAndSavesThePosition) {
  const PadRect t = layout().toggle;
  const float cx = t.x + t.w / 2, cy = t.y + t.h / 2;
  finger(SDL_FINGERDOWN, 1, cx - 4, cy - 2);  // grabbed off-centre
  // The offset of the grab is kept: the finger is 4 px left of and 2 px above the centre, so at
  // (476, 318) the centre is at (480, 320), half of each dimension.
  finger(SDL_FINGERMOTION, 1, 476, 318);      // beyond 2.5 mm
  EXPECT_TRUE(w_->toggle_saved);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("config.ini"))) << "dragging itself writes nothing";
  finger(SDL_FINGERMOTION, 1, cx - 4, cy - 2);  // back where it started: still a drag
  finger(SDL_FINGERMOTION, 1, 476, 318);
  // The position reaches config.ini at the release, once for the whole drag.
  finger(SDL_FINGERUP, 1, 476, 318);
  EXPECT_TRUE(w_->pad_visible) << "a drag is no tap";
  EXPECT_FLOAT_EQ(w_->toggle_x, 0.5f);
  EXPECT_FLOAT_EQ(w_->toggle_y, 0.5f);
  // pad_visible is absent because no tap has set it.
  EXPECT_EQ(config(), "[Touch]\ntoggle_x = 0.5\ntoggle_y = 0.5\n");
  const TouchPadLayout moved = layout();
  EXPECT_FLOAT_EQ(moved.toggle.x + moved.toggle.w / 2, 480.0f);

  // Far right saves 1; a narrower window then clamps the button to rx - 4 mm.
  finger(SDL_FINGERDOWN, 2, 480, 320);
  // No motion event comes before this release, so the release itself has to move the toggle. 5000
  // / 960 is about 5.2 and is stored as 1.
  finger(SDL_FINGERUP, 2, 5000, 320);
  EXPECT_FLOAT_EQ(w_->toggle_x, 1.0f);
  EXPECT_NE(config().find("toggle_x = 1\n"), std::string::npos) << config();
  w_->drawable_w = 500;
  const TouchPadLayout narrow = layout();
  // The stored fraction stays at 1 and only the placement is clamped, so the button would return
  // to the edge of any other width.
  EXPECT_FLOAT_EQ(narrow.toggle.x + narrow.toggle.w / 2, 500 - 16);
}

TEST_F(TouchPadRouting, PadFingersHoldKeysUntilReleased) {
  const TouchPadLayout L = layout();
  const uint64_t before = total_events();
  finger(SDL_FINGERDOWN, 1, L.a_x, L.a_y);
  // The bits belong to the finger, not to a key event: they stay set without further events until
  // it moves, lifts or the pad is hidden.
  EXPECT_EQ(touch_pad_held_bits(*w_), kPadA);
  finger(SDL_FINGERMOTION, 1, L.b_x, L.b_y);
  EXPECT_EQ(touch_pad_held_bits(*w_), kPadB) << "the finger presses what lies under it";
  // Another finger hides the pad: the held keys are dropped, and come back at the next
  // motion of the finger that started on the pad.
  const float cx = L.toggle.x + L.toggle.w / 2, cy = L.toggle.y + L.toggle.h / 2;
  testing::internal::CaptureStderr();
  tap(2, cx, cy);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(w_->pad_visible);
  EXPECT_EQ(touch_pad_held_bits(*w_), 0);
  // Routing depends on where a finger went down. This one started on the pad, so it goes on
  // pressing keys although the pad is now hidden.
  finger(SDL_FINGERMOTION, 1, L.b_x + 1, L.b_y);
  EXPECT_EQ(touch_pad_held_bits(*w_), kPadB);
  finger(SDL_FINGERUP, 1, L.b_x + 1, L.b_y);
  EXPECT_EQ(touch_pad_held_bits(*w_), 0);
  // A finger landing on the hidden pad passes through.
  finger(SDL_FINGERDOWN, 3, L.a_x, L.a_y);
  EXPECT_EQ(touch_pad_held_bits(*w_), 0);
  // The one event is finger 3 going down. Finger 1 belonged to the pad and finger 2 to the toggle,
  // so neither was passed on.
  EXPECT_EQ(total_events(), before + 1) << "no pad finger reached the touch service";
}

TEST_F(TouchPadRouting, PassthroughFingersReachTheTouchServiceAndAnEleventhIsDropped) {
  const uint64_t before = total_events();
  finger(SDL_FINGERDOWN, 0x1'0000'0005, 480, 320, SDL_MOUSE_TOUCHID);
  finger(SDL_FINGERMOTION, 0x1'0000'0005, 490, 330, SDL_MOUSE_TOUCHID);
  finger(SDL_FINGERUP, 0x1'0000'0005, 490, 330, SDL_MOUSE_TOUCHID);
  finger(SDL_FINGERMOTION, 99, 10, 10);  // never went down
  // Down, move and up were counted; the motion of finger 99, which has no down, was not.
  ASSERT_EQ(total_events(), before + 3);
  {
    TouchModel& m = touch_model();
    std::lock_guard<std::mutex> lock(m.mutex);
    // The down event took slot `before`, so the move is the next one. The count keeps growing, and
    // the remainder turns it into a place in the ring.
    const TouchEvent& move = m.event_ring[(before + 1) % kTouchEventRing];
    EXPECT_EQ(move.phase, kTouchMove);
    EXPECT_EQ(move.pointer, 5) << "the low 31 bits of the finger id";
    EXPECT_EQ(move.source, kTouchSourceMouse);
    EXPECT_FLOAT_EQ(move.dx, 490.0f);
    // View coordinates scale the drawable position to 240 x 160: 490 * 240 / 960 = 122.5 and 330 *
    // 160 / 640 = 82.5.
    EXPECT_FLOAT_EQ(move.vx, 122.5f);
    EXPECT_FLOAT_EQ(move.vy, 82.5f);
    EXPECT_TRUE(move.in_view);
  }
  // Ten fingers go down in the middle of the picture and stay there, which takes every place. With
  // the three earlier events that makes 13.
  for (int id = 10; id < 20; ++id) finger(SDL_FINGERDOWN, id, 300 + id, 300);
  EXPECT_EQ(total_events(), before + 13);
  finger(SDL_FINGERDOWN, 20, 400, 300);
  finger(SDL_FINGERUP, 20, 400, 300);
  EXPECT_EQ(total_events(), before + 13) << "an eleventh finger goes nowhere";
  const TouchPadLayout L = layout();
  finger(SDL_FINGERDOWN, 21, L.a_x, L.a_y);
  // Passthrough and pad fingers share the one limit, so a full set also keeps a new finger from
  // pressing A.
  EXPECT_EQ(touch_pad_held_bits(*w_), 0) << "nor to the pad";
  // Frees all the places, including those of fingers that had been passed through and never
  // lifted.
  touch_pad_release_fingers(*w_);
  for (const PadFinger& f : w_->fingers) EXPECT_FALSE(f.active);
}

TEST_F(TouchPadRouting, TheToggleExistsOnlyWithTheGamePolicy) {
  w_->game_policy = false;
  // The layout still gives the toggle a rectangle without the game policy; it is the routing that
  // ignores it.
  const PadRect t = layout().toggle;
  const uint64_t before = total_events();
  tap(1, t.x + t.w / 2, t.y + t.h / 2);
  EXPECT_TRUE(w_->pad_visible);
  // The tap's down and up both went to the touch service.
  EXPECT_EQ(total_events(), before + 2) << "without the game policy the spot passes through";
  w_->touch_controls = false;
  w_->pad_visible = false;
  tap(2, 10, 10);
  EXPECT_EQ(total_events(), before + 2) << "no touch mode: fingers are ignored";
}

TEST(TouchSettings, ReadWriteKeepOtherSectionsAndTheLowerCaseSection) {
  test_support::ScratchDir dir("touch_settings");
  const std::string path = dir.file("config.ini");
  {
    // The sample mixes what a hand-edited file may hold: CRLF line ends, a lower-case section
    // name, a comment after a value and a position out of range.
    std::ofstream(path) << "[Launcher]\r\nscale = 3\r\n[touch]\r\npad_visible = 0\r\ntoggle_x = 0.25 # left\r\n"
                           "toggle_y = 7\r\n[KeyMap]\r\nPause = P\r\n";
  }
  HostWindowHandle handle;
  auto window = std::make_unique<HostWindow>();
  // The handle only borrows the window. The unique_ptr keeps ownership, so it has to outlive each
  // use through the handle.
  handle.window = window.get();
  window->touch_controls = true;
  window->pad_visible = true;
  host_window_load_touch_settings(handle, dir.path.c_str());
  EXPECT_FALSE(window->pad_visible);
  // A visibility read from the file counts as saved, which keeps it apart from a default.
  EXPECT_TRUE(window->pad_visible_saved);
  EXPECT_TRUE(window->toggle_saved);
  EXPECT_FLOAT_EQ(window->toggle_x, 0.25f);
  EXPECT_FLOAT_EQ(window->toggle_y, 1.0f) << "clamped";

  window->pad_visible = true;
  window->toggle_x = 0.123456789f;
  // The test never sets settings_dir, yet the save finds the same file, so loading must have
  // recorded the folder in the window.
  ASSERT_TRUE(host_window_save_touch_settings(*window));
  std::string text, error;
  ASSERT_TRUE(common::read_text_file(path, text, 1 << 20, &error));
  // The lower-case section is left as it was and a new [Touch] is appended with the file's CRLF
  // line ends. Positions keep six significant digits: 0.123456789 becomes 0.123457.
  EXPECT_EQ(text,
            "[Launcher]\r\nscale = 3\r\n[touch]\r\npad_visible = 0\r\ntoggle_x = 0.25 # left\r\ntoggle_y = 7\r\n"
            "[KeyMap]\r\nPause = P\r\n\r\n[Touch]\r\npad_visible = 1\r\ntoggle_x = 0.123457\r\ntoggle_y = 1\r\n");
  // The appended section is read after the lower-case one, so it wins.
  auto again = std::make_unique<HostWindow>();
  handle.window = again.get();
  again->touch_controls = true;
  host_window_load_touch_settings(handle, dir.path.c_str());
  EXPECT_TRUE(again->pad_visible);
  EXPECT_FLOAT_EQ(again->toggle_x, 0.123457f);
  // Without touch controls the saved visibility cannot show the pad.
  auto off = std::make_unique<HostWindow>();
  // This window keeps touch_controls off, so the file's pad_visible = 1 is remembered as saved
  // without being applied.
  handle.window = off.get();
  host_window_load_touch_settings(handle, dir.path.c_str());
  EXPECT_FALSE(off->pad_visible);
  EXPECT_TRUE(off->pad_visible_saved);
  handle.window = nullptr;
  host_window_load_touch_settings(handle, dir.path.c_str());  // no window: nothing
  EXPECT_FALSE(host_window_touch_pad_visible(handle));
}

TEST(TouchSettings, AnUnreadableConfigIsNeverRewritten) {
  test_support::ScratchDir dir("touch_settings_unreadable");
  // A folder under the file's name makes the read fail while the path exists. Treating that like a
  // missing file would let a save replace settings that could not be read.
  std::filesystem::create_directory(dir.file("config.ini"));  // exists, cannot be read as a file
  auto w = std::make_unique<HostWindow>();
  w->settings_dir = dir.path.string();
  // Gives the save something to write, so the false result comes from the unreadable file.
  w->pad_visible_saved = true;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(host_window_save_touch_settings(*w));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("host_window: touch settings not saved: cannot read existing"), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("config.ini")));
  w->settings_dir.clear();
  EXPECT_FALSE(host_window_save_touch_settings(*w)) << "no settings folder: nothing written";
}

TEST(TouchSettings, TogglePositionsAreWrittenAndReadInTheCLocale) {
  test_support::ScratchDir dir("touch_settings_locale");
  {
    // Comparisons with NaN are false, so a plain range clamp may let it through; it needs its own
    // rule, unlike the 7 above that clamps to 1.
    std::ofstream(dir.file("config.ini")) << "[Touch]\ntoggle_x = 0.75\ntoggle_y = nan\n";
  }
  HostWindowHandle handle;
  auto w = std::make_unique<HostWindow>();
  handle.window = w.get();
  host_window_load_touch_settings(handle, dir.path.c_str());
  EXPECT_FLOAT_EQ(w->toggle_x, 0.75f);
  EXPECT_FLOAT_EQ(w->toggle_y, 0.0f) << "a value that is not a number reads as 0";
}

TEST(TouchPolicy, MouseEmulationTurnsThePadOnAndClaimsChooseTheLongPress) {
  HostWindowHandle handle;
  auto w = std::make_unique<HostWindow>();
  handle.window = w.get();
  testing::internal::CaptureStderr();
  // The window starts with touch controls off; turning mouse emulation on is enough to enable them
  // and show the pad.
  host_window_set_touch_policy(handle, true, 0x2, 1, true);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(w->touch_controls);
  EXPECT_TRUE(w->pad_visible);
  EXPECT_TRUE(w->game_policy);
  EXPECT_NE(log.find("host_window: touch policy=game claims=0x2 pad=visible(default) emulation=on px_per_mm=3.78 "
                     "insets=0,0,0,0\n"),
            std::string::npos)
      << log;
  {
    // The lock lives in its own block so that it is released before the next policy call, which
    // updates the same model; std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> lock(touch_model().mutex);
    EXPECT_EQ(touch_model().claims, 2u);
    EXPECT_EQ(touch_model().recognizer.long_press_ms, 450u);
  }
  auto plain = std::make_unique<HostWindow>();
  handle.window = plain.get();
  // Marks the hidden state as the user's saved choice, which the log reports as hidden(saved)
  // instead of a default.
  plain->pad_visible_saved = true;
  testing::internal::CaptureStderr();
  host_window_set_touch_policy(handle, false, 0x2, 1, false);
  log = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(plain->touch_controls);
  // The log shows the claims as requested, 0x2, even though the model stores 0 without the game
  // policy.
  EXPECT_NE(log.find("policy=none claims=0x2 pad=hidden(saved) emulation=off"), std::string::npos) << log;
  std::lock_guard<std::mutex> lock(touch_model().mutex);
  EXPECT_EQ(touch_model().claims, 0u) << "no game policy: no claims";
  // With no claims in force the long press takes 650 ms, against 450 ms for claim 0x2 above. The
  // second call must therefore reset the shared recognizer, not leave the earlier value.
  EXPECT_EQ(touch_model().recognizer.long_press_ms, 650u);
}

}  // namespace
