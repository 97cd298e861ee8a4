// The picker service (see pickers.h).
#include "launcher/pickers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include "common/env.h"
#include "common/text.h"
#include "launcher/bios_selection.h"
#include "launcher/launcher_model.h"
#include "launcher/media_selection.h"
#include "platform/file_dialog.h"

// Gets a file or folder path from the player and hands it to a completion callback. The request
// functions build a PickerRequest and pass it to picker_submit, which runs a desktop dialog and
// calls the completion before returning, or, when there is none or it could not run, stores the
// request in g_picker_pending for the built-in browser. picker_finish later ends that stored
// request. A caller must therefore be ready for its completion both during the call and some time
// after it, and whatever the completion captures has to live that long.
PickerState g_picker_pending;
bool picker_native_failed = false;

namespace {

namespace fs = std::filesystem;

constexpr const char* kWrongTypeText =
    "That file type is not allowed for this picker.\nPlease choose a file matching the filter "
    "(for PlayStation discs, select the .cue sheet).";

// A status of the path itself: a link is not followed, so it is neither file nor folder.
fs::file_status own_status(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec);
}
bool is_file(const std::string& path) { return !path.empty() && fs::is_regular_file(own_status(path)); }
bool is_folder(const std::string& path) { return !path.empty() && fs::is_directory(own_status(path)); }

// A regular file, links followed (the media a player chose may be a link).
bool names_regular_file(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

std::string working_folder() {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  return ec ? std::string(".") : cwd.string();
}

// Unset and empty read the same, so callers test only for empty.
std::string env_text(const char* name) {
  const std::optional<std::string> value = common::env_get(name);
  return value ? *value : std::string();
}

// Null patterns are skipped, and with no list or a count of 0 no filter is added.
platform::FileDialogRequest dialog_request(const char* title, const char* const* patterns,
                                           int32_t count, const char* description) {
  platform::FileDialogRequest request;
  request.title = title ? title : "";
  if (patterns && count > 0) {
    platform::DialogFilter filter;
    filter.description = description ? description : "";
    for (int32_t i = 0; i < count; ++i)
      if (patterns[i]) filter.patterns.push_back(patterns[i]);
    request.filters.push_back(std::move(filter));
  }
  return request;
}

// 1 chosen (copied), 0 cancelled, -1 the desktop could not show it.
int32_t copy_answer(const platform::DialogAnswer& answer, char* out, size_t out_size) {
  // Kept apart from a cancel: -1 sends picker_submit on to the built-in browser, while 0 ends the
  // request.
  if (answer.status == platform::DialogStatus::kUnavailable) return -1;
  if (answer.status != platform::DialogStatus::kChosen || answer.path.empty()) return 0;
  common::copy_text(out, out_size, answer.path.c_str());
  return 1;
}

PickerRequest make_request(PickerKind kind, const char* title, std::vector<std::string> patterns,
                           const char* description, PickerCompletion completion) {
  PickerRequest request;
  request.kind = kind;
  request.title = title ? title : "";
  request.patterns = std::move(patterns);
  request.description = description ? description : "";
  request.completion = std::move(completion);
  return request;
}

const char* default_title(PickerKind kind) {
  return kind == kPickerFolder ? "Select folder" : (kind == kPickerSave ? "Save file" : "Select file");
}

}  // namespace

// ---- Requests --------------------------------------------------------------------------

void picker_submit(LauncherModel* model, PickerRequest request) {
  // Only title, patterns and description reach the desktop dialog; start_path and embedded serve
  // the built-in browser alone.
  if (picker_native_available()) {
    // These pointers borrow from request, which must not be moved until the dialog has returned.
    std::vector<const char*> patterns;
    for (const std::string& p : request.patterns) patterns.push_back(p.c_str());
    const char* title = request.title.empty() ? nullptr : request.title.c_str();
    const char* description = request.description.empty() ? nullptr : request.description.c_str();
    const char* const* list = patterns.empty() ? nullptr : patterns.data();
    const int32_t count = int32_t(patterns.size());
    char answer[512] = "";  // the desktop dialog's answer, handed to the completion
    int32_t result = -1;
    switch (request.kind) {
      case kPickerOpen:
        result = picker_native_open(title, list, count, description, answer, sizeof answer);
        break;
      case kPickerSave:
        result = picker_native_save(title, list, count, description, answer, sizeof answer);
        break;
      case kPickerFolder:
        result = picker_native_folder(title, answer, sizeof answer);
        break;
    }
    // A cancel is an answer too: the completion runs with null and the built-in browser stays
    // closed.
    if (result == 1 || result == 0) {
      // answer lives in this stack frame, so the completion must copy the path if it wants to keep
      // it.
      if (request.completion) request.completion(result == 1 ? answer : nullptr);
      return;
    }
    // Only a desktop picker that was there and was started can have failed to run.
    picker_native_failed = true;
  }
  picker_open_builtin(model, std::move(request));
}

void picker_request_open_file(LauncherModel* model, const char* title,
                              std::vector<std::string> patterns, const char* description,
                              PickerCompletion completion) {
  picker_submit(model, make_request(kPickerOpen, title, std::move(patterns), description,
                                    std::move(completion)));
}

void picker_request_save_file(LauncherModel* model, const char* title,
                              std::vector<std::string> patterns, const char* description,
                              PickerCompletion completion) {
  picker_submit(model, make_request(kPickerSave, title, std::move(patterns), description,
                                    std::move(completion)));
}

void picker_request_folder(LauncherModel* model, const char* title, PickerCompletion completion) {
  picker_submit(model, make_request(kPickerFolder, title, {}, nullptr, std::move(completion)));
}

void picker_request_bios(LauncherModel* model, const char* title, bool embedded) {
  PickerRequest request =
      make_request(kPickerOpen, (title && *title) ? title : "Select BIOS file", {"*.bin", "*.rom"},
                   "BIOS image (.bin .rom)", [model](const char* path) {
                     if (path) model_set_bios_path(model, path);
                   });
  // Opens on the BIOS in use; when that is empty, picker_resolve_path finds another place to
  // start.
  if (model) request.start_path = model->settings.bios_path;
  request.embedded = embedded;
  picker_submit(model, std::move(request));
}

PickerRequest picker_build_game_request(const LauncherModel* model, const char* title,
                                        const char* const* patterns, int32_t pattern_count,
                                        const char* description, bool embedded) {
  PickerRequest request;
  request.kind = kPickerOpen;
  request.title = (title && *title) ? title : "Select game file";
  // The list may be null whatever the count, and null entries are left out.
  for (int32_t i = 0; patterns && i < pattern_count; ++i)
    if (patterns[i]) request.patterns.push_back(patterns[i]);
  request.description = description ? description : "";
  request.embedded = embedded;
  const std::string media = model ? model->media_path : "";
  const std::string hint = env_text("VANTREL_DISC_HINT");
  // The media already chosen comes first, then the file named by VANTREL_DISC_HINT. If neither is
  // a regular file, start_path stays empty and picker_resolve_path decides.
  if (names_regular_file(media)) request.start_path = media;
  else if (names_regular_file(hint)) request.start_path = hint;
  return request;
}

void picker_request_game(LauncherModel* model, const char* title, const char* const* patterns,
                         int32_t pattern_count, const char* description, bool embedded) {
  PickerRequest request =
      picker_build_game_request(model, title, patterns, pattern_count, description, embedded);
  // The lambda holds the raw model pointer, so the model must outlive the request when it goes to
  // the built-in browser.
  request.completion = [model](const char* path) {
    if (path) model_set_media_path(model, path);
  };
  picker_submit(model, std::move(request));
}

// ---- The pending built-in request ------------------------------------------------------

void picker_open_builtin(const LauncherModel* model, PickerRequest request) {
  // There is a single slot: a request still pending is replaced and its completion is not called.
  g_picker_pending = PickerState{};
  PickerState& p = g_picker_pending;
  p.active = true;
  p.kind = request.kind;
  p.embedded = request.embedded;
  p.patterns = request.patterns;
  p.description = std::move(request.description);
  p.completion = std::move(request.completion);
  common::copy_text(p.title, sizeof p.title,
                    request.title.empty() ? default_title(request.kind) : request.title.c_str(), 95);
  // With /bios/a.bin requested and present, the name field gets that path and the folder is /bios.
  // With nothing requested and /roms/g.gba selected, the folder is /roms and the name stays empty.
  std::string start = picker_resolve_path(model, request.start_path);
  if (is_file(start)) {
    // Only the file the request names goes into the name field: a fallback (the selected
    // ROM for a BIOS browser) gives the folder to start in, never the answer.
    if (request.kind != kPickerFolder && start == request.start_path)
      common::copy_text(p.name, sizeof p.name, start.c_str(), 1023);
    start = fs::path(start).parent_path().string();
  }
  // Also reached for a bare file name such as game.cue: its parent is empty, and the working
  // folder is where it lies.
  if (!is_folder(start)) start = working_folder();
  common::copy_text(p.folder, sizeof p.folder, start.c_str(), 1023);
  p.focus_name = true;
}

void picker_finish(const char* path) {
  // Taken out, and the slot cleared, before the call: the completion may open another picker,
  // whose state a later reset would wipe.
  PickerCompletion completion = std::move(g_picker_pending.completion);
  g_picker_pending = PickerState{};
  if (completion) completion(path);
}

// Forgets the pending request without calling its completion, unlike picker_finish with null.
void picker_drop_pending() { g_picker_pending = PickerState{}; }

// Tries the requested path, the selected media, the folder holding VANTREL_APPIMAGE_PATH, HOME and
// the working folder, in that order. The result may be a file or a folder, and HOME is returned
// unchecked, so picker_open_builtin tests what it gets.
std::string picker_resolve_path(const LauncherModel* model, const std::string& start_path) {
  if (is_file(start_path) || is_folder(start_path)) return start_path;
  if (model && is_file(model->media_path)) return model->media_path;
  const std::string appimage = env_text("VANTREL_APPIMAGE_PATH");
  if (!appimage.empty()) {
    const std::string parent = fs::path(appimage).parent_path().string();
    std::error_code ec;
    if (!parent.empty() && fs::is_directory(parent, ec)) return parent;
  }
  if (const char* home = std::getenv("HOME")) return home;
  return working_folder();
}

// ---- Desktop dialogs -------------------------------------------------------------------

bool picker_native_available() { return platform::dialog_available(); }

int32_t picker_native_open(const char* title, const char* const* patterns, int32_t count,
                           const char* description, char* out, size_t out_size) {
  if (!out || out_size == 0) return -1;
  platform::FileDialogRequest request =
      dialog_request(title ? title : "Select file", patterns, count, description);
  const int32_t result = copy_answer(platform::dialog_open_file(request), out, out_size);
  if (result != 1) return result;
  // A file of the wrong type gives 0 after the warning box, the same as a cancel, so picker_submit
  // does not go on to the built-in browser.
  return picker_native_check(title, patterns, count, out) == 0 ? 1 : 0;
}

// No pattern check here, unlike picker_native_open: the path is passed on as the dialog gave it.
int32_t picker_native_save(const char* title, const char* const* patterns, int32_t count,
                           const char* description, char* out, size_t out_size) {
  if (!out || out_size == 0) return -1;
  return copy_answer(
      platform::dialog_save_file(dialog_request(title ? title : "Save file", patterns, count, description)),
      out, out_size);
}

int32_t picker_native_folder(const char* title, char* out, size_t out_size) {
  if (!out || out_size == 0) return -1;
  return copy_answer(
      platform::dialog_select_folder(dialog_request(title ? title : "Select folder", nullptr, 0, nullptr)),
      out, out_size);
}

// With no patterns everything passes, even an empty path; with patterns, an empty path is refused.
bool picker_native_accepts(const char* const* patterns, int32_t count, const char* path) {
  if (!patterns || count <= 0) return true;
  if (!path || !*path) return false;
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  // Only the last extension counts, taken from the name alone so that a dot in a folder does not
  // matter: /my.games/disc.CUE gives .CUE, which fits *.cue.
  const char* dot = std::strrchr(name, '.');
  for (int32_t i = 0; i < count; ++i) {
    const char* pattern = patterns[i];
    if (!pattern) continue;
    if (std::strcmp(pattern, "*") == 0 || std::strcmp(pattern, "*.*") == 0) return true;
    // "*." and at least one more character: the extension, dot included, must match.
    if (pattern[0] == '*' && pattern[1] == '.' && pattern[2] && dot &&
        common::ascii_iequals(dot, pattern + 1))
      return true;
  }
  // A pattern of any other shape, such as a full file name, matches nothing.
  return false;
}

// Returns 0 for an accepted path and 1 for a refused one, the opposite sense to
// picker_native_accepts. A refusal also blanks path, so the caller is left with no name to use.
int32_t picker_native_check(const char* title, const char* const* patterns, int32_t count,
                            char* path) {
  if (picker_native_accepts(patterns, count, path)) return 0;
  platform::MessageRequest warning;
  warning.title = title ? title : "Select file";
  warning.text = kWrongTypeText;
  warning.buttons = platform::MessageButtons::kOk;
  warning.icon = platform::MessageIcon::kWarning;
  platform::dialog_message_box(warning);
  if (path) path[0] = '\0';
  return 1;
}

// ---- Self-test -------------------------------------------------------------------------

bool picker_selftest_requested() {
  const std::optional<std::string> value = common::env_get("VANTREL_UI_PICKER_SELFTEST");
  // Unset, empty, "0" and "false" mean no; the comparison is exact, so other text, even "no",
  // means yes.
  return value && !value->empty() && *value != "0" && *value != "false";
}

// Returns true when the test ran, whatever its outcome; the result itself is in the printed lines.
bool picker_selftest() {
  if (!picker_selftest_requested()) return false;
  // On this platform the answers are real: without a display or a dialog tool no desktop
  // dialog runs and the launcher would use its built-in browser.
  const bool available = picker_native_available();
  std::printf("[picker-selftest] native_available=%d\n", available ? 1 : 0);
  // Stays -1 when no dialog runs, which the last printed line reports as the built-in fallback; a
  // cancel gives 0 and reports "no".
  int32_t result = -1;
  char path[4096] = "";
  if (available) {
    platform::FileDialogRequest request;
    request.title = "Select game file";
    const platform::DialogAnswer answer = platform::dialog_open_file(request);
    result = copy_answer(answer, path, sizeof path);
  }
  const bool chosen = result == 1 && path[0];
  std::printf("[picker-selftest] result=%d path=[%s]\n", chosen ? 1 : 0, chosen ? path : "");
  std::printf("[picker-selftest] builtin_fallback=%s\n", result < 0 ? "yes" : "no");
  std::fflush(stdout);
  return true;
}
