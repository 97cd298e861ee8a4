// Per-game storage choices beside the ROM or disc: the two memory-card images of a disc
// console, the transfer paks of a console whose pads take a Game Boy cartridge, the
// password-assist record of a game whose progress is a 12-digit password, and the game's
// battery save, which the player can import from another file or clear. The launcher
// stores paths and asks the host's callbacks; the files it writes itself (blank card,
// password record, battery save) are written through temporary files, and the battery save
// is backed up to "<save>.bak" before it is replaced or cleared.
#pragma once

#include <cstdint>

struct LauncherModel;

// The password record: "KRVPASS\0", version 1, twelve digits 1..8, a check byte.
inline constexpr int32_t kPasswordRecordSize = 22;

void model_set_memcard_path(LauncherModel* model, int32_t slot, const char* path);
void model_create_memcard(LauncherModel* model, int32_t slot, const char* path);
void model_toggle_memcard_slot(LauncherModel* model, int32_t slot);
void model_refresh_memcard_info(LauncherModel* model, int32_t slot);
// Whether the used blocks of a card are known: the host's answer, a card created in this
// run, or the profile's own hook. Unknown cards show no invented blocks.
bool model_memcard_blocks_known(const LauncherModel* model, int32_t slot);
// The used-block mask (bits 0..14); 0 when unknown.
uint16_t model_memcard_block_mask(const LauncherModel* model, int32_t slot);

int32_t model_pak_slot_count(const LauncherModel* model);
void model_set_tpak_cartridge(LauncherModel* model, int32_t slot, const char* path);
void model_set_tpak_save(LauncherModel* model, int32_t slot, const char* path);
void model_remove_tpak_cartridge(LauncherModel* model, int32_t slot);
void model_toggle_tpak(LauncherModel* model, int32_t slot);
bool model_tpak_active(const LauncherModel* model, int32_t slot);
void model_refresh_tpak_info(LauncherModel* model, int32_t slot);

void model_save_password(LauncherModel* model, const char* text);
void model_load_password(LauncherModel* model);
// The record's check byte over the twelve digit values.
uint8_t password_check_byte(const uint8_t digits[12]);

// "Import SRAM save": backs the current save up to "<save>.bak" (stopping with a status
// line when that fails), then copies the picked file over the save.
void model_import_battery_save(LauncherModel* model, const char* path);
// Moves the save to "<save>.bak", so the game starts without one and nothing is lost.
void model_clear_save_file(LauncherModel* model);
