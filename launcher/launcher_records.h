// The records that cross the border between a host program and the launcher library: what
// the host offers (LauncherDescriptor), the settings block both sides exchange
// (LauncherSettings), the answer of the host's BIOS check (BiosStatus), a row of a disc
// set (DiscSetEntry) and the records the host's check callbacks fill (DiscIdentity,
// MemcardInfo, LauncherPakInfo). Plain C layout, no constructors: the host fills and reads
// the blocks field by field and the launcher copies LauncherSettings whole, so field order,
// widths and array lengths must not change. Texts are NUL-terminated UTF-8; a null text is
// absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The job record (launcher/jobs.h) and the online-play table (launcher/online/netplay_ops.h);
// the descriptor only carries pointers to them.
struct LauncherJob;
struct NetplayOps;

// What the host's disc check reports about a disc image; the launcher clears it before the
// call and keeps it whole.
struct DiscIdentity {
  char serial[16];
  char region[8];
  int32_t header_ok;  // the region and the image header match
  int32_t verdict;    // 0 unknown, 1 accepted, 2 accepted with warnings, 3 rejected
  int32_t track_count;
  int32_t tracks_ok;
  char digest[65];        // a digest text of the image
  char tracks_text[160];  // a message about the tracks
  int32_t sbi_state;      // 0 not needed, 1 missing, 2 present
};

// What the host's memory-card check reports: cleared before the call.
struct MemcardInfo {
  int32_t formatted;
  int32_t reserved;        // filled by some hosts, read by no launcher code
  uint8_t block_used[15];  // one flag per data block
};

// What the host's transfer-pak check reports about the Game Boy cartridge in a pak; kept
// whole for the pages.
struct LauncherPakInfo {
  char title[128];
  char id[16];
  int32_t has_save;
  int32_t reserved;
};

struct BiosStatus {
  int32_t ok;             // non-zero: the file is an acceptable BIOS
  int32_t warning;        // non-zero: show message as a warning
  char message[160];      // shown under the BIOS row
  int32_t needs_rebuild;  // acceptable, but the build must be redone before Play
};

struct DiscSetEntry {
  int32_t disc_number;  // 0 or less: position in the set plus 1
  const char* label;
  const char* default_path;  // the set ends at the first null or empty path
};

// Host callbacks. Each is optional: null means the feature is absent. The paths hooks get
// the host's user data first; this launcher has no user-data field to offer and passes null.
using LauncherBiosVerifyFn = int32_t (*)(const char* path, BiosStatus* status);
using LauncherDiscIdentifyFn = int32_t (*)(const char* media_path, DiscIdentity* identity);
using LauncherMemcardInfoFn = int32_t (*)(const char* path, MemcardInfo* info);
using LauncherPakInfoFn = int32_t (*)(const char* rom_path, const char* save_path,
                                      LauncherPakInfo* info);
using LauncherJobProgressFn = void (*)(LauncherJob* job, float progress, const char* text);
using LauncherJobFn = int32_t (*)(const char* input_path, char* output, int32_t output_capacity,
                                  char* message, int32_t message_capacity);
using LauncherJobProgressiveFn = int32_t (*)(const char* input_path, char* output,
                                             int32_t output_capacity, char* message,
                                             int32_t message_capacity,
                                             LauncherJobProgressFn progress, LauncherJob* job);
// Installs or updates the build toolchain (mode 0 from the zip at zip_path, 1 download and
// install, 2 download an update). A host that downloads must verify what it fetched
// against a digest it carries before unpacking or running any of it; the launcher itself
// downloads nothing.
using LauncherToolchainEnsureFn = int32_t (*)(int32_t mode, const char* zip_path, char* message,
                                              int32_t message_capacity,
                                              LauncherJobProgressFn progress, LauncherJob* job);
using LauncherToolchainPresentFn = int32_t (*)();
using LauncherToolchainLocateFn = int32_t (*)(char first[64], char second[64]);
using LauncherToolchainStatusFn = const char* (*)();
using LauncherPathsHookFn = int32_t (*)(void* user_data, const char* media, const char* bios,
                                        int32_t disc_count);
using LauncherDiscPathsHookFn = int32_t (*)(void* user_data, const char* const* disc_paths,
                                            int32_t disc_count, const char* bios);
using LauncherSbiResolveFn = int32_t (*)(const char* disc_path, const char* sbi_path, char* out,
                                         int32_t out_capacity, char* message,
                                         int32_t message_capacity);

// What a player plays with (LauncherSettings::input_source, stored as its number).
enum InputSource : int32_t {
  kInputSourceNone = 0,
  kInputSourceKeyboard = 1,
  kInputSourceGamepad = 2,
};

struct LauncherSettings {
  int32_t output_method;  // 0 SDL, 1 SDL-Software, 2 OpenGL
  int32_t window_scale;
  int32_t fullscreen;
  int32_t ignore_aspect;
  int32_t linear_filter;
  int32_t widescreen;
  int32_t reserved_0;
  int32_t audio_enabled;
  int32_t sample_rate;
  int32_t volume;
  int32_t input_source[8];  // an InputSource
  int32_t deadzone[8];
  int32_t skip_launcher;
  int32_t msu1_enabled;
  char msu1_folder[512];
  int32_t controller_type[8];
  int32_t aspect_index;
  int32_t window_width;
  int32_t renderer_index;
  int32_t supersampling;
  int32_t antialiasing;
  int32_t texture_filter;
  int32_t screen_model;
  int32_t frame_interpolation;
  int32_t present_target;
  int32_t spu_high_quality;
  int32_t skip_fmv;
  int32_t reserved_1;
  int32_t language_index;
  char bios_path[512];
  char memcard_path[2][512];
  int32_t memcard_enabled[2];
  char audio_device[128];
  char tpak_rom_path[4][512];
  char tpak_save_path[4][512];
  int32_t tpak_inserted[4];
  int32_t mouse_enabled;
  float mouse_sensitivity;
  int32_t mouse_invert_x;
  int32_t mouse_invert_y;
  int32_t mouse_button_row[3];
  int32_t integer_scaling;
  int32_t hd_textures;
  char hd_pack_folder[512];
  int32_t console_count_setting;
  int32_t adaptive_view;
  char player_name[64];
  uint8_t netplay_match[236];
  char pad_guid[8][40];
  float gyro_sensitivity;
  int32_t sharp_filter;
  int32_t affine_filter;
  char solar_zip[16];
  char solar_country[8];
  int32_t solar_source;  // 0 live, 1 fixed level
  int32_t solar_level;
  int32_t solar_full_sun;
  int32_t screen_layout;
  int32_t reserved_2;
  int32_t perspective_textures;
  int32_t multitap;
  int32_t multitap_analog;
  int32_t assist_tools;
  int32_t key_binds[8][24];
  int32_t pad_binds[8][24];
  int32_t fast_forward_multiplier;
  int32_t assist_keys[8];
  int32_t assist_pads[8];
  int32_t rewind_depth;
  int32_t rewind_interval;
  char netplay_nickname[64];
  char shader_preset[512];
  int32_t fmv_filter;
  int32_t vsync;
  int32_t rom_patch_enabled;
  char rom_patch_path[512];
  char patch_source_path[512];
  char patched_rom_sha1[41];
  char patched_rom_crc32[11];
  int32_t rewind_enabled;
  int32_t selected_disc;
  int32_t virtual_stylus;
  int32_t frame_blend;
  int32_t run_ahead;
  char renderer_id[64];
  int32_t pad_device[8];
  int32_t scanlines;
  int32_t scanline_strength;
  int32_t netplay_view_size;
};

struct LauncherDescriptor {
  const char* title;
  const char* region;
  uint32_t expected_crc32;
  int32_t has_expected_crc32;
  const char* const* expected_sha256;
  int64_t expected_sha256_count;
  const char* const* expected_sha1;
  int64_t expected_sha1_count;
  int32_t widescreen_option;
  int32_t player_count;
  int32_t msu1_option;
  const char* msu1_note;
  const char* msu1_patch_path;
  const char* save_path;
  const char* console_name;
  const char* system_id;
  const char* config_path;
  const char* keybinds_path;
  int32_t player_assignment_option;
  int32_t controller_type_option;
  int32_t fixed_controller_type;
  int32_t controller_cards_hidden;
  uint32_t aspect_mask;
  int32_t window_size_option;
  int32_t renderer_option;
  int32_t supersampling_option;
  int32_t antialiasing_option;
  int32_t texture_filter_option;
  int32_t screen_model_option;
  int32_t frame_interpolation_option;
  int32_t spu_option;
  int32_t skip_fmv_option;
  int32_t reserved_option;
  int32_t reserved_0;
  int32_t bios_required;
  int32_t shared_deadzone;
  const char* media_label;
  const char* const* language_names;
  int32_t language_count;
  LauncherDiscIdentifyFn disc_identify;
  LauncherMemcardInfoFn memcard_info;
  const char* boxart_path;
  const char* const* aspect_names;
  int32_t aspect_count;
  int32_t aspect_list_option;
  const char* const* audio_device_names;
  int32_t audio_device_count;
  const char* const* renderer_names;
  int32_t renderer_count;
  const char* const* renderer_ids;
  const char* renderer_hint;
  int32_t pak_slot_count;
  LauncherPakInfoFn pak_info;
  int32_t hide_binding_table;
  int32_t mouse_option;
  int32_t integer_scaling_option;
  int32_t hd_textures_option;
  // Password assist: [0] the plain text file of the password, [1] the save file holding its
  // record; [2] and [3] are the host's own.
  const char* password_assist_paths[4];
  int32_t password_assist_save_min_size;
  int32_t password_assist_record_offset;
  int32_t zapper_option;
  int32_t solar_option;
  int32_t adaptive_view_option;
  int32_t netplay_option;
  NetplayOps* netplay_ops;
  int32_t netplay_autostart;
  const char* netplay_direct_address;
  int32_t force_first_run_setup;
  LauncherBiosVerifyFn bios_verify;
  LauncherJobFn job_prepare;
  const char* setup_texts[2];
  const char* remembered_media_name;
  LauncherPathsHookFn paths_hook_1;
  LauncherPathsHookFn paths_hook_2;
  uint64_t reserved_1;
  int32_t gyro_sensitivity_option;
  int32_t scaling_filter_option;
  int32_t affine_smoothing_option;
  const char* const* layout_names;
  int32_t layout_count;
  int32_t disc_convert_option;
  const char* setup_text_3;
  const char* job_texts_prepare[2];
  LauncherJobProgressiveFn job_prepare_progress;
  LauncherJobProgressiveFn job_rebuild;
  int32_t job_flags[2];  // [0] rebuild right after a prepared disc, [1] restart after a build
  const char* job_texts_rebuild[2];
  LauncherJobProgressiveFn job_fmv_optimize;
  const char* job_texts_fmv_optimize[2];
  LauncherJobProgressiveFn job_fmv_timing;
  const char* job_texts_fmv_timing[2];
  int32_t setup_required;
  int32_t toolchain_required;
  LauncherToolchainPresentFn toolchain_present;
  LauncherToolchainEnsureFn toolchain_ensure;
  int32_t perspective_option;
  int32_t rewind_option;
  int32_t vsync_option;
  int32_t build_block;
  LauncherToolchainLocateFn toolchain_locate;
  LauncherToolchainStatusFn toolchain_status;
  const char* aspect_texts[2];
  const LauncherSettings* defaults;
  int32_t assist_tools_option;
  const char* assist_help;
  const char* credits_text;
  int32_t assist_table_option;
  const char* const* assist_names;
  int32_t assist_count;
  int32_t identity_option;
  const char* identity_note;
  int32_t shader_option;
  int32_t fmv_filter_option;
  const int32_t* assist_default_keys;  // 8 entries
  const int32_t* assist_default_pads;  // 8 entries
  int32_t fast_forward_min;
  int32_t fast_forward_max;
  int32_t rom_patch_option;
  const char* rom_patch_text;
  const char* rom_patch_cache_dir;
  const char* rom_patch_expected_sha1;
  const DiscSetEntry* disc_set;
  int32_t disc_set_count;
  const char* icon_path;
  LauncherDiscPathsHookFn paths_hook_3;
  int32_t stylus_option;
  LauncherSbiResolveFn sbi_resolve;
  int32_t frame_blend_option;
  int32_t run_ahead_option;
  int32_t display_aspect_option;
  int32_t in_game;
  int32_t open_launcher_hotkey;
  int32_t scanlines_option;
  const char* const* netplay_view_sizes;
  int32_t netplay_view_size_count;
};

// The blocks are exchanged between separately built code: their layout is part of the
// interface and must not drift. They are copied and zero-filled as bytes.
static_assert(std::is_trivially_copyable_v<LauncherDescriptor> &&
                  std::is_trivially_copyable_v<LauncherSettings> &&
                  std::is_trivially_copyable_v<BiosStatus> &&
                  std::is_trivially_copyable_v<DiscIdentity> &&
                  std::is_trivially_copyable_v<MemcardInfo> &&
                  std::is_trivially_copyable_v<LauncherPakInfo>,
              "launcher records must stay plain");
static_assert(sizeof(LauncherPakInfo) == 152, "LauncherPakInfo layout changed");
static_assert(sizeof(MemcardInfo) == 24, "MemcardInfo layout changed");
static_assert(sizeof(BiosStatus) == 172, "BiosStatus layout changed");
static_assert(sizeof(DiscSetEntry) == 24, "DiscSetEntry layout changed");
static_assert(sizeof(LauncherSettings) == 11144, "LauncherSettings layout changed");
static_assert(offsetof(LauncherSettings, bios_path) == 708, "LauncherSettings layout changed");
static_assert(offsetof(LauncherSettings, gyro_sensitivity) == 7668,
              "LauncherSettings layout changed");
static_assert(offsetof(LauncherSettings, patched_rom_crc32) == 11005,
              "LauncherSettings layout changed");
static_assert(offsetof(LauncherDescriptor, bios_verify) == 432,
              "LauncherDescriptor layout changed");
static_assert(sizeof(LauncherDescriptor) == 928, "LauncherDescriptor layout changed");
