// The launcher's whole state: one plain record, zeroed and filled by model_init from the
// host's records, owned by one launcher run and passed first to every model operation,
// page and binding function. Texts marked "borrowed" point into the host's strings.
// Model operations do nothing for a null model, an index out of range or a feature the
// descriptor does not offer; what goes wrong lands in one of the status lines
// (status_text, job_message, rom_patch_status, bios_message, netplay_status, mods_status).
#pragma once

#include <cstdint>
#include <type_traits>

#include "launcher/binding_stores.h"
#include "launcher/console_profiles.h"
#include "launcher/gamepad_list.h"
#include "launcher/launcher_records.h"
#include "launcher/mods/mod_ops.h"
#include "launcher/online/moderation.h"
#include "launcher/online/netplay_ops.h"
#include "launcher/online/netplay_room_state.h"
#include "launcher/page_state.h"
#include "launcher/window_state.h"

enum LauncherView : int32_t {
  kViewDashboard = 0,
  kViewSettings = 1,
  kViewControllerConfig = 2,
  kViewLobbyBrowser = 3,
  kViewMods = 4,
  kViewAssistTools = 5,
  kViewCredits = 6,
  kViewLobbyRoom = 7,
  kViewOnlineMode = 8,
  kViewSignInWait = 9,
};

enum LauncherExit : int32_t { kExitNone = 0, kExitPlay = 1, kExitQuit = 2, kExitRestart = 3 };

// The one capture that takes the next input: a binding row, an assist action, a hotkey or a
// pad-map element. Beginning one ends any other.
enum CaptureMode : uint8_t {
  kCaptureNone = 0,
  kCaptureBinding = 1,
  kCaptureAssist = 2,
  kCaptureHotkey = 3,
  kCapturePadMap = 4,
};

// Buffer sizes shared by the operations that fill them.
inline constexpr int32_t kPathCapacity = 512;
inline constexpr int32_t kStatusCapacity = 256;
inline constexpr int32_t kMaxDiscs = 8;
inline constexpr int32_t kBindingRows = 24;
inline constexpr int32_t kLabelCapacity = 32;

struct LauncherModel {
  // ---- 1, 2. What the host offers --------------------------------------------------------
  // The host's descriptor held whole (texts, lists and callbacks borrowed; a zero one when
  // the host gives none), so a new option is one field of LauncherDescriptor. model_init
  // fills in what the host left out and keeps counts within their lists: title "Unknown
  // Game", region "", media_label "ROM", player_count 2 (1..8, at most the profile's),
  // pak_slot_count 0..4, assist_count 0..8, fixed_controller_type 0..2, fast_forward_min
  // 2 and fast_forward_max at least the minimum, no digest count without its list,
  // netplay_option 1 only with netplay_ops (and no view sizes without it), disc_set null
  // without a disc; without build_block no job, setup or toolchain entry, and without
  // toolchain_required no toolchain callback.
  LauncherDescriptor offer;

  // ---- 3. Job result --------------------------------------------------------------------
  uint8_t setup_disc_ready;
  char build_output_path[kPathCapacity];

  // ---- 4. Media, lists, online and mods tables ------------------------------------------
  // The host's mod table, taken by model_init from launcher_set_mod_ops (mods_rules.h).
  // This product's shell offers none.
  const ModOps* mod_ops;
  int32_t mods_selected_feature;
  int32_t mods_selected_package;
  uint8_t mods_view;  // 0 features, 1 installed packages
  char mods_search[96];
  char mods_status[kStatusCapacity];

  // ---- 5. ROM patch ---------------------------------------------------------------------
  char rom_patch_status[kStatusCapacity];
  char patched_media_path[kPathCapacity];  // the cache file prepared at Play
  char patched_media_sha1[41];
  uint8_t msu1_patch_offer;
  uint8_t msu1_patch_done;

  // ---- 6. Display lists and assist ------------------------------------------------------
  int32_t default_assist_keys[8];
  int32_t default_assist_pads[8];

  // ---- 7. Console -----------------------------------------------------------------------
  const ConsoleProfile* profile;

  // ---- 8. Selected media and per-game storage -------------------------------------------
  uint8_t has_media;
  char media_path[kPathCapacity];
  char media_file_name[128];
  char media_size_text[48];
  char media_sha1[41];  // only when the descriptor expects SHA-1 digests
  uint8_t media_crc32_ok;
  uint8_t media_sha256_ok;
  uint8_t media_sha1_ok;
  char disc_labels[kMaxDiscs][32];
  int32_t disc_count;     // 0..8
  int32_t selected_disc;  // index into the set; -1 without one
  char disc_paths[kMaxDiscs][kPathCapacity];
  DiscIdentity disc_identity;
  uint16_t memcard_block_mask[2];
  uint8_t memcard_created[2];
  uint8_t memcard_formatted[2];
  uint8_t memcard_info_valid[2];
  LauncherPakInfo tpak_info[4];
  uint8_t tpak_info_valid[4];
  char password_text[128];

  // ---- 9, 10. Settings and defaults -----------------------------------------------------
  LauncherSettings settings;
  LauncherSettings defaults;
  uint8_t has_defaults;

  // ---- 11. Run state --------------------------------------------------------------------
  uint8_t is_snes;
  int32_t view;          // LauncherView
  int32_t exit_request;  // LauncherExit
  int32_t current_player;
  uint8_t skip_launcher_dialog_open;
  uint8_t fmv_optimize_dialog_open;
  uint8_t fmv_timing_dialog_open;
  uint8_t first_run_setup;
  int32_t setup_step;  // 0 build tools, 1 BIOS and media
  uint8_t setup_return_after_job;
  uint8_t toolchain_auto_download;
  uint8_t toolchain_ready;
  uint8_t toolchain_update_available;
  uint8_t toolchain_keep_current;
  char toolchain_zip_path[kPathCapacity];
  char toolchain_installed_version[64];
  char toolchain_available_version[64];
  char toolchain_status_text[512];
  uint8_t bios_ok;
  uint8_t bios_warning;
  uint8_t bios_needs_rebuild;
  char bios_message[kStatusCapacity];
  uint8_t bios_switch_dialog_open;
  uint8_t bios_previous_saved;
  char bios_previous_path[kPathCapacity];
  char bios_switch_path[kPathCapacity];
  uint8_t bios_not_ready_dialog;
  uint8_t job_running;
  int32_t job_kind;
  float job_progress;  // -1: no fraction
  float job_spinner;
  char job_text[128];
  char job_message[kStatusCapacity];  // the job status line
  char status_text[kStatusCapacity];  // the error line under Play
  // The host's notes (launcher/host_notes.h), copied at model_init: why the last start
  // stopped, and a ROM or BIOS the host was handed and could not use.
  char host_start_note[kStatusCapacity];
  char host_media_note[kStatusCapacity];
  char host_bios_note[kStatusCapacity];
  uint64_t run_id;  // tells this model's background job from an earlier model's

  // ---- 12. Online play ------------------------------------------------------------------
  NetplayMode netplay_mode;
  uint8_t room_is_lan;
  char direct_address[96];
  uint8_t lobby_server_contacted;
  int32_t lobby_index;
  char netplay_status[160];
  char player_name_copy[64];
  uint8_t name_dialog_open;
  uint8_t name_prompted;
  char name_error[128];
  char lobby_url_edit[256];
  uint8_t network_settings_open;
  uint8_t host_dialog_open;
  char lobby_name[96];
  char host_name_error[128];
  char host_password[64];
  char host_port[16];
  char advertised_ip[64];
  char preferred_ip[64];
  int32_t local_address_count;
  LocalAddress local_addresses[8];
  uint8_t host_lan_only;
  int32_t lobby_max_players;
  int32_t room_max_players;
  uint8_t join_direct_open;
  char direct_host[64];
  char direct_port[16];
  char join_password[64];
  uint8_t join_lobby_open;
  uint8_t automatch_open;
  uint8_t match_found_open;
  uint8_t lobby_settings_open;
  uint8_t match_settings_loaded;
  int32_t input_delay;
  uint8_t manual_delay;
  int32_t input_prediction;
  uint8_t manual_prediction;
  uint8_t rollback;
  char public_ip[64];
  uint8_t public_ip_asked;
  uint8_t moderation_open;
  uint8_t report_open;
  char report_message_id[40];
  char report_player[64];
  int32_t report_reason;
  char report_note[512];
  char report_error[160];
  char lobby_chat_edit[256];
  char server_chat_edit[256];
  uint32_t lobby_chat_seen;
  uint32_t server_chat_seen;
  uint8_t lobby_chat_refocus;
  uint8_t server_chat_refocus;
  uint8_t restore_defaults_dialog_open;
  NetplayRoomState rooms;
  ModerationList moderation;  // loaded when the window opens

  // ---- 13. Gamepads of the players ------------------------------------------------------
  LauncherGamepadList gamepads;  // connected now: refreshed each frame by the window
  int32_t pad_instance[8];
  char pad_name[8][64];

  // ---- 14. Binding capture --------------------------------------------------------------
  CaptureMode capture_mode;
  int32_t capture_row;
  int32_t capture_slot;  // 0 primary, 1 alternate key
  uint8_t capture_from_pad;
  uint8_t auto_map;
  uint8_t capture_wait_release;
  int32_t auto_map_step;
  uint8_t capture_allow_mouse;
  int32_t pad_map_index;
  int32_t hotkey_index;
  // The binding stores' tables, loaded flags and paths. Mutable: a store reads its file at
  // first use, which may come from an operation that only reads the model.
  mutable BindingStores bindings;

  // ---- 15. Label caches -----------------------------------------------------------------
  char key_labels[8][kBindingRows][kLabelCapacity];
  char alt_key_labels[8][kBindingRows][kLabelCapacity];
  char pad_labels[8][kBindingRows][kLabelCapacity];
  char pad_map_labels[12][kLabelCapacity];
  char hotkey_labels[18][kLabelCapacity];

  // ---- 16. What the pages keep between frames (launcher/page_state.h) -----------
  PageUiState pages;

  // ---- 17. The window run ---------------------------------------------------------------
  WindowState window;
};

static_assert(std::is_trivially_copyable_v<LauncherModel> &&
                  std::is_standard_layout_v<LauncherModel>,
              "the model is a plain record");

// model_init, which builds the record through the operations, is in launcher/model_init.h.

// True when the profile reads disc images (the disc-console rules apply).
bool model_is_disc_console(const LauncherModel* model);
