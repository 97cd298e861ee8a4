// The mod host interface: the table (ModOps) through which the launcher's mod pages ask a
// host's package store everything they show, the records that cross it, and the listing
// rules and failure text every mod page shares. The launcher keeps no mod data of its own;
// without a table the mod pages and the mod steps of Play are absent. Slot order and
// record layouts are binding for hosts built apart from the launcher, so they are pinned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct LauncherModel;

struct ModAuthorLink {
  char name[64];  // a word or phrase of the author text
  char url[256];
};

struct ModPackage {
  char id[96];
  char version[32];
  char name[128];
  char author[96];
  ModAuthorLink author_links[8];
  int32_t author_link_count;  // 0..8
  char description[512];
  char licence[64];
  char link_label[128];  // empty: "Project page"
  char source_url[256];  // empty: no link
  char warning[256];
  int32_t enabled;
  int32_t option_count;
  int32_t removable;
  int32_t has_warning;
};

struct ModFeature {
  char id[96];
  char package_id[96];
  char package_version[32];
  char package_name[128];
  char name[128];
  char author[96];
  ModAuthorLink author_links[8];
  int32_t author_link_count;
  char description[512];
  char link_label[128];
  char source_url[256];
  char group[96];  // empty: the "General" group
  char notice[256];
  int32_t enabled;
  int32_t option_count;
  int32_t notice_is_warning;
  int32_t camera_controls;
  int32_t restricted;
  int32_t tier;  // ModTier
};

// ModOption::type
enum ModOptionType : int32_t {
  kModOptionSwitch = 0,
  kModOptionChoice = 1,
  kModOptionInteger = 2,
  kModOptionText = 3,
};

// ModFeature::tier
enum ModTier : int32_t { kModTierNormal = 0, kModTierExperimental = 1, kModTierDeveloper = 2 };

struct ModOption {
  char id[96];
  char label[128];
  char description[512];
  char group[96];
  char value[256];
  int32_t type;  // ModOptionType; any other value is edited as an integer
  int64_t min;
  int64_t max;
  int64_t step;  // below 1 counts as 1
  int32_t choice_count;
  int32_t read_only;
};

struct ModChoice {
  char value[128];
  char label[128];
};

struct ModVersion {
  char version[32];
  int32_t is_current;
};

struct ModFileSlot {
  char id[96];
  char label[128];
  char description[512];
  char path[1024];
  char status[256];
  char patterns[128];
  char filter_name[128];
  int32_t required;
  int32_t verified;
  char kind[64];  // "directory" or "folder": a folder input
};

struct ModDiagnostic {
  int32_t severity;
  char resource[192];
  char message[512];
  char related_package[96];
  char related_feature[96];
};

// Every function slot gets user_data first. Slots 22, 23 and 30 are data, not functions.
struct ModOps {
  void* user_data;                                                                // 0
  int32_t (*package_count)(void* user_data);                                     // 1
  int32_t (*get_package)(void* user_data, int32_t index, ModPackage* out);       // 2
  int32_t (*get_package_option)(void* user_data, ModPackage* package, int32_t index,
                                ModOption* out);                                 // 3
  int32_t (*get_package_option_choice)(void* user_data, ModPackage* package, ModOption* option,
                                       int32_t index, ModChoice* out);           // 4
  int32_t (*version_count)(void* user_data, ModPackage* package);                // 5
  int32_t (*get_version)(void* user_data, ModPackage* package, int32_t index,
                         ModVersion* out);                                       // 6
  int32_t (*install_package)(void* user_data, const char* path);                 // 7
  int32_t (*remove_package)(void* user_data, ModPackage* package, const char* version);  // 8
  int32_t (*set_package_enabled)(void* user_data, ModPackage* package, int32_t enabled);  // 9
  int32_t (*select_version)(void* user_data, ModPackage* package, ModVersion* version);  // 10
  int32_t (*set_package_option)(void* user_data, ModPackage* package, ModOption* option,
                                const char* value);                              // 11
  int32_t (*apply_for_play)(void* user_data, const char* media_path);            // 12
  const char* (*last_error)(void* user_data);                                    // 13
  int32_t (*feature_count)(void* user_data);                                     // 14
  int32_t (*get_feature)(void* user_data, int32_t index, ModFeature* out);       // 15
  int32_t (*get_feature_option)(void* user_data, const char* package_id, ModFeature* feature,
                                int32_t index, ModOption* out);                  // 16
  int32_t (*get_feature_option_choice)(void* user_data, const char* package_id,
                                       ModFeature* feature, ModOption* option, int32_t index,
                                       ModChoice* out);                          // 17
  int32_t (*set_feature_enabled)(void* user_data, const char* package_id, ModFeature* feature,
                                 int32_t enabled);                               // 18
  int32_t (*set_feature_option)(void* user_data, const char* package_id, ModFeature* feature,
                                ModOption* option, const char* value);           // 19
  int32_t (*diagnostic_count)(void* user_data, const char* package_id,
                              ModFeature* feature);                              // 20
  int32_t (*get_diagnostic)(void* user_data, const char* package_id, ModFeature* feature,
                            int32_t index, ModDiagnostic* out);                  // 21
  const char* package_extension;  // 22: with its dot; null or empty means ".orvpak"
  const char* package_type_name;  // 23: null or empty means "Orvane mod package (.orvpak)"
  int32_t (*apply_for_match)(void* user_data, const char* media_path);           // 24
  int32_t (*file_slot_count)(void* user_data, const char* package_id,
                             ModFeature* feature);                               // 25
  int32_t (*get_file_slot)(void* user_data, const char* package_id, ModFeature* feature,
                           int32_t index, ModFileSlot* out);                     // 26
  int32_t (*set_file_slot)(void* user_data, const char* package_id, const char* feature_id,
                           const char* slot_id, const char* path);               // 27
  int32_t (*load_failure_count)(void* user_data);                                // 28
  int32_t (*get_load_failure)(void* user_data, int32_t index, ModDiagnostic* out);  // 29
  int32_t hide_restricted;  // 30: non-zero: restricted features are never listed
};

#define VELMORA_MOD_SLOT(field, n) \
  static_assert(offsetof(ModOps, field) == (n) * sizeof(void*), "ModOps slot order")
VELMORA_MOD_SLOT(package_count, 1);
VELMORA_MOD_SLOT(apply_for_play, 12);
VELMORA_MOD_SLOT(get_diagnostic, 21);
VELMORA_MOD_SLOT(package_extension, 22);
VELMORA_MOD_SLOT(package_type_name, 23);
VELMORA_MOD_SLOT(apply_for_match, 24);
VELMORA_MOD_SLOT(get_load_failure, 29);
VELMORA_MOD_SLOT(hide_restricted, 30);
#undef VELMORA_MOD_SLOT
static_assert(std::is_trivially_copyable_v<ModOps> && std::is_trivially_copyable_v<ModFeature> &&
                  std::is_trivially_copyable_v<ModPackage>,
              "mod records must stay plain");

// The defaults of the two data slots.
inline constexpr const char* kModPackageExtension = ".orvpak";
inline constexpr const char* kModPackageTypeName = "Orvane mod package (.orvpak)";
const char* mods_package_extension(const ModOps* ops);
const char* mods_package_type_name(const ModOps* ops);

// The failure text of every mod operation: the host's last_error when it has a non-empty
// one, else "The mod operation failed." (cut to the status line).
void mods_report_failure(LauncherModel* model);

// Listing rules. A feature is listed unless it is restricted; a restricted one is listed
// only while it is enabled, and never when the table hides restricted features.
int32_t mods_feature_listed(const ModOps* ops, const ModFeature* feature);
// A restricted feature under a table that hides them: "Enable all"/"Disable all" skip it.
int32_t mods_feature_hidden(const ModOps* ops, const ModFeature* feature);
// A package is listed unless the table hides restricted features and every feature it has
// is restricted (a package without features is listed).
int32_t mods_package_listed(const ModOps* ops, const ModPackage* package);
