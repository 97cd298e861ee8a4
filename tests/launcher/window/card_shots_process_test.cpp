// Every console's cards in whole runs under a private X server, with the shipped fonts
// beside the test host: at 1100 x 880, at 1280 x 800 and at the smallest window the fitting
// rule gives (820 x 600, where the page is also turned down by the wheel) the script takes a
// screenshot and
// lists every window's rectangle and how far its content reached. Each card must be there,
// lie inside the window and inside every region that holds it (or within the reach of that
// region's scrolling), hold all its content (a table or button wider than the card is cut
// by the card's clipping and shows here as content beyond the card's work area), and be
// drawn in the picture: its frame differs from its fill on both sides, and the strip of
// padding at its right edge, where cut content would show, is plain fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_display.h"
#include "launcher/launcher_fixture.h"
#include "launcher/window/launcher_process.h"
#include "launcher/window/screenshot.h"

namespace launcher_test {
namespace {

struct WindowRect {
  std::string name;
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  int work_right = 0, content_right = 0, padding = 0, scroll_y = 0, scroll_max_y = 0;
};

std::vector<WindowRect> read_rects(const std::string& path) {
  std::vector<WindowRect> rects;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.rfind('\t');
    if (tab == std::string::npos) continue;
    WindowRect r;
    r.name = line.substr(0, tab);
    std::istringstream fields(line.substr(tab + 1));
    fields >> r.left >> r.top >> r.right >> r.bottom >> r.work_right >> r.content_right >>
        r.padding >> r.scroll_y >> r.scroll_max_y;
    if (fields) rects.push_back(r);
  }
  return rects;
}

// A child window's name ends in "/<id>_<8 hex digits>".
bool names_card(const std::string& name, const std::string& id) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return false;
  const std::string last = name.substr(slash + 1);
  return last.size() == id.size() + 9 && last.compare(0, id.size() + 1, id + "_") == 0;
}

int difference(const Rgb& a, const Rgb& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// Every check on one card of one screenshot; the failures as text ("" when it passes).
std::string card_faults(const std::vector<WindowRect>& rects, const Png& png, const std::string& id) {
  std::ostringstream faults;
  const WindowRect* card = nullptr;
  for (const WindowRect& r : rects)
    if (names_card(r.name, id)) card = &r;
  if (!card) return "not drawn";
  const WindowRect& c = *card;
  // Turned up out of sight in a region that scrolls, a card is not outside the window: that
  // region holds it and shows the rest.
  bool scrolled = false;
  for (const WindowRect& a : rects)
    if (a.scroll_y > 0 && c.name.compare(0, a.name.size() + 1, a.name + "/") == 0) scrolled = true;
  if (c.left < 0 || (c.top < 0 && !scrolled) || c.right > png.width)
    faults << "outside the window (" << c.left << "," << c.top << " to " << c.right << ")\n";
  if (c.content_right > c.work_right + 1)
    faults << "content reaches x=" << c.content_right << " past its work area's edge x="
           << c.work_right << "\n";
  // The regions holding it: never scrolled sideways; scrolling a region (or one inside it)
  // down as far as it goes must bring the card's bottom into view.
  std::vector<const WindowRect*> holders;
  for (const WindowRect& a : rects)
    if (a.name.size() < c.name.size() && c.name.compare(0, a.name.size() + 1, a.name + "/") == 0)
      holders.push_back(&a);
  int visible_top = c.top, visible_bottom = c.bottom;
  for (const WindowRect* a : holders) {
    if (c.left < a->left || c.right > a->work_right + a->padding + 1)
      faults << "wider than " << a->name << " (" << c.left << ".." << c.right << " in "
             << a->left << ".." << a->work_right + a->padding << ")\n";
    int reach = 0;
    for (const WindowRect* inner : holders)
      if (inner->name.size() >= a->name.size()) reach += inner->scroll_max_y - inner->scroll_y;
    if (c.bottom - reach > a->bottom + 1)
      faults << "its bottom y=" << c.bottom << " stays below what " << a->name << " shows\n";
    visible_top = std::max(visible_top, a->top);
    visible_bottom = std::min(visible_bottom, a->bottom);
  }
  visible_bottom = std::min(visible_bottom, png.height);
  if (visible_bottom - visible_top < 48) {
    faults << "only " << visible_bottom - visible_top << " rows of it on screen\n";
    return faults.str();
  }
  // A card that scrolls (the game card filling its column in a small window) has its scroll
  // bar, ImGui's 14 pixels, at its right edge: its fill and padding strip lie left of it.
  const int bar = c.scroll_max_y > 0 ? 14 : 0;
  int frame_rows = 0, rows = 0, cut_pixels = 0;
  for (int y = visible_top + 16; y < visible_bottom - 16; y += 2) {
    ++rows;
    const Rgb fill_left = png.at(c.left + 5, y), fill_right = png.at(c.right - 6 - bar, y);
    if (difference(png.at(c.left, y), fill_left) >= 9 &&
        difference(png.at(c.right - 1, y), fill_right) >= 9)
      ++frame_rows;
    for (int x = c.work_right + 2; x <= c.right - 14 - bar; ++x)
      if (!png.at(x, y).near(fill_right, 6)) ++cut_pixels;
  }
  if (frame_rows < rows) faults << "its frame shows on " << frame_rows << " of " << rows << " rows\n";
  if (cut_pixels > 0) faults << cut_pixels << " pixels drawn in its right padding (cut content)\n";
  return faults.str();
}

// A region that scrolls inside another region that scrolls (the window's own 8 pixels
// aside) puts two scroll bars side by side when both end at the same right edge; the pairs
// as text ("" when there is none).
std::string scroll_bars_side_by_side(const std::vector<WindowRect>& rects) {
  std::string pairs;
  for (const WindowRect& outer : rects) {
    if (outer.scroll_max_y <= 0 || outer.name.find('/') == std::string::npos) continue;
    for (const WindowRect& inner : rects)
      if (inner.scroll_max_y > 0 && inner.name.size() > outer.name.size() &&
          inner.name.compare(0, outer.name.size() + 1, outer.name + "/") == 0 &&
          std::abs(inner.right - outer.right) <= 24)
        pairs += inner.name + " inside " + outer.name + "\n";
  }
  return pairs;
}

// The shots of one size: the page as it opens; at the smallest window, where pages scroll,
// also turned a little down and turned to the end.
std::vector<std::string> shots_of(int width, int height) {
  if (width == 820 && height == 600) return {"", "_mid", "_end"};
  return {""};
}

// The wheel turns before a shot, on both halves of the page (a column each on a dashboard):
// 3 notches for the middle, and to the end four times over, as the page grows while its
// cards appear.
std::string turns_before(const std::string& shot, int width, int height) {
  const std::string y = "," + std::to_string(height / 2) + ",";
  auto turn = [&](int notches, int times) {
    std::string turns;
    for (int i = 0; i < times; ++i)
      turns += ";wheel:" + std::to_string(width / 4) + y + std::to_string(notches) + ";wheel:" +
               std::to_string(width * 3 / 4) + y + std::to_string(notches) + ";wait:1";
    return turns;
  };
  if (shot == "_mid") return turn(-3, 1);
  if (shot == "_end") return turn(-40, 4);
  return "";
}

class LauncherCardShotsProcess : public host_test::OnPrivateDisplay<LauncherFixture> {
 protected:
  test_support::ScratchDir dir{"launcher_card_shots"};

  void SetUp() override {
    LauncherFixture::SetUp();
    ASSERT_ON_PRIVATE_DISPLAY();
    ASSERT_TRUE(fs::exists(fs::path(VELMORA_BUILD_DIR) / "bin/assets/fonts/LatoLatin-Regular.ttf"))
        << "the shipped UI font, built beside the programs";
  }
};

TEST_F(LauncherCardShotsProcess, EachCardIsDrawnWholeAt1100x880And1280x800And820x600) {
  const std::string cartridge = dir.file("cart.gb");
  write_text(cartridge, std::string(32768, '\0'));
  struct Page {
    const char* name;
    std::vector<std::string> args;
    const char* view;
    std::vector<std::string> cards;
    // Also checked at 820 x 600, where the page scrolls: the cards that share the first
    // screen with them.
    std::vector<std::string> small_cards;
  };
  const Page pages[] = {
      {"gba_dashboard", {"--save", dir.file("lmt.sav")}, "dashboard", {"game", "player0"}, {"game", "player0"}},
      {"gba_settings", {}, "settings", {"disp", "audio", "system", "hotkeys"}, {"disp", "audio"}},
      {"gba_controller", {}, "controller", {"cfg_src", "cfg_binds"}, {"cfg_src", "cfg_binds"}},
      {"psx_dashboard", {"--profile", "psx"}, "dashboard", {"player0", "player1", "mcp0", "mcp1"},
       {"game", "player0"}},
      {"n64_dashboard", {"--profile", "n64", "--tpak", cartridge}, "dashboard", {"player0", "pak0"},
       {"game", "player0"}},
      {"nds_dashboard", {"--profile", "nds", "--identity"}, "dashboard", {"identity"}, {"game", "player0"}},
      {"psx_settings", {"--profile", "psx", "--players", "4"}, "settings", {"input"}, {"disp"}},
      {"nds_settings", {"--profile", "nds"}, "settings", {"input"}, {"disp"}},  // the virtual stylus
      {"psx_controller", {"--profile", "psx"}, "controller", {"cfg_src", "cfg_binds"}, {"cfg_src", "cfg_binds"}},
      {"n64_controller", {"--profile", "n64", "--tpak", cartridge}, "controller", {"cfg_src", "cfg_pak"},
       {"cfg_src", "cfg_pak"}},
      {"nes_controller", {"--profile", "nes", "--mods"}, "controller", {"cfg_src", "cfg_camera"},
       {"cfg_src", "cfg_camera"}},
  };
  const int sizes[][2] = {{1100, 880}, {1280, 800}, {820, 600}};
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    // Each page in a folder of its own: the consoles' binding files share names.
    const fs::path folder = dir.path / page.name;
    fs::create_directories(folder / "bin");
    const std::string host = install_program("launcher_host", folder);
    fs::create_directory_symlink(fs::path(VELMORA_BUILD_DIR) / "bin/assets", folder / "assets");
    // Names relative to the host's folder keep the script within its 2,047 characters.
    std::string script = std::string("view:") + page.view;
    for (const auto& size : sizes) {
      const std::string name = std::to_string(size[0]) + "x" + std::to_string(size[1]);
      // The pointer rests on the header's empty middle: no tooltip covers a card.
      const std::string shoot = ";click:" + std::to_string(size[0] / 2) + ",8;wait:4;shot:";
      script += ";size:" + name;
      for (const std::string& shot : shots_of(size[0], size[1]))
        script += turns_before(shot, size[0], size[1]) + shoot + name + shot + ".png;rects:" + name +
                  shot + ".txt";
    }
    ProcessEnv env = {{"ZPH_SCRIPT", script + ";quit"}, {"PATH", (folder / "bin").string()}};
#if defined(__SANITIZE_ADDRESS__)
    env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");  // the GL driver SDL unloads, as elsewhere
#endif
    ProcessResult r = run_process(host, page.args, folder, env);
    EXPECT_FALSE(r.timed_out);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const auto& size : sizes) {
      const std::string stem = (folder / (std::to_string(size[0]) + "x" + std::to_string(size[1]))).string();
      SCOPED_TRACE(stem);
      // Each card whole in the page as it opens, or where the page is turned to.
      std::vector<std::pair<Png, std::vector<WindowRect>>> shots;
      for (const std::string& shot : shots_of(size[0], size[1])) {
        shots.emplace_back(read_png(stem + shot + ".png"), read_rects(stem + shot + ".txt"));
        ASSERT_EQ(shots.back().first.width, size[0]) << r.err;
        ASSERT_EQ(shots.back().first.height, size[1]);
        ASSERT_FALSE(shots.back().second.empty()) << r.err;
        EXPECT_EQ(scroll_bars_side_by_side(shots.back().second), "") << shot;
      }
      std::vector<std::string> cards = page.cards;
      if (shots.size() > 1) cards.insert(cards.end(), page.small_cards.begin(), page.small_cards.end());
      for (const std::string& card : cards) {
        std::string faults;
        bool whole = false;
        for (const auto& [png, rects] : shots) {
          const std::string seen = card_faults(rects, png, card);
          whole = whole || seen.empty();
          faults += "[" + seen + "]";
        }
        EXPECT_TRUE(whole) << card << " in each shot: " << faults;
      }
    }
  }
}

}  // namespace
}  // namespace launcher_test
