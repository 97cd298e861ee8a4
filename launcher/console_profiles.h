// Console profiles: everything console-specific in the launcher is data. A host names its
// console by a system id (launcher_fill_system_defaults fills the descriptor's console
// defaults); the launcher then picks one of the constant profiles by the descriptor's
// console display name. Comparisons are whole-text, A-Z folded; a null text matches nothing.
#pragma once

#include <cstdint>

#include "launcher/launcher_records.h"

struct LauncherModel;

// The console a profile or a system id stands for. Console-specific rules ask for this,
// never for the id text.
enum class ConsoleFamily : int32_t {
  kNone = 0,  // no profile, or an unknown system id
  kSnes,
  kPsx,
  kGba,
  kN64,
  kNes,
  kGenesis,
  kGb,
  kGbc,
  kNds,
  kSmsGg,
  kVb,
};

struct ConsoleButton {
  const char* name;
  int32_t code;  // 0 .. count - 1 in table order
};

struct ConsoleControllerType {
  int32_t id;
  const char* name;
  int32_t binding_rows;  // rows this type uses
};

// When the dashboard shows its "save" section.
enum SaveSectionMode : int32_t {
  kSaveSectionNever = 0,
  kSaveSectionWithSavePath = 1,  // when the descriptor gives a save_path
  kSaveSectionAlways = 2,
};
// Whether the console's pads have a configuration page of their own.
enum PadConfigOption : int32_t {
  kPadConfigNone = 0,
  kPadConfigOffered = 1,
};
// What the console loads.
enum MediaKind : int32_t {
  kMediaCartridge = 0,
  kMediaDiscImages = 1,
};

struct ConsoleProfile {
  const char* id;
  ConsoleFamily family;
  const char* display_name;  // matched against the descriptor's console_name
  const char* short_id;      // null for SUPER NINTENDO, MASTER SYSTEM and VIRTUAL BOY
  const char* media_label;   // "ROM" or "Disc"
  const ConsoleButton* buttons;
  int32_t button_count;  // binding rows, at most 24 used
  const char* pad_image;
  const char* pad_image_analog;
  const char* pad_image_digital;
  int32_t max_players;  // limits the descriptor's player_count
  int32_t key_slots;    // 2 gives an alternate key per row; 0 or 1 one key
  const ConsoleControllerType* controller_types;
  int32_t controller_type_count;
  int32_t pad_layout_option;  // the binding table binds pad inputs for a pad player
  const int32_t* row_order;   // display order on the layout grid; null: table order
  int32_t grid_columns;       // 0: no layout grid
  int32_t grid_rows;
  int32_t per_player_paks;    // every player has an accessory slot
  SaveSectionMode save_section_mode;
  int32_t save_slot_count;    // 1 or 2 (other values count as 2)
  // Used-block mask of a memory card when the host gives none; true when it answered.
  bool (*memcard_block_mask)(const LauncherModel* model, int32_t slot);
  PadConfigOption pad_config_option;
  int32_t count_setting_option;  // settings' console_count_setting is used (1..16)
  MediaKind media_kind;
  uint32_t hotkey_mask;          // bit N: hotkey action N shown
  const char* const* dashboard_sections;  // null-terminated id lists
  const char* const* settings_sections;
  const char* const* subpage_sections;
  const char* const* colour_modes;
  int32_t colour_mode_count;  // 0: four built-in names
  const char* const* file_patterns;
  int32_t file_pattern_count;
  const char* file_description;
  const char* const* renderer_labels;  // two texts when the descriptor gives none
  int32_t hide_sample_rate;
  const char* brand_image;  // null: "brand_mark.tga"; empty: none
  const char* wordmark_image;
  // How the skip-launcher confirmation names the setting that brings the launcher back
  // (quoted key, and where it lives); null: the SUPER NINTENDO runner's "SkipLauncher = 0".
  const char* skip_launcher_setting;
};

inline constexpr int32_t kConsoleProfileCount = 11;
// In table order: snes (also the fallback), psx, gba, n64, nes, genesis, gb, gbc, nds,
// smsgg, vb.
extern const ConsoleProfile kConsoleProfiles[kConsoleProfileCount];
// Hotkey mask used when there is no profile.
inline constexpr uint32_t kHotkeyMaskWithoutProfile = 2047;

// The profile's family; kNone without a profile.
inline ConsoleFamily console_family(const ConsoleProfile* profile) {
  return profile ? profile->family : ConsoleFamily::kNone;
}
// Game Boy and Game Boy Color share their key store and binding rules.
inline bool console_family_is_game_boy(ConsoleFamily family) {
  return family == ConsoleFamily::kGb || family == ConsoleFamily::kGbc;
}
// The family of a system id ("psx", "playstation", "megadrive", ..., A-Z folded); kNone
// for an unknown or null id.
ConsoleFamily console_family_of_system_id(const char* id);

// Writes the console defaults of a system id into a (zero-filled) descriptor: 1 for a known
// id; 0 for an unknown id (system_id cleared, media_label "ROM") or a null descriptor (left
// alone).
int32_t launcher_fill_system_defaults(const char* system_id, LauncherDescriptor* descriptor);

// The profile for a descriptor, never null: by console name, else by the disc-console
// option flags, else SUPER NINTENDO.
const ConsoleProfile* console_profile_lookup(const LauncherDescriptor* descriptor);
// The profile row with this id ("gba", ...), or null.
const ConsoleProfile* console_profile_by_id(const char* id);

int32_t descriptor_is_snes(const LauncherDescriptor* descriptor);

int32_t system_id_is_gb(const char* id);
int32_t system_id_is_gbc(const char* id);
int32_t system_id_is_genesis(const char* id);
int32_t system_id_is_nds(const char* id);
int32_t system_id_is_nes(const char* id);
int32_t system_id_is_psx(const char* id);
int32_t system_id_is_snes(const char* id);
