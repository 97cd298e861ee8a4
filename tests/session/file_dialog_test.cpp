/*
 * Checks how dialog requests become zenity and kdialog argument lists, and how a tool's output and
 * exit code become an answer. The argument tests compare whole lists and start no process. The
 * desktop test runs a scripted zenity found through a replaced PATH, and the last test swaps in a
 * table of lambdas behind the dialog_* functions. Environment variables and the installed table
 * are process-wide, so each test that changes them has to put them back.
 */
#include "platform/file_dialog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "session_test_util.h"
#include "test_support.h"

namespace platform {
namespace {

using test_support::ScopedEnv;

// Holds the awkward values: a path starting with a dash, which could pass for an option, and a
// filter name containing '|', which both tools use as a separator.
FileDialogRequest rom_request() {
  FileDialogRequest r;
  r.title = "Select the game ROM (.gba)";
  r.default_path = "-odd/start.gba";
  r.filters = {{"GBA ROM (*.gba|*.GBA)", {"*.gba", "*.GBA"}}, {"All Files (*.*)", {"*.*"}}};
  return r;
}

TEST(FileDialog, ZenityArgumentsKeepEveryValueInsideItsOption) {
  const auto args = dialog_tool_args(DialogTool::kZenity, DialogKind::kOpenFile, rom_request());
  const std::vector<std::string> expected = {
      "zenity",
      "--file-selection",
      "--title=Select the game ROM (.gba)",
      "--filename=-odd/start.gba",
      "--file-filter=GBA ROM (*.gba/*.GBA) | *.gba *.GBA",  // '|' would split the filter
      "--file-filter=All Files (*.*) | *.*",
  };
  EXPECT_EQ(args, expected);

  // An empty request adds no title, file name or filter option.
  const auto save = dialog_tool_args(DialogTool::kZenity, DialogKind::kSaveFile, {});
  EXPECT_EQ(save, (std::vector<std::string>{"zenity", "--file-selection", "--save"}));
  FileDialogRequest folder = rom_request();
  const auto dir = dialog_tool_args(DialogTool::kZenity, DialogKind::kSelectFolder, folder);
  // The mode switch comes directly after --file-selection, ahead of the title. Filters are dropped
  // for folders even though the request carries them.
  EXPECT_EQ(dir[2], "--directory");
  for (const std::string& a : dir) EXPECT_EQ(a.rfind("--file-filter", 0), std::string::npos);

  // zenity reads message text as markup by default; --no-markup makes it show <b> literally.
  MessageRequest m{"GBA BIOS", "<b>size</b> mismatch", MessageButtons::kOk, MessageIcon::kError};
  EXPECT_EQ(dialog_tool_message_args(DialogTool::kZenity, m),
            (std::vector<std::string>{"zenity", "--error", "--title=GBA BIOS",
                                      "--text=<b>size</b> mismatch", "--no-markup"}));
}

TEST(FileDialog, KdialogArgumentsNeverStartAPositionalWithADash) {
  // kdialog takes the start path as a separate argument, so ./ is put before the leading dash. Its
  // filters list the patterns first, then '|' and the name, with a newline between filters.
  const auto args = dialog_tool_args(DialogTool::kKdialog, DialogKind::kOpenFile, rom_request());
  const std::vector<std::string> expected = {
      "kdialog", "--title", "Select the game ROM (.gba)", "--getopenfilename", "./-odd/start.gba",
      "*.gba *.GBA|GBA ROM (*.gba/*.GBA)\n*.*|All Files (*.*)"};
  EXPECT_EQ(args, expected);
  const auto folder = dialog_tool_args(DialogTool::kKdialog, DialogKind::kSelectFolder, {});
  // With no default path the positional slot is still filled, with the current folder.
  EXPECT_EQ(folder, (std::vector<std::string>{"kdialog", "--getexistingdirectory", "."}));

  // OK/Cancel is built from the yes/no box by renaming its two buttons.
  MessageRequest m{"Quit", "Leave?", MessageButtons::kOkCancel, MessageIcon::kQuestion};
  EXPECT_EQ(dialog_tool_message_args(DialogTool::kKdialog, m),
            (std::vector<std::string>{"kdialog", "--title", "Quit", "--yesno", "Leave?",
                                      "--yes-label", "OK", "--no-label", "Cancel"}));
}

TEST(FileDialog, NoDisplayMeansUnavailable) {
  ScopedEnv display("DISPLAY", std::nullopt);
  // An empty value counts as no display.
  ScopedEnv wayland("WAYLAND_DISPLAY", "");
  EXPECT_EQ(dialog_tool_detect(), DialogTool::kNone);
  // The table can still be called without a tool; its entries answer kUnavailable.
  const FileDialogTable desktop = file_dialog_desktop_table();
  EXPECT_EQ(desktop.open_file(rom_request()).status, DialogStatus::kUnavailable);
  EXPECT_EQ(desktop.select_folder({}).status, DialogStatus::kUnavailable);
  EXPECT_EQ(desktop.message_box({}), DialogStatus::kUnavailable);
}

// A stand-in dialog program: records its arguments, prints an answer, exits with a code.
struct FakeTool {
  test_support::ScratchDir dir{"fake_zenity"};
  // Initialised from dir, so it must stay declared after it.
  std::string args_file = dir.file("args.txt");
  // Each call replaces the script, but the script appends to args_file, so arguments pile up over
  // several runs. The answer sits inside single quotes and must not contain one.
  void install(const std::string& answer, int exit_code) {
    const std::string script = dir.file("zenity");
    std::ofstream out(script);
    out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << args_file << "'; done\n"
        << "printf '%s\\n' '" << answer << "'\nexit " << exit_code << "\n";
    // Closing flushes the script to disk before anything tries to run it.
    out.close();
    ::chmod(script.c_str(), 0755);
  }
  std::string recorded() {
    std::ifstream in(args_file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST(FileDialog, DesktopTableRunsTheToolWithoutAShell) {
  FakeTool tool;
  // With only the scratch folder on PATH, a zenity or kdialog installed on the machine cannot be
  // picked up.
  ScopedEnv path("PATH", tool.dir.path.string());
  ScopedEnv display("DISPLAY", ":99");
  tool.install("/games/my rom.gba", 0);
  ASSERT_EQ(dialog_tool_detect(), DialogTool::kZenity);
  const FileDialogTable desktop = file_dialog_desktop_table();

  FileDialogRequest r;
  // A shell would expand this and split it at the semicolon; passed directly, it arrives as one
  // unchanged argument.
  r.title = "$(touch pwned); echo hi";
  const DialogAnswer chosen = desktop.open_file(r);
  EXPECT_EQ(chosen.status, DialogStatus::kChosen);
  // The script ends its answer with a newline, which must be stripped, while the space inside the
  // path stays.
  EXPECT_EQ(chosen.path, "/games/my rom.gba");
  EXPECT_EQ(tool.recorded(), "--file-selection\n--title=$(touch pwned); echo hi\n");
  EXPECT_FALSE(std::ifstream(tool.dir.file("pwned")).good());

  // Exit code 1 means the user cancelled; another failure code, here 5, means the dialog could not
  // be used.
  tool.install("", 1);
  EXPECT_EQ(desktop.save_file(r).status, DialogStatus::kCancelled);
  tool.install("", 5);
  EXPECT_EQ(desktop.select_folder(r).status, DialogStatus::kUnavailable);
  // A message box prints no path, so exit code 0 alone counts as chosen.
  tool.install("", 0);
  EXPECT_EQ(desktop.message_box({"t", "x", MessageButtons::kOk, MessageIcon::kInfo}),
            DialogStatus::kChosen);
  tool.install("", 1);
  EXPECT_EQ(desktop.message_box({"t", "x", MessageButtons::kYesNo, MessageIcon::kQuestion}),
            DialogStatus::kCancelled);
}

TEST(FileDialog, InjectedTableAnswersEveryCall) {
  FileDialogTable t;
  std::string seen;
  t.open_file = [&](const FileDialogRequest& r) {
    seen += "open:" + r.title + ";";
    return DialogAnswer{DialogStatus::kChosen, "/a.gba"};
  };
  t.save_file = [&](const FileDialogRequest&) {
    return DialogAnswer{DialogStatus::kCancelled, ""};
  };
  t.message_box = [&](const MessageRequest& r) {
    seen += "box:" + r.text + ";";
    return DialogStatus::kCancelled;
  };
  // The lambdas refer to the local string seen, so the previous table must be back in place before
  // this test returns. The checks in between are EXPECTs, which let a failing run still reach that
  // step.
  const FileDialogTable previous = file_dialog_set_table(t);
  FileDialogRequest r;
  r.title = "T";
  EXPECT_EQ(dialog_open_file(r).path, "/a.gba");
  EXPECT_EQ(dialog_save_file(r).status, DialogStatus::kCancelled);
  EXPECT_EQ(dialog_select_folder(r).status, DialogStatus::kUnavailable);  // no entry
  EXPECT_EQ(dialog_message_box({"c", "hello", MessageButtons::kOk, MessageIcon::kInfo}),
            DialogStatus::kCancelled);
  EXPECT_EQ(seen, "open:T;box:hello;");
  file_dialog_set_table(previous);
}

}  // namespace
}  // namespace platform
