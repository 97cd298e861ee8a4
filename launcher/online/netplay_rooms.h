// Creating and entering rooms, and the player's identity and moderation actions, as model
// operations under the online dialogs: the Host Lobby entry and its Create step, joining a
// locked lobby or a typed LAN / Direct IP address, automatch, the player name, the report,
// and the block-list push. Passwords are handed to the host's back-end and never stored
// beyond the model's edit fields, which the dialogs wipe when they close.
#pragma once

#include <cstddef>
#include <cstdint>

struct LauncherModel;
struct NetplayOps;

// Zeroes a password field (a store the compiler keeps).
void netplay_wipe_secret(char* field, size_t size);

// Host Lobby dialog's error line (process-wide), cleared when the dialog is not showing.
const char* netplay_host_error(const LauncherModel* model);
void netplay_clear_host_error(LauncherModel* model);

// The highest "Max Players" choice of this game (2..8).
int32_t netplay_host_seat_limit(const LauncherModel* model);
// True for "1".."65535" written in decimal digits only (leading zeros allowed).
bool netplay_port_text_valid(const char* text);
// Whether Create Lobby may be pressed (port, address and readiness).
bool netplay_can_create_lobby(const LauncherModel* model);

// What the media checks said about a disc that is not verified (the disc console's status
// line), else `fallback`: why hosting is not possible yet.
const char* netplay_disc_check_message(const LauncherModel* model, const char* fallback);
void netplay_open_host_lobby(LauncherModel* model);
// The Create Lobby press; true when the room was created (the dialog closes).
bool netplay_create_lobby(LauncherModel* model);
// The Join Lobby dialog's Join; true on success.
bool netplay_join_with_password(LauncherModel* model);
// The Join Direct dialog's button; true on success.
bool netplay_join_direct(LauncherModel* model);
bool netplay_can_join_direct(const LauncherModel* model);

void netplay_toggle_automatch(const NetplayOps* ops, bool queued, LauncherModel* model);
// Joins an automatch queue (empty id: the default); the failure text lands in the status.
void netplay_join_automatch_queue(LauncherModel* model, const char* queue_id);

// Player Name dialog's Save; true when the dialog closes.
bool netplay_save_player_name(LauncherModel* model);
// Player Name dialog's Cancel.
void netplay_cancel_player_name(LauncherModel* model);

// Report reasons, in menu order.
inline constexpr int32_t kReportReasonCount = 7;
const char* netplay_report_reason_code(int32_t index);
const char* netplay_report_reason_label(int32_t index);
// The report's Send; true when sent.
bool netplay_send_report(LauncherModel* model);

// Pushes the blocked ids to the matchmaker once per connection and again when they change
// (what was pushed is kept in model->rooms).
void netplay_push_block_list(LauncherModel* model);
