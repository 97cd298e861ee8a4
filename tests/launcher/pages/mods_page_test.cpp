// The Mods page drawn headless over the fake mod store: which view opens, the failure
// banner, the feature list's groups and selection, "Disable all" with a refusal, package
// removal behind its confirmation, the version combo, the integer editor's steps and snap,
// file inputs, the camera route and links that open only web addresses.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imgui_internal.h"
#include "item_locator.h"
#include "launcher/fake_desktop.h"
#include "launcher/fake_mod_ops.h"
#include "launcher/launcher_model.h"
#include "launcher/pages/mods_page.h"
#include "launcher/pickers.h"
#include "platform/desktop_open.h"

namespace launcher_test {
namespace {

// The id of a widget under a chain of id scopes, inside window `window_id`.
ImGuiID scoped_id(ImGuiID window_id, const std::vector<const char*>& scopes, const char* label) {
  // Repeats what ImGui does for nested PushID calls: each scope is hashed with the id so far as
  // its seed. The scopes must therefore run from the outermost inwards.
  ImGuiID id = window_id;
  for (const char* scope : scopes) id = ImHashStr(scope, 0, id);
  return ImHashStr(label, 0, id);
}

// Draws the page from a model that points at the fake's table. A test changes either of them and
// draws again. The model is declared after the fake, so it is destroyed first and its mod_ops
// pointer does not outlive the table.
class LauncherModsFrames : public ::testing::Test {
 protected:
  HeadlessImGui ui;
  FakeMods fake;
  FakeDesktop no_desktop{false};
  std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
  // The argument list of each program start that the page asked for, in order.
  std::vector<std::vector<std::string>> opened;
  platform::DesktopOpenStarter previous;

  // The starter records the arguments and reports success, so clicking a link starts no program.
  // It captures this fixture, so it has to be replaced again before the fixture is destroyed.
  void SetUp() override {
    model->mod_ops = &fake.ops;
    previous = platform::desktop_open_set_starter([this](const std::vector<std::string>& argv) {
      opened.push_back(argv);
      return true;
    });
  }
  // The starter and the pending pick are both shared beyond the fixture. A pick that a test left
  // open would otherwise be seen by the next one.
  void TearDown() override {
    platform::desktop_open_set_starter(previous);
    picker_drop_pending();
  }

  void search(const char* text) { fake_put(model->mods_search, text); }
  // Returns a closure instead of drawing, because the frame and search helpers draw the page again
  // for every frame they run.
  std::function<void()> page() {
    return [this] { HeadlessImGui::in_window([this] { mods_page(model.get(), &ui.theme); }); };
  }
  // Every text the frame renders, in order.
  std::string shown() {
    std::string text;
    // Logging ends with the first top-level window that ends (a popup or tooltip too), so
    // it starts and is read inside the page's own window.
    ui.frame([&] {
      HeadlessImGui::in_window([&] {
        ImGui::LogToBuffer();
        mods_page(model.get(), &ui.theme);
        // The text is copied before LogFinish, which empties the buffer.
        text = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
      });
    });
    return text;
  }
  // Where the widget with this id (computed from the window's id) is hovered.
  std::optional<ImVec2> locate(const char* window_name,
                               const std::function<ImGuiID(ImGuiID)>& id_in_window) {
    // A few frames let the window appear and its layout settle before its position and size are
    // read.
    for (int i = 0; i < 3; ++i) ui.frame(page());
    ImGuiWindow* window = find_window(window_name);
    if (!window) return std::nullopt;
    const ImGuiID id = id_in_window(window->ID);
    // Tries one point per frame, in columns of points 4 pixels apart, until ImGui reports the
    // wanted id as hovered. The middle column comes first, and the outer ones catch narrow widgets
    // near the edges. A widget that is scrolled out of sight is not found either, so an empty
    // result means only that no tried point reached it.
    for (float fx : {0.5f, 0.1f, 0.3f, 0.7f, 0.9f, 0.05f, 0.2f, 0.4f, 0.6f, 0.8f, 0.95f}) {
      const float x = window->Pos.x + fx * window->Size.x;
      for (float y = window->Pos.y + 2.0f; y < window->Pos.y + window->Size.y; y += 4.0f) {
        ui.frame(page(), ImVec2(x, y));
        if (GImGui->HoveredId == id) return ImVec2(x, y);
      }
    }
    return std::nullopt;
  }
  void click(const ImVec2& at) {
    // One more frame after the click lets the page draw itself with the state that the click
    // changed.
    ui.click(page(), at);
    ui.frame(page());
  }
  void click_button(const char* window_name, const char* label) {
    const std::optional<ImVec2> at = locate_item(ui, page(), window_name, label);
    // A failed ASSERT leaves only this helper, not the test that called it, though the test is
    // still marked as failed.
    ASSERT_TRUE(at.has_value()) << label;
    click(*at);
  }
};

TEST_F(LauncherModsFrames, FeatureSlotsChooseTheView) {
  model->mods_selected_feature = 9;  // beyond the host's list: the last one
  std::string text = shown();
  EXPECT_EQ(model->mods_view, 0) << "features first";
  EXPECT_EQ(model->mods_selected_feature, 2);
  // The line break after "Camera" keeps the search from stopping at a longer text that starts with
  // the same word, such as "Camera data". If that line were missing, its position would be npos,
  // the largest value, and the second comparison would fail.
  const size_t general = text.find("General"), camera = text.find("Camera\n"),
               interface = text.find("Interface");
  ASSERT_NE(general, std::string::npos) << text;
  EXPECT_LT(general, camera) << "the empty group first";
  EXPECT_LT(camera, interface);
  for (const char* part : {"Features", "Installed packages", "EXP", "DEV", "Overlay", "DEVELOPER",
                           "Overlay conflicts with Status Bars.", "Resource: hud/layout.toml",
                           "Also involved: lumetide.hud / hud.bars"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  // The bracketed state is text of the packages view, so finding it here would mean that both
  // views were drawn.
  EXPECT_EQ(text.find("[enabled]"), std::string::npos);

  fake.ops.set_feature_option = nullptr;  // four of the five: no Features view
  text = shown();
  EXPECT_EQ(model->mods_view, 1);
  for (const char* part : {"[enabled]", "[disabled]", "Enabled", "Look", "Show clock",
                           "Opacity", "License: MIT", "Needs a newer runtime."})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  EXPECT_EQ(text.find("Installed packages"), std::string::npos) << "no switch";
}

TEST_F(LauncherModsFrames, SparseTablesDrawWhatTheyHave) {
  // Every slot is null, so the page has to check each one before it calls it. The model keeps a
  // plain pointer to this local table and to the next one, so frames may be drawn only while the
  // test body runs.
  ModOps empty{};
  model->mod_ops = &empty;
  EXPECT_EQ(shown().find("Install"), std::string::npos) << "no package slots: no packages view";
  EXPECT_EQ(model->mods_view, 1);

  ModOps sparse{};  // packages only: no options, versions, removal or enabling
  sparse.user_data = fake.ops.user_data;
  sparse.package_count = fake.ops.package_count;
  sparse.get_package = fake.ops.get_package;
  model->mod_ops = &sparse;
  // The fake has an error text, but the sparse table has no slot through which to ask for it. The
  // page must use its general message.
  fake.error = "Store is read-only.";
  const std::string text = shown();
  EXPECT_NE(text.find("Better HUD"), std::string::npos);
  EXPECT_EQ(text.find("Show clock"), std::string::npos) << "no option slot: no options";
  click_button("##mod_detail", "Enabled");
  EXPECT_STREQ(model->mods_status, "The mod operation failed.") << "no slot, no last_error";
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(LauncherModsFrames, FailureBannerCountsPackages) {
  // The fake starts with two failures. Dropping the last one checks the singular wording and
  // leaves the reason for broken.orvpak listed. With none left, the banner has to disappear.
  EXPECT_NE(shown().find("2 mod packages could not be loaded"), std::string::npos);
  fake.load_failures.pop_back();
  const std::string text = shown();
  EXPECT_NE(text.find("1 mod package could not be loaded"), std::string::npos);
  EXPECT_NE(text.find("Manifest missing in broken.orvpak"), std::string::npos);
  fake.load_failures.clear();
  EXPECT_EQ(shown().find("could not be loaded"), std::string::npos);
}

TEST_F(LauncherModsFrames, SearchKeepsTheSelectedFeature) {
  model->mods_selected_feature = 1;
  search("overlay");
  std::string text = shown();
  EXPECT_EQ(model->mods_selected_feature, 1) << "hidden by the search, still selected";
  EXPECT_NE(text.find("3D camera controls"), std::string::npos) << "its details stay";
  // No feature matches now, so the list explains that it is the search that hides them.
  search("nothing like it");
  EXPECT_NE(shown().find("No matching features."), std::string::npos);
  // Options and file inputs belong to features, so they go too. The search is emptied as well, so
  // that the empty list is put down to missing features and not to a search without matches.
  fake.features.clear();
  fake.feature_options.clear();
  fake.file_slots.clear();
  search("");
  text = shown();
  EXPECT_NE(text.find("No mod features installed."), std::string::npos);
  EXPECT_NE(text.find("Install or select a feature to configure it."), std::string::npos);
}

TEST_F(LauncherModsFrames, DisableAllRefusedOnTheSecondRestoresTheFirst) {
  fake.refuse_feature = "cam.free";
  click_button("##test", "Disable all");
  // hud.bars is switched off, cam.free refuses, and hud.bars is switched on again. The refused
  // call is recorded too, and nothing after it is tried. The command thus either goes through or
  // puts back what it had already changed.
  const std::vector<std::string> expected = {"feature_enabled hud.bars 0", "feature_enabled cam.free 0",
                                             "feature_enabled hud.bars 1"};
  EXPECT_EQ(fake.calls, expected);
  EXPECT_NE(shown().find("Free Camera cannot be switched."), std::string::npos);
}

TEST_F(LauncherModsFrames, CameraFeatureRoutesToPlayerOnesControls) {
  model->mods_selected_feature = 1;
  const std::string text = shown();
  EXPECT_NE(text.find("This mod adds live camera input."), std::string::npos);
  EXPECT_NE(text.find("Camera data\n"), std::string::npos) << "required: no (optional)";
  EXPECT_NE(text.find("Extra folder (optional)"), std::string::npos);
  EXPECT_NE(text.find("Not selected"), std::string::npos);
  // Starts from another player, so the test can see the button set the index back to 0 as it
  // changes the view.
  model->current_player = 3;
  click_button("##mod_feature_detail", "Review Camera Bindings");
  EXPECT_EQ(model->view, kViewControllerConfig);
  EXPECT_EQ(model->current_player, 0);
}

TEST_F(LauncherModsFrames, FileInputsOfferTheirPatternsAndClear) {
  model->mods_selected_feature = 1;
  // Different file inputs can have buttons with the same label. The input's own id, here "rom", is
  // needed as a scope to tell them apart, which a search by label alone cannot do.
  const std::optional<ImVec2> select = locate("##mod_feature_detail", [](ImGuiID w) {
    return scoped_id(w, {"rom"}, "Select file");
  });
  ASSERT_TRUE(select.has_value());
  click(*select);
  // The click only leaves a request in g_picker_pending. picker_finish then plays the user's
  // choice, so no file dialog is needed. The patterns must arrive as separate entries, not as one
  // joined string.
  ASSERT_TRUE(g_picker_pending.active);
  EXPECT_EQ(g_picker_pending.patterns, (std::vector<std::string>{"*.a", "*.b"}));
  picker_finish("/games/cam.a");
  EXPECT_STREQ(model->mods_status, "Camera data verified. Changes apply on PLAY.");

  // This search is meant to run through all its points without a hit.
  const std::optional<ImVec2> required_clear = locate("##mod_feature_detail", [](ImGuiID w) {
    return scoped_id(w, {"rom"}, "Clear selection");
  });
  EXPECT_FALSE(required_clear.has_value()) << "a required input is never cleared";
  const std::optional<ImVec2> clear = locate("##mod_feature_detail", [](ImGuiID w) {
    return scoped_id(w, {"refuse"}, "Clear selection");
  });
  ASSERT_TRUE(clear.has_value());
  click(*clear);
  EXPECT_STREQ(model->mods_status, "The mod operation failed.") << "the host refused, no text";
}

TEST_F(LauncherModsFrames, RemovalAsksFirstThenMovesTheSelection) {
  model->mods_view = 1;
  model->mods_selected_package = 1;
  click_button("##mod_detail", "Remove");
  ImGuiWindow* modal = find_window("Remove mod package?");
  // ImGui keeps a window's record after it closes, so Active is what shows that the dialog was
  // drawn in the latest frame.
  ASSERT_TRUE(modal && modal->Active) << "the confirmation is open";
  EXPECT_TRUE(fake.calls.empty()) << "nothing removed before the confirmation";
  // The dialog's button has the same label as the one in the detail pane. Hashing it under the
  // dialog's own window id picks the right one.
  const std::optional<ImVec2> confirm = locate("Remove mod package?", [](ImGuiID w) {
    return ImHashStr("Remove", 0, w);
  });
  ASSERT_TRUE(confirm.has_value());
  click(*confirm);
  // One call naming both the package and its version: the page asks the host for exactly what was
  // selected. Afterwards the selection returns to index 0 and does not stay on whatever moved into
  // index 1.
  EXPECT_EQ(fake.calls, std::vector<std::string>{"remove lumetide.cam 0.3.0"});
  EXPECT_EQ(model->mods_selected_package, 0);
  EXPECT_EQ(fake.packages.size(), 2u);

  model->mods_selected_package = 7;  // gone: the first listed package
  shown();
  EXPECT_EQ(model->mods_selected_package, 0);
}

TEST_F(LauncherModsFrames, OnlyPackagesWithVersionsOfferTheCombo) {
  model->mods_view = 1;
  EXPECT_TRUE(locate_item(ui, page(), "##mod_detail", "##mod_version").has_value());
  // Only the selection changes between the two searches, so the missing combo is due to this
  // package.
  model->mods_selected_package = 1;
  EXPECT_FALSE(locate_item(ui, page(), "##mod_detail", "##mod_version").has_value());
}

TEST_F(LauncherModsFrames, LinksOpenOnlyWebAddressesAsOneArgument) {
  model->mods_view = 1;
  // The position is looked up once, while the address still makes this a link. Later rows reuse
  // the point, because a refused address leaves only plain text there.
  const std::optional<ImVec2> link = locate_item(ui, page(), "##mod_detail", "Project page");
  ASSERT_TRUE(link.has_value());
  // The refused rows cover other schemes and, in the last one, an address with the right scheme
  // but a space in it.
  struct Row {
    const char* url;
    bool opens;
  } rows[] = {{"https://example.org/hud", true}, {"http://example.org/a?b=c", true},
              {"file:///etc/passwd", false},     {"javascript:alert(1)", false},
              {"ftp://example.org/x", false},    {"https://a b", false}};
  for (const Row& row : rows) {
    // Cleared for every row, so a start caused by one address cannot count for the next.
    opened.clear();
    fake_put(fake.packages[0].source_url, row.url);
    click(*link);
    if (row.opens) {
      ASSERT_EQ(opened.size(), 1u) << row.url;
      // The address is an argument of its own and not part of a command line, so characters such
      // as ? and = arrive unchanged and no shell can split them.
      EXPECT_EQ(opened[0], (std::vector<std::string>{"xdg-open", row.url}));
    } else {
      EXPECT_TRUE(opened.empty()) << row.url;
      EXPECT_NE(shown().find("Project page"), std::string::npos) << "shown as plain text";
    }
  }
}

// The integer editor alone, in a window, under the option's id scope.
class LauncherModsIntegerEditor : public ::testing::Test {
 protected:
  HeadlessImGui ui;
  std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
  // Starts at 37, between two grid values, so a step shows both the addition and the snap. The
  // expected results below follow from a minimum of 0 and a step of 10.
  ModOption option = fake_option("opacity", "Opacity", "", kModOptionInteger, "37");
  // Gains one entry for each frame in which the editor returned true. Comparing the whole list
  // therefore also catches a value committed twice.
  std::vector<std::string> committed;

  std::function<void()> draw() {
    return [this] {
      HeadlessImGui::in_window([this] {
        char out[256];
        // The editor's widgets are hashed under the option's id. press() rebuilds the same chain,
        // so the two must be changed together.
        ImGui::PushID(option.id);
        if (mods_option_integer(model.get(), &option, out, sizeof out)) committed.push_back(out);
        ImGui::PopID();
      });
    };
  }
  // Moves the mouse along the middle of the first row, 3 pixels a frame, until the button is
  // hovered, and clicks there. The two frames before that make sure the window exists, and a
  // button that is not found fails the test.
  void press(const char* button) {
    for (int i = 0; i < 2; ++i) ui.frame(draw());
    ImGuiWindow* window = find_window("##test");
    ASSERT_NE(window, nullptr);
    const ImGuiID id = scoped_id(window->ID, {option.id, "##integer"}, button);
    for (float x = 260; x < 500; x += 3) {
      const float y = ImGui::GetFrameHeight() / 2.0f;
      ui.frame(draw(), ImVec2(x, y));
      if (GImGui->HoveredId == id) {
        ui.click(draw(), ImVec2(x, y));
        return;
      }
    }
    FAIL() << "no " << button << " button";
  }
};

TEST_F(LauncherModsIntegerEditor, StepThenSnapOntoTheGrid) {
  // The snap goes down and not to the nearest grid value, which would be 50.
  press("+");  // 37 + 10 = 47, committed on the grid from 0
  EXPECT_EQ(committed, std::vector<std::string>{"40"});
  // The next step starts from option.value, so the test has to store the result itself: 40 + 10 =
  // 50.
  fake_put(option.value, "40");  // the host took it
  press("+");
  EXPECT_EQ(committed.back(), "50");
}

TEST_F(LauncherModsIntegerEditor, NotANumberReadsAsTheMinimum) {
  fake_put(option.id, "nan_option");
  // The text counts as the minimum 0, and one step of 10 leads to 10, which is already on the
  // grid.
  fake_put(option.value, "lots");
  press("+");
  EXPECT_EQ(committed, std::vector<std::string>{"10"});
}

TEST_F(LauncherModsIntegerEditor, LowestMinimumStaysDefined) {
  fake_put(option.id, "wide_option");
  option.min = INT64_MIN;
  option.max = INT64_MAX;
  fake_put(option.value, "5");
  // The distance from the minimum to -5 is 9223372036854775803. Its remainder by 10 is 3, so the
  // value moves down to -8. For values from 0 up, that distance no longer fits a signed 64-bit
  // number, so a plain signed subtraction would overflow.
  press("-");  // -5, then onto the grid that starts at INT64_MIN
  EXPECT_EQ(committed, std::vector<std::string>{"-8"});
  // Already at the lowest value: the step has to stop there instead of wrapping round to a large
  // positive number.
  fake_put(option.value, "-9223372036854775808");
  press("-");
  EXPECT_EQ(committed.back(), "-9223372036854775808");
}

TEST_F(LauncherModsIntegerEditor, TypedNumberCommitsWhenTheFieldIsLeft) {
  fake_put(option.id, "typed_option");
  for (int i = 0; i < 2; ++i) ui.frame(draw());
  ui.click(draw(), ImVec2(300, ImGui::GetFrameHeight() / 2.0f));
  ui.type(draw(), "55");
  EXPECT_TRUE(committed.empty()) << "not while typing";
  // A click well away from the row takes the focus from the field, and that commits the number. 55
  // is snapped down to 50, just as a step is.
  ui.click(draw(), ImVec2(50, 600));
  EXPECT_EQ(committed, std::vector<std::string>{"50"});
}

// Two text editors: moving from one field straight into the other keeps what was typed in
// each.
class LauncherModsTextEditor : public ::testing::Test {
 protected:
  HeadlessImGui ui;
  std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
  ModOption options[2] = {fake_option("first", "First", "", kModOptionText, "alpha"),
                          fake_option("second", "Second", "", kModOptionText, "beta")};
  // Each entry joins the option's id and its text, so the comparison shows which field committed
  // as well as what and in which order.
  std::vector<std::string> committed;

  std::function<void()> draw() {
    return [this] {
      HeadlessImGui::in_window([this] {
        // Both editors are drawn in every frame, each under its own id and with its own output
        // buffer.
        for (const ModOption& o : options) {
          char out[256];
          ImGui::PushID(o.id);
          if (mods_option_text(model.get(), &o, out, sizeof out))
            committed.push_back(std::string(o.id) + "=" + out);
          ImGui::PopID();
        }
      });
    };
  }
  // Rows lie one frame height plus the item spacing apart. The point is far to the right, behind
  // the short text, so a click puts the cursor at the end and typing appends: "alpha" and "XY"
  // give "alphaXY".
  ImVec2 field_end(int row) {
    const float h = ImGui::GetFrameHeight();
    return ImVec2(480, row * (h + ImGui::GetStyle().ItemSpacing.y) + h / 2.0f);
  }
};

TEST_F(LauncherModsTextEditor, StraightFromOneFieldIntoAnother) {
  for (int i = 0; i < 2; ++i) ui.frame(draw());
  ui.click(draw(), field_end(0));
  ui.type(draw(), "XY");
  // This one click takes the focus from the first field and gives it to the second. The first must
  // still deliver its text, and nothing of it may turn up in the second.
  ui.click(draw(), field_end(1));
  ui.type(draw(), "Z");
  ui.click(draw(), ImVec2(50, 600));
  EXPECT_EQ(committed, (std::vector<std::string>{"first=alphaXY", "second=betaZ"}));
}

// With the ROM-patch card and two load failures above them, the lists keep their minimum:
// the failures scroll in their own region first, and only a shorter page scrolls as a whole.
TEST_F(LauncherModsFrames, PatchCardAndFailuresLeaveTheListsTheirRoom) {
  // With 260 to share, the failures get 60 and leave 200 for the rest. With 100, nothing would be
  // left over, so they stop at their minimum height, unless they want less than that: 40 stays 40.
  const struct {
    float wanted, shared, region;
  } helper[] = {
      {104.0f, 600.0f, 104.0f},  // room for everything
      {104.0f, 260.0f, 60.0f},   // the failures give way
      {104.0f, 100.0f, kModsFailureMinHeight},
      {40.0f, 100.0f, 40.0f},  // already below the minimum
  };
  for (const auto& row : helper) {
    SCOPED_TRACE(row.shared);
    EXPECT_FLOAT_EQ(mods_failure_list_height(row.wanted, row.shared), row.region);
  }
  // Too small a height is raised to the minimum, and a larger one passes through unchanged.
  EXPECT_FLOAT_EQ(mods_list_height(model.get(), 80.0f), kModsListMinHeight);
  EXPECT_FLOAT_EQ(mods_list_height(model.get(), 500.0f), 500.0f);

  model->offer.rom_patch_option = 1;
  // The page's body at 1100 x 880, at 1280 x 800 and in a tall window.
  const struct {
    float height;
    bool failures_scroll, page_scrolls;
  } rows[] = {{650.0f, true, false}, {570.0f, true, true}, {1000.0f, false, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.height);
    ImGui::GetIO().DisplaySize = ImVec2(1052.0f, row.height);
    // ImGui derives the scroll range from the content measured in the frame before, so several
    // frames are needed after each change of size.
    for (int i = 0; i < 5; ++i) ui.frame(page());
    ImGuiWindow* body = find_window("##test");
    ImGuiWindow* list = find_window("##mod_feature_list");
    ImGuiWindow* failures = find_window("##load_failures");
    ASSERT_TRUE(body && list && failures);
    EXPECT_GE(list->Size.y, kModsListMinHeight);
    // A scroll range above zero means that the content is taller than its region. At 650 only the
    // failures overflow, at 570 the page does too, and at 1000 neither does.
    EXPECT_EQ(failures->ScrollMax.y > 0.0f, row.failures_scroll);
    EXPECT_EQ(body->ScrollMax.y > 0.0f, row.page_scrolls);
  }
  // Leaves the display at this size and not at that of the last row.
  ImGui::GetIO().DisplaySize = ImVec2(1100.0f, 880.0f);
}

}  // namespace
}  // namespace launcher_test
