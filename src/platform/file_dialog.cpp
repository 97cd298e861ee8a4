/*
 * Shows desktop dialogs by running zenity or kdialog and reading the answer from its exit code and
 * standard output. Each public dialog call copies the shared table and calls one entry; the
 * default entries lead to run_file_dialog or run_message_box, which detect the tool, build its
 * arguments and block in run_tool until it exits. Exit code 0 means accepted and 1 cancelled;
 * other outcomes become kUnavailable.
 */
#include "platform/file_dialog.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/program_lookup.h"

extern char** environ;

namespace platform {

namespace {

// Guards g_table, which current_table and file_dialog_set_table may touch from different threads.
std::mutex g_table_mutex;
FileDialogTable g_table = file_dialog_desktop_table();

// A dialog answer is one path; more than this is not an answer.
constexpr size_t kMaxToolOutput = 64 * 1024;

bool env_nonempty(const char* name) {
  const char* v = std::getenv(name);
  return v && v[0] != '\0';
}

std::string program_for(DialogTool tool) {
  switch (tool) {
    case DialogTool::kZenity: return find_program("zenity");
    case DialogTool::kKdialog: return find_program("kdialog");
    case DialogTool::kNone: break;
  }
  return {};
}

// The defaults describe a tool that never ran. With started true and exit_code still -1, the tool
// ran but gave no normal exit code.
struct ToolRun {
  bool started = false;
  int exit_code = -1;
  std::string output;
};

// Starts the tool with an argument vector (no shell), stdin and stderr on the null device,
// and collects its standard output.
ToolRun run_tool(const std::string& program, const std::vector<std::string>& args) {
  ToolRun run;
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the child, apart from the copy made as its stream 1.
  // A stray write end there could hold the pipe open after the tool is done.
  if (::pipe2(fds, O_CLOEXEC) != 0) return run;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return run;
  }
  run.started = true;

  char buf[4096];
  // The loop ends when the last write end closes, which is why the parent closes fds[1] right
  // after the spawn; with its own copy open, read would never report the end.
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Output past the limit is still read but dropped, so the tool cannot block on a full pipe.
    // With 65000 bytes held and 4096 read, only 65536 - 65000 = 536 are appended.
    if (run.output.size() < kMaxToolOutput)
      run.output.append(buf, size_t(n) < kMaxToolOutput - run.output.size()
                                 ? size_t(n)
                                 : kMaxToolOutput - run.output.size());
  }
  ::close(fds[0]);

  // Waiting comes after draining the pipe: a tool with much output would otherwise block in its
  // write while the parent waits for its exit.
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return run;
  }
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Text that a tool would read as syntax is replaced, never interpreted.
std::string scrub(const std::string& text, const char* bad, char with) {
  std::string out = text;
  // strchr also matches the terminating zero of bad, so the extra test keeps a zero byte in the
  // text from being replaced.
  for (char& c : out)
    if (std::strchr(bad, c) && c != '\0') c = with;
  return out;
}

// Both tools separate patterns by blanks, so a blank inside one becomes an underscore: "*.sav" and
// "*.my x" give "*.sav *.my_x". A filter without usable patterns matches everything through "*".
std::string joined_patterns(const DialogFilter& filter) {
  std::string out;
  for (const std::string& p : filter.patterns) {
    const std::string clean = scrub(p, "| \t\n", '_');
    if (clean.empty()) continue;
    if (!out.empty()) out += ' ';
    out += clean;
  }
  return out.empty() ? "*" : out;
}

// kdialog treats a leading '-' as an option: keep positional paths from looking like one.
std::string positional_path(const std::string& path) {
  if (path.empty()) return ".";
  if (path[0] == '-') return "./" + path;
  return path;
}

DialogAnswer run_file_dialog(DialogKind kind, const FileDialogRequest& request) {
  DialogAnswer answer;
  const DialogTool tool = dialog_tool_detect();
  if (tool == DialogTool::kNone) return answer;
  const ToolRun run = run_tool(program_for(tool), dialog_tool_args(tool, kind, request));
  if (!run.started) return answer;
  // Code 1 is the user's refusal, and callers should accept it. A different nonzero code leaves
  // the default kUnavailable, which lets them fall back to their own UI.
  if (run.exit_code == 1) {
    answer.status = DialogStatus::kCancelled;
    return answer;
  }
  if (run.exit_code != 0) return answer;
  std::string path = run.output;
  // Only the one line end the tool adds is removed; a newline that belongs to the file name stays.
  if (!path.empty() && path.back() == '\n') path.pop_back();
  // Success with no path is treated as a cancel, so kChosen always comes with a path that is not
  // empty.
  answer.status = path.empty() ? DialogStatus::kCancelled : DialogStatus::kChosen;
  answer.path = path;
  return answer;
}

DialogStatus run_message_box(const MessageRequest& request) {
  const DialogTool tool = dialog_tool_detect();
  if (tool == DialogTool::kNone) return DialogStatus::kUnavailable;
  const ToolRun run = run_tool(program_for(tool), dialog_tool_message_args(tool, request));
  if (!run.started) return DialogStatus::kUnavailable;
  if (run.exit_code == 0) return DialogStatus::kChosen;
  if (run.exit_code == 1) return DialogStatus::kCancelled;
  return DialogStatus::kUnavailable;
}

// Returns a copy so that the mutex is free while a dialog is open. An entry can then replace the
// table without a deadlock, and the running call keeps its own functions.
FileDialogTable current_table() {
  std::lock_guard<std::mutex> lock(g_table_mutex);
  return g_table;
}

}  // namespace

// Looks at the environment and the programs on every call, so nothing is cached. zenity wins when
// both are installed.
DialogTool dialog_tool_detect() {
  if (!env_nonempty("DISPLAY") && !env_nonempty("WAYLAND_DISPLAY")) return DialogTool::kNone;
  if (!find_program("zenity").empty()) return DialogTool::kZenity;
  if (!find_program("kdialog").empty()) return DialogTool::kKdialog;
  return DialogTool::kNone;
}

std::vector<std::string> dialog_tool_args(DialogTool tool, DialogKind kind,
                                          const FileDialogRequest& request) {
  std::vector<std::string> args;
  if (tool == DialogTool::kZenity) {
    args = {"zenity", "--file-selection"};
    if (kind == DialogKind::kSaveFile) args.push_back("--save");
    if (kind == DialogKind::kSelectFolder) args.push_back("--directory");
    if (!request.title.empty()) args.push_back("--title=" + request.title);
    if (!request.default_path.empty()) args.push_back("--filename=" + request.default_path);
    if (kind != DialogKind::kSelectFolder) {
      for (const DialogFilter& f : request.filters) {
        // zenity splits a filter at the bar, so a bar in the name becomes a slash: "Saves|old"
        // with "*.sav" gives "Saves/old | *.sav". Without a description the patterns serve as the
        // name.
        const std::string name = scrub(f.description.empty() ? joined_patterns(f) : f.description,
                                       "|\n", '/');
        args.push_back("--file-filter=" + name + " | " + joined_patterns(f));
      }
    }
  } else if (tool == DialogTool::kKdialog) {
    args = {"kdialog"};
    if (!request.title.empty()) {
      args.push_back("--title");
      args.push_back(request.title);
    }
    if (kind == DialogKind::kSelectFolder) {
      args.push_back("--getexistingdirectory");
      args.push_back(positional_path(request.default_path));
    } else {
      args.push_back(kind == DialogKind::kSaveFile ? "--getsavefilename" : "--getopenfilename");
      args.push_back(positional_path(request.default_path));
      std::string filter;
      for (const DialogFilter& f : request.filters) {
        // kdialog wants the patterns first and one filter per line, all in a single argument, such
        // as "*.sav *.bak|Saves", a newline, then "*.txt|Text". A newline or bar inside a
        // description would break that layout.
        if (!filter.empty()) filter += '\n';
        filter += joined_patterns(f) + "|" + scrub(f.description, "|\n", '/');
      }
      if (!filter.empty()) args.push_back(filter);
    }
  }
  return args;
}

std::vector<std::string> dialog_tool_message_args(DialogTool tool, const MessageRequest& request) {
  std::vector<std::string> args;
  if (tool == DialogTool::kZenity) {
    args.push_back("zenity");
    if (request.buttons == MessageButtons::kOk) {
      switch (request.icon) {
        case MessageIcon::kWarning: args.push_back("--warning"); break;
        case MessageIcon::kError: args.push_back("--error"); break;
        // A question icon with a single button uses the info box, because --question would offer
        // two buttons.
        case MessageIcon::kInfo:
        case MessageIcon::kQuestion: args.push_back("--info"); break;
      }
    } else {
      args.push_back("--question");
      if (request.buttons == MessageButtons::kOkCancel) {
        args.push_back("--ok-label=OK");
        args.push_back("--cancel-label=Cancel");
      }
    }
    if (!request.title.empty()) args.push_back("--title=" + request.title);
    // Text joined to its option in one element cannot be taken for an option itself, even when it
    // starts with a dash.
    args.push_back("--text=" + request.text);
    // Makes zenity show "<" and "&" as typed instead of parsing them as Pango markup.
    args.push_back("--no-markup");
  } else if (tool == DialogTool::kKdialog) {
    args.push_back("kdialog");
    if (!request.title.empty()) {
      args.push_back("--title");
      args.push_back(request.title);
    }
    if (request.buttons == MessageButtons::kOk) {
      switch (request.icon) {
        case MessageIcon::kWarning: args.push_back("--sorry"); break;
        case MessageIcon::kError: args.push_back("--error"); break;
        case MessageIcon::kInfo:
        case MessageIcon::kQuestion: args.push_back("--msgbox"); break;
      }
      args.push_back(request.text);
    } else {
      // Only the warning icon has its own two-button form here; info, error and question share
      // --yesno.
      args.push_back(request.icon == MessageIcon::kWarning ? "--warningyesno" : "--yesno");
      args.push_back(request.text);
      if (request.buttons == MessageButtons::kOkCancel) {
        // Relabelling leaves the exit codes alone, so OK still ends as 0 and Cancel as 1 for
        // run_message_box.
        args.insert(args.end(), {"--yes-label", "OK", "--no-label", "Cancel"});
      }
    }
  }
  return args;
}

FileDialogTable file_dialog_desktop_table() {
  FileDialogTable table;
  table.open_file = [](const FileDialogRequest& r) {
    return run_file_dialog(DialogKind::kOpenFile, r);
  };
  table.save_file = [](const FileDialogRequest& r) {
    return run_file_dialog(DialogKind::kSaveFile, r);
  };
  table.select_folder = [](const FileDialogRequest& r) {
    return run_file_dialog(DialogKind::kSelectFolder, r);
  };
  table.message_box = [](const MessageRequest& r) { return run_message_box(r); };
  table.available = [] { return dialog_tool_detect() != DialogTool::kNone; };
  return table;
}

FileDialogTable file_dialog_set_table(FileDialogTable table) {
  std::lock_guard<std::mutex> lock(g_table_mutex);
  // The parameter leaves with the old table, so a test can pass the result back in to restore it.
  std::swap(g_table, table);
  return table;
}

DialogAnswer dialog_open_file(const FileDialogRequest& request) {
  const FileDialogTable t = current_table();
  return t.open_file ? t.open_file(request) : DialogAnswer{};
}

DialogAnswer dialog_save_file(const FileDialogRequest& request) {
  const FileDialogTable t = current_table();
  return t.save_file ? t.save_file(request) : DialogAnswer{};
}

DialogAnswer dialog_select_folder(const FileDialogRequest& request) {
  const FileDialogTable t = current_table();
  return t.select_folder ? t.select_folder(request) : DialogAnswer{};
}

bool dialog_available() {
  const FileDialogTable t = current_table();
  return t.available && t.available();
}

DialogStatus dialog_message_box(const MessageRequest& request) {
  const FileDialogTable t = current_table();
  return t.message_box ? t.message_box(request) : DialogStatus::kUnavailable;
}

}  // namespace platform
