// The online-play pages and dialogs over NetplayOps: the mode chooser, sign-in wait, lobby
// browser with players online and server chat, the lobby room with its seats and chat, the
// room controls and the browser footer of the main bar, and the online modal dialogs. A
// model without a netplay table draws none of it (the product's own launcher).
#pragma once

#include <cstdint>

#include "imgui.h"
#include "launcher/online/netplay_ops.h"
#include "launcher/window/theme.h"

struct LauncherModel;

// Views 3, 7, 8 and 9; false for any other view (the caller draws it).
bool page_online_view(LauncherModel* model, const UiTheme* theme);
// The online modal dialogs of the main frame, each drawn only while its flag is set.
void page_online_dialogs(LauncherModel* model, const UiTheme* theme);
// The main bar's online row: the room controls in the lobby room, the footer in the lobby
// browser. False when the view has no online row.
bool page_online_main_bar(LauncherModel* model, const UiTheme* theme, ImVec2 top, float width,
                          float row_top, float row_height);

// Shared widgets, also drawn by the dialogs.
void netplay_flag_label(const UiTheme* theme, const char* code);
// The note shown under the chat when a moderation change could not be saved ("" when none).
const char* netplay_moderation_note(const LauncherModel* model);
void netplay_player_menu(LauncherModel* model, const UiTheme* theme, const char* account_id,
                         const char* name, const char* message_id);
void netplay_chat_panel(LauncherModel* model, const UiTheme* theme, const ChatSource* source,
                        const char* id, const char* title, const char* hint,
                        const char* placeholder, const char* unavailable, char* input,
                        int32_t capacity, uint32_t* last_seen, uint8_t* refocus);
// The Network Settings dialog's Save step (also Enter in its field).
void netplay_network_settings_save(LauncherModel* model);
// The UI clock of the online pages' timers, in seconds since the UI started: the model's
// model->pages.ui_clock when a test sets one, else Dear ImGui's.
double netplay_ui_now(const LauncherModel* model);
