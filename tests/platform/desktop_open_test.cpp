// The desktop opener and the dialogs' availability check: which targets reach xdg-open and
// how (one argument, never a shell), what happens without a display or an opener, and the
// program lookup both share.
#include "platform/desktop_open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/file_dialog.h"
#include "platform/program_lookup.h"
#include "support/scoped_env.h"
#include "test_support.h"

namespace platform {
namespace {

using test_support::ScopedEnv;

// Checks three stages in turn: how a target is turned into an argument vector or refused, what
// desktop_open reports when the starter behind it is swapped, and how program lookup and dialog
// availability follow PATH and the display variables. The starter and the dialog table outlive a
// single test, so a test that replaces one puts it back before it ends.
TEST(DesktopOpen, OnlyWebAddressesAndExistingAbsolutePathsReachTheOpener) {
  test_support::ScratchDir dir("desktop_open");
  const std::string file = dir.file("notes.txt");
  // The unnamed stream is destroyed at the end of this statement, so the file is closed and on
  // disk before the table tests its path.
  std::ofstream(file) << "x";
  struct Case {
    std::string target;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.org/help?a=1&b=2", true},
      {"http://example.org", true},
      {dir.path.string(), true},
      {file, true},
      {"https://", false},
      {"HTTPS://example.org", false},
      {"https://example.org/a b", false},
      {"https://example.org/\nx", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.org", false},
      {"relative/folder", false},
      {"--help", false},
      {dir.file("missing"), false},
      {"", false},
      {"$(touch /tmp/x); ls", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // An empty vector means refusal. An accepted target comes back unchanged as one argument, so
    // the & in the first address needs no quoting.
    const std::vector<std::string> args = desktop_open_args(c.target);
    if (c.allowed) EXPECT_EQ(args, (std::vector<std::string>{"xdg-open", c.target}));
    else EXPECT_TRUE(args.empty());
  }
}

TEST(DesktopOpen, StarterSeesTheVectorAndRefusalsNeverStartIt) {
  std::vector<std::vector<std::string>> started;
  // The lambda holds started by reference, so it must be replaced before that vector goes out of
  // scope.
  desktop_open_set_starter([&](const std::vector<std::string>& argv) {
    started.push_back(argv);
    return true;
  });
  EXPECT_EQ(desktop_open("https://example.org/a;b|c"), OpenResult::kStarted);
  EXPECT_EQ(desktop_open("mailto:someone@example.org"), OpenResult::kRefused);
  desktop_open_set_starter([](const std::vector<std::string>&) { return false; });
  EXPECT_EQ(desktop_open("/"), OpenResult::kUnavailable);
  // An empty function brings the built-in starter back, which the display check below relies on.
  desktop_open_set_starter({});
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", "https://example.org/a;b|c"}));

  // The real starter without a display starts nothing.
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  EXPECT_EQ(desktop_open("/"), OpenResult::kUnavailable);
}

TEST(DesktopOpen, ProgramLookupAndDialogAvailability) {
  test_support::ScratchDir dir("program_lookup");
  const std::string tool = dir.file("zenity");
  std::ofstream(tool) << "#!/bin/sh\nexit 1\n";
  // The relative entry comes first, yet the lookup must return the absolute path from the second
  // one.
  ScopedEnv path("PATH", ("relative:" + dir.path.string()).c_str());
  EXPECT_EQ(find_program("zenity"), "") << "not executable";
  ::chmod(tool.c_str(), 0755);
  EXPECT_EQ(find_program("zenity"), tool);
  EXPECT_EQ(find_program(""), "");

  ScopedEnv display("DISPLAY", ":0");
  EXPECT_TRUE(file_dialog_desktop_table().available());
  path.set(std::string("/nonexistent"));
  EXPECT_FALSE(file_dialog_desktop_table().available()) << "no dialog tool";
  // The tool can be found again, so the missing display is the only reason left for a refusal.
  path.set(dir.path.string());
  display.set(std::nullopt);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  EXPECT_FALSE(file_dialog_desktop_table().available()) << "no display";

  const FileDialogTable previous = file_dialog_set_table({});
  EXPECT_FALSE(dialog_available()) << "an empty entry answers no";
  file_dialog_set_table(previous);
}

}  // namespace
}  // namespace platform
