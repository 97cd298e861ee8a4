// Gamepads of the disc-console and N64 profiles: each gamepad player is tied to a physical
// pad by its SDL GUID, and the pad's name, dead zone and mapping live in that console's
// input.ini (psx_n64_pads). This keeps the model's per-player pad fields and the stored device
// entries in step: a per-frame sync and a commit at close (disc console), and the controller
// pages' Save Profile, Rename and Delete. Every operation does nothing outside its profile
// or for a player without a GUID. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/bindings/pad_names.h"

struct LauncherModel;
struct LauncherGamepadInfo;


void bind_sync_pads_psx(LauncherModel* model, const LauncherGamepadInfo* pads, int32_t count);
void bind_commit_pads_psx(LauncherModel* model, const LauncherGamepadInfo* pads, int32_t count);
// Players are 0-based here: another player than `player` uses the pad as a gamepad.
bool bind_pad_guid_taken(const LauncherModel* model, int32_t player, const char* guid);
void bind_disc_pad_apply(LauncherModel* model, int32_t player);
void bind_disc_pad_fill_names(LauncherModel* model);
int32_t bind_disc_known_pad_at(const LauncherModel* model, int32_t index, char* guid,
                               size_t guid_capacity, char* name, size_t name_capacity);
int32_t bind_disc_known_pad_count(const LauncherModel* model);
int32_t bind_disc_pad_name_is_custom(const LauncherModel* model, const char* guid);
// Players are 1-based for these, as on the pages.
void bind_disc_pad_forget(LauncherModel* model, int32_t player);
void bind_n64_pad_forget(LauncherModel* model, int32_t player);
void bind_disc_pad_rename(LauncherModel* model, int32_t player, const char* name);
void bind_n64_pad_rename(LauncherModel* model, int32_t player, const char* name);
void bind_disc_pad_save(LauncherModel* model, int32_t player);
void bind_n64_pad_save(LauncherModel* model, int32_t player);
