// The system page over the game shell's real BIOS check, in headless frames: a BIOS of the
// wrong size chosen while none is set keeps the path empty, and the check's message is
// drawn under the BIOS row in the warning colour; a good BIOS is kept and shown, and Clear
// removes it.
#include "launcher/pages/system_page.h"

#include "fake_desktop.h"
#include "launcher/bios_selection.h"
#include "launcher/pages/main_frame.h"
#include "launcher/pickers.h"
#include "launcher/window/item_locator.h"
#include "launcher_fixture.h"
#include "shell/launcher_pass.h"

namespace launcher_test {
namespace {

std::string g_expected_bios_sha1;

int32_t shell_check(const char* path, BiosStatus* status) {
  return velmora::verify_bios_for_launcher_with(path, status, g_expected_bios_sha1);
}

class LauncherSystemPage : public LauncherFixture {
 protected:
  HeadlessImGui ui;
  FakeDesktop desktop{true};
  std::unique_ptr<LauncherModel> m;
  void SetUp() override {
    LauncherFixture::SetUp();
    descriptor.bios_verify = &shell_check;
    g_expected_bios_sha1 = sha1_hex(std::vector<uint8_t>(16384, 0x5A));
    m = make_model();
    m->view = kViewSettings;
  }
  std::function<void()> draw() {
    return [this] { page_main_frame(m.get(), &ui.theme, 1100, 880); };
  }
  void choose(const std::string& path) {
    desktop.answer = {platform::DialogStatus::kChosen, path};
    const std::optional<ImVec2> browse = locate_item(ui, draw(), "system", "Browse");
    ASSERT_TRUE(browse.has_value());
    ui.click(draw(), *browse);
    ui.frame(draw());
  }
  // The glyph vertices of the system card drawn in this colour.
  int vertices_in(const ThemeColor& c) {
    ImGuiWindow* card = find_window("system");
    if (!card) return 0;
    const ImU32 packed = ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, c.a));
    int count = 0;
    for (const ImDrawVert& v : card->DrawList->VtxBuffer) count += v.col == packed;
    return count;
  }
};

TEST_F(LauncherSystemPage, AShortBiosKeepsThePathEmptyAndSaysWhy) {
  ui.frame(draw());
  EXPECT_STREQ(system_page_bios_value(m.get()), "Retail GBA BIOS required");
  const std::string short_bios = write_bios("short.bin", 16383);
  choose(short_bios);
  EXPECT_EQ(desktop.asked.back().title, "Select Game Boy Advance BIOS (gba_bios.bin)");
  EXPECT_STREQ(m->settings.bios_path, "");
  const SystemPageMessage line = system_page_message(m.get());
  EXPECT_EQ(line.text, "BIOS size mismatch: expected 16384 bytes, got 16383");
  EXPECT_TRUE(line.warning);
  EXPECT_GT(vertices_in(ui.theme.warn), 0) << "drawn in the warning colour";
  EXPECT_EQ(vertices_in(ui.theme.ok), 0);
}

TEST_F(LauncherSystemPage, AGoodBiosIsShownAndClearRemovesIt) {
  const std::string good = write_bios("gba_bios.bin");
  choose(good);
  EXPECT_EQ(std::string(m->settings.bios_path), good);
  EXPECT_EQ(system_page_message(m.get()).text, "Retail Game Boy Advance BIOS verified (16 KB).");
  EXPECT_FALSE(system_page_message(m.get()).warning);
  EXPECT_GT(vertices_in(ui.theme.ok), 0);
  EXPECT_EQ(vertices_in(ui.theme.warn), 0);

  const std::optional<ImVec2> clear = locate_item(ui, draw(), "system", "Clear");
  ASSERT_TRUE(clear.has_value());
  ui.click(draw(), *clear);
  EXPECT_STREQ(m->settings.bios_path, "") << "this console has no BIOS of its own to keep";
  EXPECT_FALSE(m->bios_ok);
  EXPECT_STREQ(system_page_bios_value(m.get()), "Retail GBA BIOS required");
}

}  // namespace
}  // namespace launcher_test
