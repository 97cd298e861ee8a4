// Shader presets: display names, hidden folders, the folder scan, matching a stored path,
// what choosing a preset stores, and the row's Folder button, which creates the folder and
// hands it to the desktop opener.
#include "launcher/pages/shader_presets.h"

#include <gtest/gtest.h>

#include "item_locator.h"
#include "launcher/display_settings.h"
#include "launcher/launcher_fixture.h"
#include "launcher/pages/main_frame.h"
#include "platform/desktop_open.h"

namespace launcher_test {
namespace {

// Follows a shader preset from a file on disk to the path kept in the settings. Real files are
// written under the fixture's executable folder, the scan turns them into names and full paths,
// and the path helpers turn a full path into the stored form and match it again. The last test
// clicks the Folder button with a recording function in place of the desktop opener, so no program
// is started.
class LauncherShaders : public LauncherFixture {
 protected:
  HeadlessImGui ui;
  fs::path shaders;
  void SetUp() override {
    LauncherFixture::SetUp();
    // Just the path is built here. The folder is not created, because the tests for a missing
    // folder depend on its absence.
    shaders = exe / "assets" / "shaders";
  }
  void preset(const std::string& relative) {
    // Creates the parent folders first, so nested names such as "crt/royale-fast.glslp" can be
    // written directly.
    fs::create_directories((shaders / relative).parent_path());
    write_text((shaders / relative).string(), "#version 330\n");
  }
};

std::vector<std::string> names_of(const std::vector<ShaderPreset>& presets) {
  std::vector<std::string> names;
  for (const ShaderPreset& p : presets) names.push_back(p.name);
  return names;
}

TEST_F(LauncherShaders, NamesAndHiddenPaths) {
  struct Case {
    const char* relative;
    const char* name;
  };
  // The extension is dropped, the separators "/", "-" and "_" become spaces and each word gets a
  // capital: "a/b/c.glsl" becomes "A B C". A bare ".." comes back unchanged.
  for (const Case& c : {Case{"crt/royale-fast.glslp", "Crt Royale Fast"},
                        Case{"royale-fast.glslp", "Royale Fast"},
                        Case{"lcd_grid.GLSL", "Lcd Grid"}, Case{"a/b/c.glsl", "A B C"},
                        Case{"..", ".."}}) {
    EXPECT_EQ(shader_preset_display_name(c.relative), c.name) << c.relative;
  }
  EXPECT_TRUE(shader_preset_is_hidden("_private/x.glsl"));
  EXPECT_TRUE(shader_preset_is_hidden(".git/x.glslp"));
  // A leading dot hides the file itself too, not just a folder above it.
  EXPECT_TRUE(shader_preset_is_hidden("crt/.old.glslp"));
  EXPECT_FALSE(shader_preset_is_hidden("crt/royale-fast.glslp"));
  EXPECT_TRUE(shader_preset_has_extension("/x/A.GlSlP"));
  EXPECT_FALSE(shader_preset_has_extension("/x/a.slangp"));
}

TEST_F(LauncherShaders, ScanListsVisiblePresetsByName) {
  EXPECT_TRUE(shader_presets_in(shaders.string()).empty()) << "no folder: only None is offered";
  preset("crt/royale-fast.glslp");
  preset("royale-fast.glslp");
  preset("_private/secret.glslp");
  preset(".git/objects/x.glsl");
  preset("notes.txt");
  preset("Bloom.glsl");
  const std::vector<ShaderPreset> found = shader_presets_in(shaders.string());
  // Written in a different order, so this also checks the sorting by display name. The underscore
  // and dot folders and the .txt file are left out.
  EXPECT_EQ(names_of(found), (std::vector<std::string>{"Bloom", "Crt Royale Fast", "Royale Fast"}));
  EXPECT_EQ(found[1].path, (shaders / "crt" / "royale-fast.glslp").string());
}

TEST_F(LauncherShaders, MatchingAndStoredPaths) {
  preset("crt/royale-fast.glslp");
  const ShaderPreset p{"Crt Royale Fast", (shaders / "crt" / "royale-fast.glslp").string()};
  EXPECT_FALSE(shader_preset_matches(p, ""));
  EXPECT_TRUE(shader_preset_matches(p, p.path.c_str()));
  // A stored path is relative while the scan gives full ones, so the match has to accept both
  // forms.
  EXPECT_TRUE(shader_preset_matches(p, "assets/shaders/crt/royale-fast.glslp")) << "as an asset path";
  EXPECT_FALSE(shader_preset_matches(p, "assets/shaders/crt/other.glslp"));

  // From the executable's folder as the working folder, the stored path starts with the
  // folder names; on the SUPER NINTENDO profile it is made from the shaders folder.
  EXPECT_EQ(shader_preset_stored_path(p.path, exe.string(), false), "assets/shaders/crt/royale-fast.glslp");
  EXPECT_EQ(shader_preset_stored_path(p.path, shaders.string(), true), "assets/shaders/crt/royale-fast.glslp");
  // The work folder lies beside the executable's folder, so the path climbs one level first.
  EXPECT_EQ(shader_preset_stored_path(p.path, work.string(), false),
            "../exe/assets/shaders/crt/royale-fast.glslp");
  EXPECT_EQ(shader_preset_stored_path(p.path, "", false), p.path) << "no base: the full path";
}

TEST_F(LauncherShaders, FolderButtonCreatesTheFolderAndOpensIt) {
  std::vector<std::vector<std::string>> opened;
  // Records the command in place of running it and reports success. It holds a reference to the
  // local list above.
  platform::desktop_open_set_starter([&](const std::vector<std::string>& argv) {
    opened.push_back(argv);
    return true;
  });
  auto m = make_model();
  m->offer.shader_option = 1;
  m->view = kViewSettings;
  auto draw = [&] { page_main_frame(m.get(), &ui.theme, 1100, 880); };
  const std::optional<ImVec2> folder = locate_item(ui, draw, "disp", "Folder");
  ASSERT_TRUE(folder.has_value());
  ui.click(draw, *folder);
  // Put back before the checks below, one of which can leave the test early, so the recorder does
  // not outlive the list it refers to.
  platform::desktop_open_set_starter({});
  // No preset was written in this test, so the click itself must have created the folder.
  EXPECT_TRUE(fs::is_directory(shaders));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], (std::vector<std::string>{"xdg-open", shaders.string()}));
  EXPECT_EQ(std::string(m->settings.shader_preset), "") << "opening chooses nothing";
}

}  // namespace
}  // namespace launcher_test
