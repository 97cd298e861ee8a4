// Desktop dialogs: open file, save file, select folder, message box. They run the desktop's
// own dialog program (zenity, else kdialog) as a child process with an argument vector when
// a display exists; otherwise they answer "unavailable" so callers fall back to their own
// UI. All four calls go through a replaceable table, so tests answer without a window.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class DialogStatus { kChosen, kCancelled, kUnavailable };

struct DialogAnswer {
  DialogStatus status = DialogStatus::kUnavailable;
  std::string path;  // the chosen path when status is kChosen
};

// One entry of a file-type filter: a description and patterns such as "*.gba".
struct DialogFilter {
  std::string description;
  std::vector<std::string> patterns;
};

struct FileDialogRequest {
  std::string title;
  std::string default_path;  // file or folder to start in; may be empty
  std::vector<DialogFilter> filters;
};

enum class MessageIcon { kInfo, kWarning, kError, kQuestion };
enum class MessageButtons { kOk, kOkCancel, kYesNo };
// kChosen: OK or Yes; kCancelled: Cancel, No or closed.
struct MessageRequest {
  std::string title;
  std::string text;
  MessageButtons buttons = MessageButtons::kOk;
  MessageIcon icon = MessageIcon::kInfo;
};

struct FileDialogTable {
  std::function<DialogAnswer(const FileDialogRequest&)> open_file;
  std::function<DialogAnswer(const FileDialogRequest&)> save_file;
  std::function<DialogAnswer(const FileDialogRequest&)> select_folder;
  std::function<DialogStatus(const MessageRequest&)> message_box;
  // Whether the desktop can show these dialogs at all (a display and a tool); an empty
  // entry answers no.
  std::function<bool()> available;
};

DialogAnswer dialog_open_file(const FileDialogRequest& request);
DialogAnswer dialog_save_file(const FileDialogRequest& request);
DialogAnswer dialog_select_folder(const FileDialogRequest& request);
DialogStatus dialog_message_box(const MessageRequest& request);
// Whether desktop dialogs can run here (the table's answer). A dialog can still fail to
// start afterwards; its answer then is kUnavailable.
bool dialog_available();

// The desktop implementation (zenity or kdialog).
FileDialogTable file_dialog_desktop_table();
// Replaces the table; an empty entry answers kUnavailable. Returns the previous table.
FileDialogTable file_dialog_set_table(FileDialogTable table);

// The dialog program in use: "zenity", "kdialog", or "" when there is no display or no tool.
enum class DialogTool { kNone, kZenity, kKdialog };
DialogTool dialog_tool_detect();

// Argument vectors handed to the tool (argv[0] included). Exposed for tests.
enum class DialogKind { kOpenFile, kSaveFile, kSelectFolder };
std::vector<std::string> dialog_tool_args(DialogTool tool, DialogKind kind,
                                          const FileDialogRequest& request);
std::vector<std::string> dialog_tool_message_args(DialogTool tool, const MessageRequest& request);

}  // namespace platform
