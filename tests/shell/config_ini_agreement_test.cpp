// config.ini has two readers of the [Launcher] section: the game shell (all its keys) and the
// host layer (the six assist keys). Both read through the common INI dialect with their own
// rules; on one file they must see the same assist values, whether the shell wrote the file
// or a player edited it (line ends of every kind, comments, spacing, a repeated section).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include "host/host_settings_file.h"
#include "host/host_window.h"
#include "shell/launcher_sections.h"
#include "test_support.h"

namespace velmora {
namespace {

struct Assist {
  bool tools;
  int multiplier, rewind_key, fast_key, rewind_pad, fast_pad;
  bool operator==(const Assist&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Assist& a) {
  return out << "tools=" << a.tools << " x" << a.multiplier << " keys " << a.rewind_key << "/"
             << a.fast_key << " pads " << a.rewind_pad << "/" << a.fast_pad;
}

// What the shell's reader makes of the file, in the host's terms: the host clamps the
// multiplier to 2..10 and takes any non-zero assist_tools as on, and where the shell's record
// says "the game decides" (-1, 0) the host has the game's launch defaults (on, 4).
Assist shell_view(const std::string& path) {
  LauncherConfig cfg;
  read_launcher_section(path, cfg);
  const int multiplier =
      cfg.assist_fast_forward_multiplier == 0 ? 4 : cfg.assist_fast_forward_multiplier;
  return {cfg.assist_tools != 0, std::clamp(multiplier, 2, 10), cfg.assist_rewind_key,
          cfg.assist_fast_key,   cfg.assist_rewind_pad,         cfg.assist_fast_pad};
}

Assist host_view(const std::string& path) {
  auto w = std::make_unique<HostWindow>();
  host_ini_read_assist(path, "Launcher", *w);
  return {w->assist_tools,    w->fast_forward_multiplier, w->assist_rewind_key,
          w->assist_fast_key, w->assist_rewind_pad,       w->assist_fast_pad};
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(ConfigIniAgreement, BothReadersSeeTheSameAssistValues) {
  test_support::ScratchDir dir("config_agreement");
  const std::string path = dir.file("config.ini");
  struct Row {
    const char* name;
    std::string text;
  };
  const Row rows[] = {
      {"CR LF, comments and spacing",
       "; player's notes\r\n[KeyMap]\r\nPause = P\r\n\r\n[Launcher]\r\n# assist\r\nassist_tools = "
       "1\r\n"
       "assist_fast_forward_multiplier=6\r\n   assist_rewind_key   =   44   \r\nassist_fast_key = "
       "45\r\n"
       "assist_rewind_pad = 100\r\nassist_fast_pad = 101\r\n[Touch]\r\npad_visible = 1\r\n"},
      {"lone CR line ends",
       "[Launcher]\rassist_tools = 0\rassist_fast_forward_multiplier = 25\rassist_fast_key = 7\r"},
      {"a repeated section: the later line wins in both",
       "[Launcher]\nassist_rewind_pad = 1\n[Solar]\nzip = 1\n[Launcher]\nassist_rewind_pad = 2\n"},
      {"numbers with trailing text",
       "[Launcher]\nassist_fast_key = 12abc\nassist_fast_forward_multiplier = -3\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    write_text(path, row.text);
    EXPECT_EQ(shell_view(path), host_view(path));
  }
}

TEST(ConfigIniAgreement, TheHostReadsWhatTheShellWrites) {
  test_support::ScratchDir dir("config_agreement_written");
  const std::string path = dir.file("config.ini");
  write_text(path, "[KeyMap]\r\nTurbo = Tab\r\n[Touch]\r\ntoggle_x = 0.5\r\n");
  LauncherConfig cfg;
  cfg.assist_tools = 0;
  cfg.assist_fast_forward_multiplier = 8;
  cfg.assist_rewind_key = 4;
  cfg.assist_fast_key = 5;
  cfg.assist_rewind_pad = 6;
  cfg.assist_fast_pad = 7;
  ASSERT_TRUE(write_launcher_section(path, cfg));
  const Assist expected{false, 8, 4, 5, 6, 7};
  EXPECT_EQ(host_view(path), expected);
  EXPECT_EQ(shell_view(path), expected);
}

// Where the two texts' rules differ, each reader keeps its own: the host cuts a value at '#'
// and opens a section whatever the header's case; the shell takes the value whole and wants
// "[Launcher]" exactly.
TEST(ConfigIniAgreement, EachReaderKeepsItsOwnRulesWhereTheTextsDiffer) {
  test_support::ScratchDir dir("config_agreement_rules");
  const std::string path = dir.file("config.ini");
  write_text(path, "[launcher]\nassist_fast_key = 9\n[Launcher]\nassist_rewind_key = 3 # three\n");
  EXPECT_EQ(host_view(path).fast_key, 9);
  EXPECT_EQ(shell_view(path).fast_key, 31) << "the lower-case header is another section";
  EXPECT_EQ(host_view(path).rewind_key, 3);
  LauncherConfig cfg;
  read_launcher_section(path, cfg);
  EXPECT_EQ(cfg.assist_rewind_key, 3) << "the number's reader stops at the blank";
  write_text(path, "[Launcher]\nrom_patch_path = a#b.ips\n");
  read_launcher_section(path, cfg);
  EXPECT_EQ(cfg.rom_patch_path, "a#b.ips");
}

}  // namespace
}  // namespace velmora
