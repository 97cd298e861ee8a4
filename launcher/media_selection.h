// Media and disc selection: the model records the chosen file, its name and size, and for a
// cartridge reads it whole to compare it with the digests the host expects; for a disc set
// it keeps one path per disc, finds the other discs of a set by their file names and asks
// the host to identify the selected disc.
#pragma once

#include <cstddef>
#include <cstdint>

struct LauncherModel;

// The largest cartridge read whole for its digests (larger files get a status line).
inline constexpr uint64_t kCartridgeReadLimit = 128ull * 1024 * 1024;

void model_set_media_path(LauncherModel* model, const char* path);
const char* model_selected_media_path(const LauncherModel* model);
// Works the host's MSU-1 patch offer out again (after every media selection; the patch
// itself is rom_patch's).
void model_update_msu1_offer(LauncherModel* model);

// The host expects at least one digest (a CRC-32, SHA-256 or SHA-1 texts).
bool model_expects_digest(const LauncherModel* model);
// Every expected digest kind matches; false without a selection or without any expected.
bool model_media_digest_ok(const LauncherModel* model);

int32_t model_disc_count(const LauncherModel* model);
int32_t model_disc_number(const LauncherModel* model, int32_t n);
const char* model_disc_label(LauncherModel* model, int32_t n);
const char* model_disc_path(const LauncherModel* model, int32_t n);
const char* model_disc_file_name(const LauncherModel* model, int32_t n);
bool model_disc_exists(const LauncherModel* model, int32_t n);
int32_t model_discs_found_count(const LauncherModel* model);
int32_t model_selected_disc(const LauncherModel* model);
void model_select_disc(LauncherModel* model, int32_t n);
void model_set_disc_path(LauncherModel* model, int32_t n, const char* path);
int32_t model_find_sibling_discs(LauncherModel* model);
void model_sync_selected_disc(LauncherModel* model);
// Asks the host's identify callback again; without one the identity stays cleared
// (verdict 0, unknown): nothing is accepted that nobody checked.
void model_disc_serial_label(LauncherModel* model);

bool path_is_sbi(const char* path);
bool paths_same_game(const char* a, const char* b);
// Rewrites `word` (+ " " when spaced) + from into the same + to, wherever it stands in src
// and is not followed by a further digit; the number of replacements, 0 when out is too
// small.
int32_t disc_sibling_name(const char* src, const char* word, int32_t spaced, int32_t from,
                          int32_t to, char* out, size_t size);
