// The picker service: every page that asks the player for a file or a folder (game image,
// BIOS, ROM patch, memory card, battery save, folders) fills a PickerRequest and submits
// it. The desktop's own dialog runs when there is one (platform/file_dialog.h); otherwise
// the request waits for the launcher's built-in browser (launcher/file_browser.h and its
// drawing in the window). Either way the answer reaches the request's completion: the
// chosen path, or null when the player cancelled. One built-in request is pending at a
// time. A self-test mode opens the desktop dialog once and prints what happened.
//
// UI thread only: the desktop dialogs block the frame loop until they close.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct LauncherModel;

enum PickerKind : int32_t { kPickerOpen = 0, kPickerSave = 1, kPickerFolder = 2 };

// Receives the chosen path, or null on cancel; the text is valid only during the call.
using PickerCompletion = std::function<void(const char* path)>;

struct PickerRequest {
  PickerKind kind = kPickerOpen;
  std::string title;                  // empty: the kind's default
  std::vector<std::string> patterns;  // "*.bin"; empty: every file
  std::string description;            // "BIOS image (.bin .rom)"; may be empty
  std::string start_path;             // where the built-in browser starts; may be empty
  bool embedded = false;              // the caller draws the built-in browser itself
  PickerCompletion completion;
};

// The one pending built-in browser request.
struct PickerState {
  bool active = false;
  bool embedded = false;
  bool focus_name = false;  // the name field takes keyboard focus on the next draw
  PickerKind kind = kPickerOpen;
  char title[96] = "Select file";
  char folder[1024] = "";
  char name[1024] = "";  // the file field (a full path once a file is clicked)
  char message[256] = "";
  bool overwrite_armed = false;  // a save target exists; the next press replaces it
  std::vector<std::string> patterns;
  std::string description;
  PickerCompletion completion;
};

extern PickerState g_picker_pending;
// Set once a request had to fall back to the built-in browser; never cleared. The game card
// reads it to explain why its desktop button showed no dialog.
extern bool picker_native_failed;

void picker_submit(LauncherModel* model, PickerRequest request);
void picker_request_open_file(LauncherModel* model, const char* title,
                              std::vector<std::string> patterns, const char* description,
                              PickerCompletion completion);
void picker_request_save_file(LauncherModel* model, const char* title,
                              std::vector<std::string> patterns, const char* description,
                              PickerCompletion completion);
void picker_request_folder(LauncherModel* model, const char* title, PickerCompletion completion);
// A BIOS file ("*.bin", "*.rom"), starting at the chosen BIOS; the choice goes to
// model_set_bios_path, a cancel changes nothing.
void picker_request_bios(LauncherModel* model, const char* title, bool embedded);
// A game file request with the profile's patterns, starting at the selected media (or
// VANTREL_DISC_HINT); no completion.
PickerRequest picker_build_game_request(const LauncherModel* model, const char* title,
                                        const char* const* patterns, int32_t pattern_count,
                                        const char* description, bool embedded);
// The same, submitted, with a completion that selects the chosen file as media.
void picker_request_game(LauncherModel* model, const char* title, const char* const* patterns,
                         int32_t pattern_count, const char* description, bool embedded);

// Makes the request the pending built-in request; an earlier one is dropped without its
// completion being called.
void picker_open_builtin(const LauncherModel* model, PickerRequest request);
// Ends the pending request and hands `path` (null: cancel) to its completion. The state is
// idle during the call, so the completion may submit a new request.
void picker_finish(const char* path);
// Drops the pending request without calling its completion (the launcher run that made it
// is ending, and its completion may point at that run's model).
void picker_drop_pending();
// Where the built-in browser starts: the start path when it names an existing file or
// folder (not a link), else the selected media file, else the folder of
// VANTREL_APPIMAGE_PATH, else HOME, else the working folder.
std::string picker_resolve_path(const LauncherModel* model, const std::string& start_path);

// Desktop dialogs: 1 chosen (path in out, cut to out_size - 1), 0 cancelled or refused,
// -1 when out is unusable or the desktop could not show the dialog.
bool picker_native_available();
int32_t picker_native_open(const char* title, const char* const* patterns, int32_t count,
                           const char* description, char* out, size_t out_size);
int32_t picker_native_save(const char* title, const char* const* patterns, int32_t count,
                           const char* description, char* out, size_t out_size);
int32_t picker_native_folder(const char* title, char* out, size_t out_size);
// 0 when the path passes the patterns; else warns the player, empties path and returns 1.
int32_t picker_native_check(const char* title, const char* const* patterns, int32_t count,
                            char* path);
// Whether a file name passes a pattern list the way the desktop check reads it: "*" and
// "*.*" take anything, "*.ext" takes a name whose extension is ".ext" (ASCII case ignored).
bool picker_native_accepts(const char* const* patterns, int32_t count, const char* path);

// Runs the self-test when VANTREL_UI_PICKER_SELFTEST asks for it (set, not empty, not "0"
// and not "false"): prints three "[picker-selftest] " lines on standard output. True when
// it ran.
bool picker_selftest();
bool picker_selftest_requested();
