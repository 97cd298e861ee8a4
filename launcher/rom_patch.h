// ROM patching in the model: choosing, toggling and clearing the player's IPS/IPS32/BPS
// patch; preparing the patched image at Play in a content-addressed cache
// ("<cache>/<rom sha1>-<patch sha1><ext>") that the game shell then runs and verifies; and
// the host's one-off MSU-1 patch written beside the source ROM. The player's ROM and patch
// files are only ever read.
#pragma once

#include <cstdint>
#include <string>

struct LauncherModel;

void model_set_rom_patch_path(LauncherModel* model, const char* path);
void model_toggle_rom_patch(LauncherModel* model);
void model_clear_rom_patch(LauncherModel* model);

// Called when Play is pressed: prepares the patched image when patching is on. False keeps
// the launcher open with rom_patch_status saying why; nothing half-written stays behind.
bool model_apply_rom_patch(LauncherModel* model);

// The path handed to the game: the prepared cache file, else the selected media.
const char* model_play_media_path(const LauncherModel* model);

// The cache file name for a ROM path and the two digests: "" when the folder is empty or
// the result is 512 characters or longer.
std::string rom_patch_cache_path(const char* cache_dir, const char* rom_path,
                                 const char* rom_sha1, const char* patch_sha1);
// The MSU-1 output beside the source: "<folder><stem>.msu1<ext>".
std::string msu1_output_path(const char* rom_path);

// The MSU-1 offer itself is worked out by media selection (model_update_msu1_offer).
void model_apply_msu1_patch(LauncherModel* model);
void model_decline_msu1_patch(LauncherModel* model);
