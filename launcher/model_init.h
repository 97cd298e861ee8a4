// model_init: the launcher model built from the host's records. It stands above the model's
// operations it runs (media, remembered paths, BIOS check, storage, mods), which include only
// the record.
#pragma once

#include "launcher/launcher_model.h"

// Builds the model from the host's settings block (may be null: a zero block, sanitised,
// nothing copied back), descriptor (may be null: "Unknown Game", 2 players, the SUPER
// NINTENDO profile) and the media path to preselect when none is remembered (may be null).
// `model` may hold anything; it is zeroed first. Reads the remembered-path files and the
// selected ROM, and asks the host's BIOS check.
void model_init(LauncherModel* model, const LauncherSettings* settings,
                const LauncherDescriptor* descriptor, const char* initial_media_path);
